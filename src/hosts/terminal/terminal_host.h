// The program's own host: the emulated PC presented in a real terminal.
#pragma once

#include <functional>

namespace qbx {

// The terminal of a caller from afar (an SSH session whose applications go
// to an inbox) rather than of the user at this machine: a caller who takes
// no output for a minute (or the idle time, when shorter) has lost the
// line (exit 10), one who types nothing for the idle time is sent away
// (exit 12), and the lines after the run never name the server's paths.
struct RemoteCaller {
  double idle_minutes = 5;  // 0: never
};

// Runs `program` (which ends through EndProgram) in the terminal whose input
// is `in_fd` and whose output is `out_fd` (main() gives standard input and
// output), for `caller` when one is given. Returns only when it could not
// start: then it has printed one line on standard error and the result is
// the exit code.
int RunInTerminal(int in_fd, int out_fd, const std::function<void()>& program, const RemoteCaller* caller = nullptr);

}  // namespace qbx
