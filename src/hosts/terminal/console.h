// The terminal host's two ends: the descriptor keys come from and the one
// frames go to. A pseudo-terminal today (standard input and output, as
// main() picks them), a socket for a door host later: the host reads,
// writes, sizes and restores only through this object.
//
// Everything here is async-signal-safe -- plain system calls on the two
// descriptors and the saved modes -- so the signal handlers use it too.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace qbx::term {

class Console {
 public:
  Console(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

  int in() const { return in_; }
  int out() const { return out_; }
  // Both ends are terminals.
  bool IsTerminal() const;

  // Keeps the input side's terminal modes, to put back at the end. False if
  // it has none to keep (not a terminal).
  bool SaveModes();
  // Raw input and output: no echo, no line editing, no CR/LF mapping, 8-bit
  // bytes. Ctrl-C and Ctrl-\ arrive as bytes (Ctrl-C is Ctrl-Break to the
  // program); Ctrl-Z still suspends.
  void EnterRawMode() const;
  // The modes as they were kept. `flush` drops input not yet read, so keys
  // typed for the program never reach the shell.
  void RestoreModes(bool flush) const;

  // Writes all of `n` bytes, going on after signals; gives up quietly when
  // the other end is gone.
  void WriteAll(const char* p, size_t n) const;
  // One read(2) from the input side.
  ssize_t Read(char* buf, size_t n) const;
  // The size of the output side's window, if it tells one.
  bool WindowSize(int& columns, int& rows) const;

 private:
  int in_, out_;
  termios saved_{};
  termios raw_{};
};

}  // namespace qbx::term
