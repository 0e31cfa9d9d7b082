// Between the emulated machine (machine.cpp) and its text console
// (console.cpp): the console's state that the machine resets or raises.
// Not for the program, which sees only pc.h.
#pragma once

namespace qbx::detail {

// Power-on: no Ctrl-Break pending, no extended key half read.
void ResetConsole();
// The BIOS keyboard routine saw Ctrl-Break; the console acts on it at its
// next read or write, as DOS does.
void RaiseCtrlBreak();

}  // namespace qbx::detail
