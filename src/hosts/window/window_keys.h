// SDL's keys to the PC keyboard: each physical key (an SDL scancode, which
// names the place of a key, not its character) is a PcKey of the keyboard
// model, which knows its make and break codes and BIOS words. Characters
// come from SDL's text input instead wherever the user's layout decides
// them, so é typed on a French keyboard arrives as code page 437 82h.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>

#include "hosts/vga/key_actions.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx::window {

// The PC key in the place of `scancode`; PcKey::None for keys a PC
// keyboard does not have.
PcKey PcKeyOf(SDL_Scancode scancode);

// SDL's modifier state as the BIOS sees it. Right Alt is left out: on most
// layouts it is AltGr, which types characters (they come as text).
KeyMods ModsOf(uint16_t sdl_mods);

}  // namespace qbx::window
