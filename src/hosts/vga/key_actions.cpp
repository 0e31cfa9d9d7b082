/*
 * Turns host key events into the PC's keystrokes. OnKeyDown classifies a key-down by its BIOS
 * word. DeliverKeyDown either sends the raw make code while the keyboard handler is installed, or
 * acts on that class. Typed text arrives separately through DeliverText as code page 437 bytes,
 * and DeliverKeyUp sends releases.
 */
#include "hosts/vga/key_actions.h"

#include "platform/cp437.h"

namespace qbx::vga {

KeyMods KeyModsOf(bool shift, bool ctrl, bool alt, bool caps_lock, bool num_lock) {
  return static_cast<KeyMods>((shift ? kModShift : 0) | (ctrl ? kModCtrl : 0) | (alt ? kModAlt : 0) |
                              (caps_lock ? kModCapsLock : 0) | (num_lock ? kModNumLock : 0));
}

KeyDownAction OnKeyDown(PcKey key, KeyMods mods) {
  using Kind = KeyDownAction::Kind;
  if (key == PcKey::None) return {};
  const bool ctrl = (mods & kModCtrl) != 0;
  // Checked before the BIOS word, so Ctrl-C and Ctrl-Break never reach the buffer as ordinary
  // words.
  if (ctrl && (key == PcKey::C || key == PcKey::Break)) return {Kind::CtrlBreak};
  const uint16_t word = BiosWord(key, mods);
  // A zero word means the BIOS buffers nothing for this key and these modifiers, as with a
  // modifier pressed alone.
  if (word == 0) return {};
  const auto ch = static_cast<uint8_t>(word & 0xFF);
  // A character key without Ctrl or Alt: the layout says which character.
  if (ch >= 0x20 && ch != 0x7F && !ctrl && !(mods & kModAlt)) return {Kind::Text, word};
  // Control bytes, 7Fh, and any key with Ctrl or Alt keep the BIOS word unchanged.
  return {Kind::Word, word};
}

KeyDown DeliverKeyDown(PcKey key, KeyMods mods, std::optional<uint8_t> typed) {
  if (key == PcKey::None) return KeyDown::Ignored;
  if (KeyboardHandlerInstalled()) {
    DeliverKeyStroke(KeyStroke::Press(key));
    // Ctrl-Break sends its make and break at once.
    if (key == PcKey::Break) DeliverKeyStroke(KeyStroke::Release(key));
    return KeyDown::Delivered;
  }
  using Kind = KeyDownAction::Kind;
  switch (OnKeyDown(key, mods).kind) {
    case Kind::Nothing:
      return KeyDown::Ignored;
    case Kind::CtrlBreak:
      DeliverKeyStroke(KeyStroke::CtrlBreak(key));
      return KeyDown::Delivered;
    case Kind::Word:
      DeliverKeyStroke(KeyStroke::Press(key, mods));
      return KeyDown::Delivered;
    case Kind::Text:
      // Nothing is delivered here; the caller must wait for the host's text event instead.
      if (!typed) return KeyDown::Text;
      DeliverKeyStroke(KeyStroke::Typed(*typed, key));
      return KeyDown::Delivered;
  }
  return KeyDown::Ignored;
}

void DeliverKeyUp(PcKey key) {
  if (key != PcKey::None) DeliverKeyStroke(KeyStroke::Release(key));
}

bool DeliverText(std::string_view utf8, PcKey key) {
  // Returns false while the handler is installed, because the key's make code already reached the
  // PC.
  if (KeyboardHandlerInstalled()) return false;
  bool delivered = false;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t u = NextUtf8(utf8, i);
    const auto ch = u < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(u)) : UnicodeToCp437(u);
    // Skips characters with no code page 437 byte and controls below 20h; i advances only inside
    // NextUtf8.
    if (!ch || *ch < 0x20) continue;
    DeliverKeyStroke(key != PcKey::None ? KeyStroke::Typed(*ch, key)
                                        : KeyStroke::Word(*ch, ScanCode(UsKeyFor(*ch).key)));
    delivered = true;
  }
  return delivered;
}

bool ClosesLastScreen(PcKey key, KeyMods mods) {
  switch (key) {
    case PcKey::None:
    case PcKey::LeftShift: case PcKey::RightShift:
    case PcKey::LeftCtrl: case PcKey::RightCtrl:
    case PcKey::LeftAlt: case PcKey::RightAlt:
    case PcKey::CapsLock: case PcKey::NumLock: case PcKey::ScrollLock:
      return false;
    case PcKey::Enter:
    case PcKey::KpEnter:
      return !(mods & kModAlt);
    default:
      return true;
  }
}

}  // namespace qbx::vga
