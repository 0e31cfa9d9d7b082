// A board's caller whose client shows no ANSI (DOOR.SYS "NG", DOOR32.SYS
// emulation 0): the plain mode over the caller's line instead of the
// screen. Plain code page 437 text and CR LF, nothing else; the door has
// told a telnet client that it echoes, so it echoes what is typed and edits
// the line itself (Backspace, Ctrl-U). The caller's limits hold as for the
// screen: the time left, the idle time, a line that takes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "hosts/ansi/console.h"
#include "platform/line_channel.h"

namespace qbx::door {

struct PlainCall {
  // The caller's line, open, with its limits on writes (the stall, the
  // time left) set.
  const term::Console* console = nullptr;
  bool telnet = false;
  uint64_t seconds_left = 0;  // 0: no limit
  uint64_t idle_us = 0;       // 0: never
  // What the caller reads when the time runs out, or when they idled.
  std::string_view time_up_text;
  std::string_view idle_text;
  // Puts the board's line back as it was (and removes what the call left
  // unfinished); called before the process ends, however it ends.
  void (*leave)() = nullptr;
};

// Greets a telnet client, runs `program` (the plain mode) on the caller's
// line and ends the process with its exit code, or with the door's own
// when the line drops (10), the time runs out (11) or the caller idles
// (12).
[[noreturn]] void RunPlainCall(const PlainCall& call, const std::function<int(LineChannel&)>& program);

}  // namespace qbx::door
