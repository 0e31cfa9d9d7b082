// The browser's keys to the PC keyboard: KeyboardEvent.code names the
// place of a key whatever the layout ("KeyA" is the key right of Caps
// Lock), so it gives the PcKey and with it the make and break codes and
// BIOS words; KeyboardEvent.key gives the character the user's layout
// types, which reaches the program in code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc_keyboard.h"

namespace qbx::web {

// The PC key at the place `code` names; PcKey::None for keys a PC keyboard
// does not have (the OS keys, media keys).
PcKey PcKeyOfCode(std::string_view code);

// The code page 437 character a KeyboardEvent.key value types: one printable
// character that code page 437 has; nothing for named keys ("Enter",
// "Dead", "ArrowUp") and characters it lacks.
std::optional<uint8_t> TypedChar(std::string_view key);

}  // namespace qbx::web
