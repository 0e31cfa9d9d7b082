// What the PC's keyboard and BIOS make of real key-down and key-up events,
// for the hosts that get them (the window, the web page): which key-downs
// buffer a word, which bring their character from the user's layout, and
// which keys close the last screen. Nothing here knows SDL or the DOM; the
// typematic repeat is the PC's own (platform/typematic.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx::vga {

// The modifier and lock keys a host reports, as the BIOS sees them.
KeyMods KeyModsOf(bool shift, bool ctrl, bool alt, bool caps_lock, bool num_lock);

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

// A real key went down (never the window system's own repeat: the PC's
// keyboard repeats on its own clock). While the viewer's handler is
// installed its make code goes to the PC; else its word, Ctrl-Break, or
// for a character key the character the user's layout gives: `typed` when
// the host has it with the key-down (the page). Returns Text for a
// character key when `typed` is not given: its character comes as text
// (DeliverText) or not at all.
enum class KeyDown : uint8_t { Delivered, Ignored, Text };
KeyDown DeliverKeyDown(PcKey key, KeyMods mods, std::optional<uint8_t> typed = std::nullopt);

// A real key went up.
void DeliverKeyUp(PcKey key);

// Characters typed as text (UTF-8), outside the viewer: each with a code
// page 437 byte, as typed by `key`, as on a PC with its keyboard driver for
// the layout; with PcKey::None (an input method, a key the PC has no place
// for) no key went down: the word takes the code of the character's US
// key, if any, and nothing repeats. Whether any reached the PC.
bool DeliverText(std::string_view utf8, PcKey key);

// Whether a key struck on the program's last screen (the exit lines, after
// the credits line) closes it: any key the PC knows but a modifier or lock
// key alone, and not Alt-Enter, which switches to full screen there too.
bool ClosesLastScreen(PcKey key, KeyMods mods);

}  // namespace qbx::vga
