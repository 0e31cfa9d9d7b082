// Between the emulated machine (machine.cpp) and its text console
// (console.cpp): the console's state that the machine resets or raises.
// Not for the program, which sees only pc.h.
#pragma once

#include <cstdint>

namespace qbx::detail {

// Power-on: no Ctrl-Break pending, no extended key half read.
void ResetConsole();
// The BIOS keyboard routine saw Ctrl-Break; the console acts on it at its
// next read or write, as DOS does.
void RaiseCtrlBreak();
// Every wait of the PC: the host presents the screen and waits until
// `deadline` or a key, the keyboard's typematic repeating a held key.
void WaitForHost(uint64_t deadline);

}  // namespace qbx::detail
