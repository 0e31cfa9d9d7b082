// The plain mode on standard input and output: a terminal of any kind
// (TERM=dumb too), a screen reader's console, or a script's pipes.
#pragma once

#include "shell/program_flow.h"

namespace qbx::plain {

// Runs the plain mode on standard input and output and returns the exit
// code (never touching the terminal's modes: a terminal edits the line in
// its own cooked mode). Text is read and written in the locale's character
// set (UTF-8 also in the C locale). With standard input not a terminal,
// each line answers the next question and is shown after it. Ctrl-C (the
// terminal's SIGINT) ends the program at once with exit code 255.
int RunPlainOnStandardStreams(const ProgramOptions& options = {});

}  // namespace qbx::plain
