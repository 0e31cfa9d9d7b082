// Key strokes built from the keyboard model.
#include "platform/pc_keyboard.h"

#include "platform/pc.h"

namespace qbx {

// Reads the make code and E0h flag from the key table and splits BiosWord(key, mods) into
// character (low byte) and code (high byte); a word of 0, such as Ctrl+Alt or a modifier alone,
// sets no_word.
KeyStroke KeyStroke::Of(PcKey key, KeyMods mods, Action action) {
  KeyStroke k;
  k.action = action;
  k.scan = ScanCode(key);
  k.e0 = HasE0(key);
  const uint16_t word = BiosWord(key, mods);
  k.ascii = static_cast<uint8_t>(word & 0xFF);
  k.bios_scan = static_cast<uint8_t>(word >> 8);
  k.no_word = word == 0;
  return k;
}

KeyStroke KeyStroke::Press(PcKey key, KeyMods mods) { return Of(key, mods, Action::Press); }
KeyStroke KeyStroke::Press(PcKey key) { return Of(key, kModNone, Action::Press); }
KeyStroke KeyStroke::Repeat(PcKey key, KeyMods mods) { return Of(key, mods, Action::Repeat); }
KeyStroke KeyStroke::Release(PcKey key) { return Of(key, kModNone, Action::Release); }

KeyStroke KeyStroke::Typed(uint8_t ch, PcKey key) {
  KeyStroke k = Word(ch, ScanCode(key));
  k.scan = ScanCode(key);
  k.e0 = HasE0(key);
  return k;
}

// A character no US key types gets PcKey::None, so its scan is 0.
KeyStroke KeyStroke::Typed(uint8_t ch) { return Typed(ch, UsKeyFor(ch).key); }

KeyStroke KeyStroke::CtrlBreak(PcKey key, Action action) {
  KeyStroke k = Of(key, kModCtrl, action);
  // Set on press and repeat only; the release carries the Ctrl word without the flag.
  k.ctrl_break = action != Action::Release;
  return k;
}

KeyStroke KeyStroke::Word(uint8_t ascii, uint8_t code) {
  KeyStroke k;
  k.ascii = ascii;
  k.bios_scan = code;
  return k;
}

}  // namespace qbx
