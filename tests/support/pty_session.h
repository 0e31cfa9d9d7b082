// A program on a pseudo-terminal, with this process as its terminal: the
// tests and the benchmark start quilbex-apply (or a peer) this way, read
// what it draws into a VtScreen that answers its queries as a terminal of
// the given kind would, and type at it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt_screen.h"

namespace qbx::test_support {

// Microseconds on the monotonic clock.
uint64_t NowUs();

// A wait status as the shell reports it: the exit code, or 128 + signal.
std::optional<int> ShellStatus(std::optional<int> wait_status);

struct SessionOptions {
  std::vector<std::string> argv{};  // argv[0] is looked up on PATH
  TerminalKind kind{};
  int columns = 80, rows = 25;
  std::string dir{};  // the program's working directory; empty: ours
  std::vector<std::pair<std::string, std::string>> env{};  // set for the program
  std::vector<std::string> unset{};  // removed from its environment
  bool nonblocking = false;  // O_NONBLOCK set on the tty, as by whoever started it
  int stdout_fd = -1;        // a terminal of its own for standard output
};

class PtySession {
 public:
  // What one read brought, as a range of output().
  struct Chunk {
    uint64_t at_us;
    size_t begin, end;
    size_t size() const { return end - begin; }
  };

  explicit PtySession(const SessionOptions& options);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // A program still running gets SIGTERM and a second to restore the
  // terminal (read all the while, so it never blocks on a full pty), then
  // SIGKILL.
  ~PtySession();

  bool started() const { return pid_ > 0; }
  // The pty gave end of file: the program and all it started have ended.
  bool closed() const { return closed_; }
  pid_t pid() const { return pid_; }
  uint64_t start_us() const { return start_us_; }

  // One read, waiting up to `ms`: its bytes go to output() and the screen,
  // the screen's answers back to the program. False if nothing came.
  bool ReadOnce(int ms);
  // Reads until `text` has been sent (in output() from offset `from` on) or
  // `ms` pass.
  bool ReadUntil(std::string_view text, int ms = 10000, size_t from = 0);
  // Reads until `done` holds (true) or `ms` pass or the program ends
  // (false); `each` runs after every read. A guard against a hang, not a
  // speed requirement.
  bool ReadUntil(const std::function<bool()>& done, int ms, const std::function<void()>& each = {});
  // Reads until nothing comes for `quiet_ms`, or `limit_ms` in all.
  void ReadUntilQuiet(int quiet_ms, int limit_ms = 10000);
  // Reads for `ms`, whatever comes; `each` runs after every read.
  void ReadFor(int ms, const std::function<void()>& each = {});
  // Reads to the end of the program (at most `ms`) and gives its wait
  // status, or nothing if it still runs.
  std::optional<int> WaitExit(int ms = 10000);

  // Waits, reading nothing, for the program to end: its wait status, or
  // nothing if it still runs after `ms`.
  std::optional<int> WaitWithoutReading(int ms);

  void Send(std::string_view bytes);
  // A new window size (the program gets SIGWINCH); the screen model keeps
  // its own.
  void Resize(int columns, int rows);
  // The tty's settings as the program left them.
  termios Settings() const;
  void Signal(int sig);
  // False once the program has ended (its wait status then kept).
  bool Alive();

  const std::string& output() const { return output_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  std::string_view Text(size_t first_chunk, size_t end_chunk) const;

  VtScreen screen;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  uint64_t start_us_ = 0;
  bool closed_ = false;
  std::optional<int> status_;
  std::string output_;
  std::vector<Chunk> chunks_;
};

}  // namespace qbx::test_support
