#include "platform/typematic.h"

namespace qbx {

void Typematic::Press(const KeyStroke& press, uint64_t now) {
  repeating_ = press.scan != 0 && !press.ctrl_break;
  stroke_ = press;
  stroke_.action = KeyStroke::Action::Repeat;
  next_ = now + kDelayUs;
}

void Typematic::Release(const KeyStroke& release) {
  if (release.scan == stroke_.scan && release.e0 == stroke_.e0) repeating_ = false;
}

std::optional<uint64_t> Typematic::Deadline() const {
  if (!repeating_) return std::nullopt;
  return next_;
}

int Typematic::TakeDue(uint64_t now) {
  if (!repeating_ || now < next_) return 0;
  const uint64_t due = 1 + (now - next_) / kPeriodUs;
  next_ += due * kPeriodUs;
  // After a stall (the window dragged, the machine busy) the keyboard would
  // have sent them all; a few are enough to keep the key moving.
  return due > 3 ? 3 : static_cast<int>(due);
}

}  // namespace qbx
