// The program's own host: the emulated PC presented in a real terminal.
#pragma once

namespace qbx {

// Runs `program` (which ends through EndProgram) in the terminal whose input
// is `in_fd` and whose output is `out_fd` (main() gives standard input and
// output). Returns only when it could not start: then it has printed one
// line on standard error and the result is the exit code.
int RunInTerminal(int in_fd, int out_fd, void (*program)());

}  // namespace qbx
