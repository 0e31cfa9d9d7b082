// What the terminal can do, from the terminfo entry of $TERM (terminfo.h)
// and from $COLORTERM.
#pragma once

#include <string>

#include "hosts/ansi/terminal_encoder.h"

namespace qbx::term {

struct TerminalCaps {
  // False when the program cannot draw here; `problem` says why, in one
  // line for the user.
  bool usable = true;
  std::string problem;
  ColorMode colors = ColorMode::Indexed256;
};

// Reads the terminfo entry of `term` ($TERM; null or empty: not set) with
// `colorterm` ($COLORTERM) beside it. Without a terminfo database at all the
// name alone decides.
TerminalCaps ReadTerminalCaps(const char* term, const char* colorterm);

}  // namespace qbx::term
