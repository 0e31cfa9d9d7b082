// What the PC's keyboard and BIOS make of real key-down and key-up events,
// for the hosts that get them (the window, the web page): which key-downs
// buffer a word, which bring their character as text from the user's
// layout, and the typematic repeat. Nothing here knows SDL or the DOM.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx::vga {

// What a key-down does outside the viewer.
struct KeyDownAction {
  enum class Kind : uint8_t {
    Nothing,    // a modifier alone, or a key the BIOS buffers nothing for
    Word,       // `word` goes into the BIOS buffer
    Text,       // the character follows as text input (the layout's)
    CtrlBreak,  // Ctrl-C or Ctrl-Break
  };
  Kind kind = Kind::Nothing;
  uint16_t word = 0;
};
KeyDownAction OnKeyDown(PcKey key, KeyMods mods);

// Whether a key struck on the program's last screen (the exit lines, after
// the credits line) closes it: any key the PC knows but a modifier or lock
// key alone, and not Alt-Enter, which switches to full screen there too.
bool ClosesLastScreen(PcKey key, KeyMods mods);

// The PC's typematic repeat: the key pressed last repeats its stroke after
// 500 ms, then about 10.9 times a second, until it is released (another key
// still held does not take over).
class Typematic {
 public:
  static constexpr uint64_t kDelayUs = 500'000;
  static constexpr uint64_t kPeriodUs = 91'743;  // 10.9 a second

  void Press(PcKey key, const KeyStroke& stroke, uint64_t now);
  void Release(PcKey key);
  void Stop() { key_ = PcKey::None; }
  std::optional<uint64_t> Deadline() const;
  // How many repeats are due at `now` (at most a few after a stall), the
  // next one scheduled.
  int TakeDue(uint64_t now);
  const KeyStroke& stroke() const { return stroke_; }

 private:
  PcKey key_ = PcKey::None;
  KeyStroke stroke_{};
  uint64_t next_ = 0;
};

}  // namespace qbx::vga
