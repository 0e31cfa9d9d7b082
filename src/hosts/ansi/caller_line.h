// The line to whoever reads the program's output -- a terminal, a caller's
// socket or pipe -- written without ever blocking in the kernel, so that a
// reader who takes nothing is waited for only as long as the host chooses.
//
// A socket is written with MSG_DONTWAIT; anything else through a
// descriptor of our own, opened afresh and non-blocking. Either way the
// flags of the descriptor we were handed -- shared with whoever handed it
// over, a board or a shell -- stay as they were: a board gets its socket
// back as it gave it. Only where no descriptor of our own can be opened
// is the shared one made non-blocking, for the length of one write.
//
// A caller from afar (a board's caller, an SSH session) may take no output
// for kStalledCallerMs at most, or for the idle time when that is shorter:
// then the line counts as dropped. Whoever sits at a local terminal is
// waited for without end, as always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qbx::term {

// How a call with a caller from afar ends when the line or the clock ends
// it (the program's own codes are 0, 255 and the DOS error numbers).
inline constexpr int kExitLineDropped = 10;  // end of input, a broken line, a hang-up, no output taken
inline constexpr int kExitTimeUp = 11;       // the minutes the board gave ran out
inline constexpr int kExitIdle = 12;         // no key for the idle time

// The longest a caller from afar may take no output.
inline constexpr uint64_t kStalledCallerMs = 60'000;
// That limit for a caller whose idle time is `idle_ms` (0: none).
uint64_t CallerStallMs(uint64_t idle_ms);

// Milliseconds on the monotonic clock.
uint64_t MonotonicMs();

enum class Sent : uint8_t {
  All,      // every byte went out
  Gone,     // the reader is gone (EPIPE, ECONNRESET, EIO, ...)
  Stalled,  // the reader took nothing for the stall limit
  Late,     // the deadline came first
};

struct SendLimits {
  uint64_t stall_ms = 0;     // how long the reader may take nothing; 0: no limit
  uint64_t deadline_ms = 0;  // MonotonicMs() at which to stop waiting; 0: none
};

// Writes the `n` bytes at `p` to `fd`, waiting with poll() while the reader
// takes no more, within `limits`. `fd` is non-blocking, or a socket
// (`socket`), which is written with MSG_DONTWAIT. Only write(), send(),
// poll() and clock_gettime(): safe in a signal handler.
Sent SendAll(int fd, bool socket, const char* p, size_t n, SendLimits limits);

class LineOutput {
 public:
  // Sets up writing to `fd` (see above). Not for a signal handler.
  void Open(int fd);
  bool is_open() const { return fd_ >= 0; }
  // Where the bytes go: our own descriptor, or `fd` itself.
  int fd() const { return fd_; }
  bool is_socket() const { return socket_; }

  // SendAll on the line. Safe in a signal handler.
  Sent Send(std::string_view bytes, SendLimits limits = {}) const;
  // Puts back the shared flags that a write cut short by a signal left
  // non-blocking. Safe in a signal handler.
  void Restore() const;

 private:
  int fd_ = -1;
  bool socket_ = false;
  // Where `fd_` shares its flags with the descriptor handed over: those
  // flags, put back after each write. -1: nothing shared.
  int shared_flags_ = -1;
};

}  // namespace qbx::term
