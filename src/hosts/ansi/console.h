// A byte-stream host's two ends: the descriptor keys come from and the one
// frames go to -- a terminal (standard input and output, as main() picks
// them), or a board's caller's socket or pipe. The host reads, writes,
// sizes and restores only through this object. Terminal modes are kept and
// changed only where the input is a terminal (a sysop trying the door at a
// console); a socket has none.
//
// Output goes through a descriptor of our own on the output's terminal,
// opened non-blocking (caller_line.h): a terminal that takes no more is
// waited for with poll(), never given up on while the program runs unless
// a stall limit or a deadline is set (a caller from afar), and never lets a
// write hold a signal back. The teardown waits for the terminal at most
// kTeardownWaitMs, then drops what the terminal never read and writes
// itself again, so it still arrives whole when the terminal reads again.
//
// What the signal handlers call -- WriteBounded, RestoreModes, EnterRawMode
// -- is async-signal-safe: plain system calls on the descriptors and the
// saved modes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosts/ansi/caller_line.h"

namespace qbx::term {

class Console {
 public:
  // The longest the teardown waits for a terminal that reads nothing.
  static constexpr int kTeardownWaitMs = 500;

  Console(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

  int in() const { return in_; }
  // Both ends are terminals.
  bool IsTerminal() const;

  // Opens our own descriptor on the output and, where the input is a
  // terminal, keeps its modes to put back at the end. False if a terminal's
  // modes cannot be read. With `suspend_key` false no key sends a signal
  // in raw mode (a door: Ctrl-Z is the caller's, not the sysop's shell's).
  bool Open(bool suspend_key = true);
  // Raw input and output: no echo, no line editing, no CR/LF mapping, 8-bit
  // bytes. Ctrl-C and Ctrl-\ arrive as bytes (Ctrl-C is Ctrl-Break to the
  // program); Ctrl-Z still suspends where Open() was asked to let it.
  // Nothing without a terminal.
  void EnterRawMode() const;
  // The modes as they were kept, and the output's shared flags as they
  // were handed over. `flush` drops input not yet read, so keys typed for
  // the program never run as shell commands -- without waiting for output
  // to drain (TCSAFLUSH would, for ever on a terminal that stopped reading).
  void RestoreModes(bool flush) const;

  // A terminal that takes no output for `ms` (0: never given up on) is
  // given up on.
  void SetStallLimit(uint64_t ms) { stall_ms_ = ms; }
  // Writes stop waiting at MonotonicMs() `ms` (0: never).
  void SetDeadline(uint64_t ms) { deadline_ms_ = ms; }
  // Sends bytes while the program runs: they all go out, however long the
  // terminal takes (up to the stall limit and the deadline); else Gone,
  // Stalled or Late.
  Sent WriteAll(const char* p, size_t n) const;
  // Sends what the output takes at once and gives up the rest: words on
  // the way out to a caller who may not be reading. Safe in a signal
  // handler.
  void Offer(std::string_view bytes) const;
  // Sends bytes on the way out, safe in a signal handler: waits at most
  // kTeardownWaitMs for the terminal; if it has not taken them all by
  // then, what it never read is dropped and the bytes are written once
  // more into the emptied queue. Where the output's terminal is gone, the
  // input's terminal -- the one whose settings we changed -- gets them.
  void WriteBounded(const char* p, size_t n) const;
  // One read(2) from the input side.
  ssize_t Read(char* buf, size_t n) const;
  // The size of the output's window, if it tells one.
  bool WindowSize(int& columns, int& rows) const;

 private:
  int in_, out_;
  // The output's terminal, written without blocking.
  LineOutput out_line_;
  uint64_t stall_ms_ = 0;
  uint64_t deadline_ms_ = 0;
  bool has_modes_ = false;
  termios saved_{};
  termios raw_{};
};

}  // namespace qbx::term
