// The door host: the emulated PC presented to a BBS caller over a socket,
// a pipe or standard input and output, in code page 437 and 16 ANSI colours.
#pragma once

#include <functional>
#include <string>

#include "hosts/ansi/caller_line.h"
#include "platform/line_channel.h"
#include "platform/files.h"

namespace qbx::door {

struct DoorOptions {
  std::string drop_file;  // --door: DOOR32.SYS or DOOR.SYS
  bool telnet = false;    // --telnet: the caller's bytes speak telnet
  std::string inbox;      // --inbox: where applications go
  double idle_minutes = 5;  // --idle: 0 never; fractions allowed
  bool plain = false;       // --plain: the plain mode whatever the client shows
};

// Exit codes besides the program's own (0 quit, 255 Ctrl-Break, a DOS error
// number after a failed file write).
inline constexpr int kExitCannotStart = 1;      // bad options, drop file or inbox
inline constexpr int kExitLineDropped = term::kExitLineDropped;  // end of input, EPIPE, ECONNRESET,
                                                                // SIGHUP, no output taken for a minute
inline constexpr int kExitTimeUp = term::kExitTimeUp;           // the minutes left ran out
inline constexpr int kExitIdle = term::kExitIdle;               // no key for --idle minutes
inline constexpr int kExitClientCannotShow = 13;  // under 80 x 25

// What the door learned of the call, for the program: who calls, from
// which board, and where their applications go (their own directory in
// the inbox, made when the first one is written).
struct Call {
  std::string alias;  // the caller's name on the board, from the drop file
  std::string board;  // the board's name, cut to fit one line
  FilePlace* inbox = nullptr;
};

// Runs `program` for one caller, or `plain` (the plain mode, returning its
// exit code) for a caller whose client shows no ANSI or with
// `options.plain`; returns only when it could not start (having said why
// on standard error): the exit code.
int RunDoor(const DoorOptions& options, const std::function<void(const Call&)>& program,
            const std::function<int(const Call&, LineChannel&)>& plain);

}  // namespace qbx::door
