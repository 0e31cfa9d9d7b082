#include "hosts/vga/key_actions.h"

namespace qbx::vga {

KeyDownAction OnKeyDown(PcKey key, KeyMods mods) {
  using Kind = KeyDownAction::Kind;
  if (key == PcKey::None) return {};
  const bool ctrl = (mods & kModCtrl) != 0;
  if (ctrl && (key == PcKey::C || key == PcKey::Break)) return {Kind::CtrlBreak};
  const uint16_t word = BiosWord(key, mods);
  if (word == 0) return {};
  const auto ch = static_cast<uint8_t>(word & 0xFF);
  // A character key without Ctrl or Alt: the layout says which character.
  if (ch >= 0x20 && ch != 0x7F && !ctrl && !(mods & kModAlt)) return {Kind::Text, word};
  return {Kind::Word, word};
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

void Typematic::Press(PcKey key, const KeyStroke& stroke, uint64_t now) {
  key_ = key;
  stroke_ = stroke;
  stroke_.action = KeyStroke::Action::Repeat;
  next_ = now + kDelayUs;
}

void Typematic::Release(PcKey key) {
  if (key == key_) key_ = PcKey::None;
}

std::optional<uint64_t> Typematic::Deadline() const {
  if (key_ == PcKey::None) return std::nullopt;
  return next_;
}

int Typematic::TakeDue(uint64_t now) {
  if (key_ == PcKey::None || now < next_) return 0;
  const uint64_t due = 1 + (now - next_) / kPeriodUs;
  next_ += due * kPeriodUs;
  // After a stall (the window dragged, the machine busy) the keyboard would
  // have sent them all; a few are enough to keep the key moving.
  return due > 3 ? 3 : static_cast<int>(due);
}

}  // namespace qbx::vga
