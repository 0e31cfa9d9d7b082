// The plain mode: the program as lines of text, for screen readers, dumb
// terminals, text-only callers and scripts.
//
// A second front end of the forms, beside the full-screen one: the same
// menu items, the same form tables, the same navigation rules (which field
// comes next, the sysop rule, when "Are you done?" is asked) and the same
// application-file code, so the file it writes is the file the forms write
// for the same answers, byte for byte. It runs on no emulated PC: it asks
// its questions on a LineChannel, which the terminal (standard input and
// output) or a door's caller provides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/program_flow.h"

namespace qbx::plain {

// Where the plain mode's lines go and its answers come from. All text is
// UTF-8; a channel turns it into its own encoding and line ends.
class LineChannel {
 public:
  enum class Got : uint8_t {
    Line,   // an answer
    End,    // no more input: end of a script, Ctrl-D
    Break,  // Ctrl-C
  };
  virtual ~LineChannel() = default;
  // Shows `prompt` (one line's start, no line end) and reads the answer
  // into `line`, without its line end and as it came (not yet checked).
  virtual Got Ask(std::string_view prompt, std::string& line) = 0;
  // Lines for the user, each ending in '\n'.
  virtual void Say(std::string_view lines) = 0;
  // Lines for whoever runs the program (standard error), each ending in
  // '\n'.
  virtual void Complain(std::string_view lines) = 0;
};

// Exit code when the input ends before a form was confirmed.
inline constexpr int kExitInputEnded = 1;

// Runs the menu, the forms, the info text and the exit lines on `channel`
// until the user quits or the input ends; returns the exit code: 0 after
// quitting, 1 when the input ended inside a form (nothing of it written),
// 255 after Ctrl-C, the run-time error number when a file could not be
// written. With `options.received_by` the files go straight to the group
// (a door's inbox) and no path on this machine is ever shown.
int RunPlain(LineChannel& channel, const ProgramOptions& options);

}  // namespace qbx::plain
