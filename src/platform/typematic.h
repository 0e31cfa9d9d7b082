// The keyboard's typematic repeat: a PC keyboard, not the computer, sends
// a held key again. The key pressed last sends its make code (and the BIOS
// buffers its word) again after 500 ms, then about 10.9 times a second,
// until it is released; another key still held does not take over.
//
// The machine runs it for hosts whose key events come as bare presses and
// releases (a window, a page); where the host's input repeats by itself (a
// terminal's autorepeat), those repeats pass through as they come.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc.h"

namespace qbx {

class Typematic {
 public:
  static constexpr uint64_t kDelayUs = 500'000;
  static constexpr uint64_t kPeriodUs = 91'743;  // 10.9 a second

  // `press` went down at `now`: from now on its key repeats it. A stroke
  // with no key behind it (a character from an input method) does not
  // repeat.
  void Press(const KeyStroke& press, uint64_t now);
  // The key of `release` went up: if it was repeating, it stops.
  void Release(const KeyStroke& release);
  void Stop() { repeating_ = false; }
  std::optional<uint64_t> Deadline() const;
  // How many repeats are due at `now` (at most a few after a stall), the
  // next one scheduled.
  int TakeDue(uint64_t now);
  // The stroke each repeat sends: the press, as a repeat.
  const KeyStroke& stroke() const { return stroke_; }

 private:
  bool repeating_ = false;
  KeyStroke stroke_{};
  uint64_t next_ = 0;
};

}  // namespace qbx
