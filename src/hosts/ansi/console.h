// The terminal host's two ends: the descriptor keys come from and the one
// frames go to. A pseudo-terminal today (standard input and output, as
// main() picks them), a socket for a door host later: the host reads,
// writes, sizes and restores only through this object.
//
// Output goes through a descriptor of our own on the output's terminal,
// opened non-blocking (caller_line.h): a terminal that takes no more is
// waited for with poll(), never given up on while the program runs unless
// a stall limit is set (a caller from afar), and never lets a write hold a
// signal back. The teardown waits for the terminal at most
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

  // Keeps the input side's terminal modes, to put back at the end, and
  // opens our own descriptor on the output. False if the input has no modes
  // to keep (not a terminal).
  bool Open();
  // Raw input and output: no echo, no line editing, no CR/LF mapping, 8-bit
  // bytes. Ctrl-C and Ctrl-\ arrive as bytes (Ctrl-C is Ctrl-Break to the
  // program); Ctrl-Z still suspends.
  void EnterRawMode() const;
  // The modes as they were kept. `flush` drops input not yet read, so keys
  // typed for the program never run as shell commands -- without waiting
  // for output to drain (TCSAFLUSH would, for ever on a terminal that
  // stopped reading).
  void RestoreModes(bool flush) const;

  // A terminal that takes no output for `ms` (0: never given up on) is
  // given up on.
  void SetStallLimit(uint64_t ms) { stall_ms_ = ms; }
  // Sends bytes while the program runs: they all go out, however long the
  // terminal takes (up to the stall limit); else Gone or Stalled.
  Sent WriteAll(const char* p, size_t n) const;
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
  termios saved_{};
  termios raw_{};
};

}  // namespace qbx::term
