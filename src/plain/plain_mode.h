// The plain mode: the program as lines of text, for screen readers, dumb
// terminals, text-only callers and scripts.
//
// A second front end of the forms, beside the full-screen one: the same
// menu items, the same form tables, the same navigation rules (which field
// comes next, the sysop rule, when "Are you done?" is asked) and the same
// application-file code, so the file it writes is the file the forms write
// for the same answers, byte for byte. It runs on no emulated PC: it asks
// its questions on a LineChannel (platform/line_channel.h), which the
// terminal (standard input and output) or a door's caller provides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_channel.h"
#include "shell/program_flow.h"

namespace qbx::plain {

using LineChannel = ::qbx::LineChannel;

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
