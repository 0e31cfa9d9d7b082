/*
 * Runs a program on a pseudo-terminal made by forkpty, with this process holding the master side.
 * Every read goes through ReadOnce, which appends the bytes to output_, records a timestamped
 * Chunk for them, feeds them to the VtScreen, and writes the screen's replies straight back, so
 * queries the program sends are answered within the same read. The other read helpers are loops
 * over ReadOnce with their own deadlines. Alive reaps the child with WNOHANG and keeps its wait
 * status in status_, which WaitExit, WaitWithoutReading and Signal then rely on.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qbx::test_support {

// The monotonic clock, so deadlines and chunk times do not move when the system clock is set.
uint64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

namespace {

// Rounds up, so time left is never polled as 0: 400 µs left gives 1 ms, 1500 µs gives 2 ms.
int MsUntil(uint64_t end_us) {
  const uint64_t now = NowUs();
  return now >= end_us ? 0 : static_cast<int>((end_us - now + 999) / 1000);
}

}  // namespace

// The winsize goes to forkpty, so the program sees the test's size from its first instruction.
PtySession::PtySession(const SessionOptions& options) : screen(options.columns, options.rows, options.kind) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  start_us_ = NowUs();
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  // On failure pid_ stays negative, so started() is false and Alive and Signal do nothing.
  if (pid_ < 0) {
    std::perror("forkpty");
    return;
  }
  if (pid_ == 0) {
    // In the child: 126 for a bad directory and 127 for a failed exec, the codes a shell uses, so
    // ShellStatus reads them as a shell would.
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
    rlimit no_core{0, 0};  // the crash signals the tests send leave no core files
    setrlimit(RLIMIT_CORE, &no_core);
    // The program starts as from a terminal's shell: every signal at its
    // default and none blocked, whatever the test process has ignored
    // (an ignored SIGPIPE would otherwise be inherited through exec).
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // fd 0 here is the pty slave; this runs before the dup2 below, so a separate stdout_fd does
    // not get O_NONBLOCK from it.
    if (options.nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (options.stdout_fd >= 0) dup2(options.stdout_fd, 1);
    // Unsetting comes after setting, so a name in both lists ends up removed.
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : options.unset) unsetenv(name.c_str());
    std::vector<char*> args;
    for (const auto& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("exec");
    _exit(127);
  }
  // In the parent: a non-blocking master lets ReadOnce and the destructor's drain loop return at
  // once when nothing is there.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid_ > 0 && Alive()) {
    kill(pid_, SIGTERM);
    const uint64_t until = NowUs() + 1'000'000;
    int status;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      char buf[65536];
      // Drains until read returns nothing; these bytes are dropped, not fed to the screen.
      while (read(fd_, buf, sizeof buf) > 0) {
      }
      if (NowUs() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(1000);
    }
  }
  if (fd_ >= 0) close(fd_);
}

bool PtySession::ReadOnce(int ms) {
  // Once closed_ is set it stays set, and every later read returns false without polling.
  if (fd_ < 0 || closed_) return false;
  pollfd pfd{fd_, POLLIN, 0};
  // A negative poll timeout would wait forever, hence the clamp to 0.
  if (poll(&pfd, 1, std::max(ms, 0)) <= 0) return false;
  char buf[65536];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    // EIO: the program and everything it started have let go of the pty.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
    return false;
  }
  // The chunk holds the byte range appended to output_, so Text can cut the output back into
  // reads.
  const size_t begin = output_.size();
  output_.append(buf, static_cast<size_t>(n));
  chunks_.push_back({NowUs(), begin, output_.size()});
  screen.Feed(std::string_view(buf, static_cast<size_t>(n)));
  // Replies go out at once, because a program blocked waiting for a cursor report or device
  // attributes gets no further otherwise.
  if (const std::string replies = screen.TakeReplies(); !replies.empty()) Send(replies);
  return true;
}

bool PtySession::ReadUntil(std::string_view text, int ms, size_t from) {
  // The lambda holds text and from by reference; both outlive the call it is used in.
  return ReadUntil([&] { return output_.find(text, from) != std::string::npos; }, ms);
}

bool PtySession::ReadUntil(const std::function<bool()>& done, int ms, const std::function<void()>& each) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(ms) * 1000;
  while (!done()) {
    // done() is tested before closed_, so text that came with the last read still counts as found.
    if (NowUs() >= end || closed_) return false;
    // At most 20 ms per poll, so done and each are looked at again even while the program is
    // silent.
    ReadOnce(std::min(20, MsUntil(end)));
    if (each) each();
  }
  return true;
}

void PtySession::ReadUntilQuiet(int quiet_ms, int limit_ms) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(limit_ms) * 1000;
  uint64_t last = NowUs();
  for (;;) {
    // The quiet window restarts from each chunk's time: with quiet_ms 100 and a chunk at 50 ms,
    // the wait now runs to 150 ms, unless limit_ms ends it first.
    const uint64_t quiet_end = std::min(end, last + static_cast<uint64_t>(quiet_ms) * 1000);
    if (NowUs() >= quiet_end) return;
    if (ReadOnce(MsUntil(quiet_end)))
      last = chunks_.back().at_us;
    else if (closed_)
      return;
  }
}

void PtySession::ReadFor(int ms, const std::function<void()>& each) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(ms) * 1000;
  while (NowUs() < end && !closed_) {
    ReadOnce(std::min(20, MsUntil(end)));
    if (each) each();
  }
}

std::optional<int> PtySession::WaitExit(int ms) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(ms) * 1000;
  while (NowUs() < end) {
    // Alive reaps the child; the zero-timeout reads then take what is still buffered in the pty.
    if (!Alive()) {
      while (ReadOnce(0)) {  // what it wrote last
      }
      break;
    }
    ReadOnce(20);
  }
  return status_;
}

std::optional<int> ShellStatus(std::optional<int> wait_status) {
  if (!wait_status) return std::nullopt;
  // Exit code 3 gives 3; death by signal 15 gives 143.
  return WIFEXITED(*wait_status) ? WEXITSTATUS(*wait_status) : 128 + WTERMSIG(*wait_status);
}

std::optional<int> PtySession::WaitWithoutReading(int ms) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(ms) * 1000;
  while (Alive() && NowUs() < end) usleep(1000);
  return status_;
}

void PtySession::Resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  // Set on the master; the kernel sends SIGWINCH to the slave's foreground process group.
  ioctl(fd_, TIOCSWINSZ, &ws);
}

termios PtySession::Settings() const {
  termios t{};
  tcgetattr(fd_, &t);
  return t;
}

void PtySession::Send(std::string_view bytes) {
  // A five-second cap: if the program stops reading, the rest is dropped rather than hanging the
  // test.
  const uint64_t end = NowUs() + 5'000'000;
  while (!bytes.empty() && NowUs() < end) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd pfd{fd_, POLLOUT, 0};
      poll(&pfd, 1, 10);
    }
  }
}

void PtySession::Signal(int sig) {
  // After the status has been reaped the pid may belong to another process, so no signal goes out.
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

bool PtySession::Alive() {
  if (status_) return false;
  int status;
  // The status is kept, since a second waitpid on a reaped pid would fail.
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

std::string_view PtySession::Text(size_t first_chunk, size_t end_chunk) const {
  // end_chunk is exclusive; an empty or out-of-range span gives an empty view. Chunks lie end to
  // end in output_, so one substring covers them all; the view is into output_ and does not
  // survive a read that makes it grow.
  if (first_chunk >= end_chunk || end_chunk > chunks_.size()) return {};
  const size_t begin = chunks_[first_chunk].begin, end = chunks_[end_chunk - 1].end;
  return std::string_view(output_).substr(begin, end - begin);
}

}  // namespace qbx::test_support
