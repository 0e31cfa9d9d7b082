/*
 * Puts a terminal into raw mode and writes to it through a descriptor of its own. Open saves the
 * input side's modes and builds the raw ones, which EnterRawMode and RestoreModes switch between.
 * Open also picks the output descriptor that WriteAll and WriteBounded use. SendTo does the
 * writing for both, carrying on after partial writes and waiting in poll while the terminal takes
 * no more.
 */
#include "hosts/terminal/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qbx::term {

namespace {

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

enum class Sent { All, Gone, TimedOut };

// Writes all of `n` bytes to `fd`, waiting with poll() while the terminal
// takes no more: without end (deadline_ms 0) or until deadline_ms. Only
// write(), poll() and clock_gettime(): safe in a signal handler.
Sent SendTo(int fd, const char* p, size_t n, uint64_t deadline_ms) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Sent::Gone;
    int timeout = -1;
    if (deadline_ms != 0) {
      const uint64_t now = MonotonicMs();
      // The poll timeout is whatever remains, so a deadline 250 ms away waits at most 250 ms.
      if (now >= deadline_ms) return Sent::TimedOut;
      timeout = static_cast<int>(deadline_ms - now);
    }
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, timeout) < 0 && errno != EINTR) return Sent::Gone;
    if (pfd.revents & (POLLERR | POLLNVAL)) return Sent::Gone;
  }
  return Sent::All;
}

}  // namespace

bool Console::IsTerminal() const { return isatty(in_) && isatty(out_); }

bool Console::Open() {
  if (tcgetattr(in_, &saved_) != 0) return false;
  raw_ = saved_;
  // Clearing ICRNL keeps Enter as CR, and clearing IXON lets Ctrl-S and Ctrl-Q through as bytes.
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw_.c_lflag |= ISIG;
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VINTR] = _POSIX_VDISABLE;
  raw_.c_cc[VQUIT] = _POSIX_VDISABLE;
  // A read waits for at least one byte, with no timer.
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;

  // Our own descriptor on the output's terminal, non-blocking without
  // touching the mode that the shell and others see; else a copy.
  struct stat out_st{};
  struct stat own_st{};
  const std::string path = "/proc/self/fd/" + std::to_string(out_);
  // Reopening through /proc gives a new open file description, so O_NONBLOCK here leaves the flags
  // the shell shares untouched.
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && fstat(out_, &out_st) == 0 && fstat(fd, &own_st) == 0 && isatty(fd) &&
      own_st.st_rdev == out_st.st_rdev) {
    own_out_ = fd;
    own_out_flags_ = -1;
    return true;
  }
  if (fd >= 0) close(fd);
  // A duplicate shares its status flags with out_. Its flags are therefore recorded, and
  // O_NONBLOCK is set only for the length of WriteBounded.
  own_out_ = fcntl(out_, F_DUPFD_CLOEXEC, 3);
  if (own_out_ < 0) own_out_ = out_;
  own_out_flags_ = fcntl(own_out_, F_GETFL);
  return true;
}

void Console::EnterRawMode() const { tcsetattr(in_, TCSANOW, &raw_); }

void Console::RestoreModes(bool flush) const {
  if (flush) tcflush(in_, TCIFLUSH);
  tcsetattr(in_, TCSANOW, &saved_);
}

bool Console::WriteAll(const char* p, size_t n) const { return SendTo(own_out_, p, n, 0) == Sent::All; }

void Console::WriteBounded(const char* p, size_t n) const {
  if (own_out_flags_ >= 0 && !(own_out_flags_ & O_NONBLOCK)) fcntl(own_out_, F_SETFL, own_out_flags_ | O_NONBLOCK);
  const Sent sent = SendTo(own_out_, p, n, MonotonicMs() + kTeardownWaitMs);
  // When the terminal stayed full, queued output is discarded and the bytes get one more try of
  // about a millisecond.
  if (sent == Sent::TimedOut) {
    tcflush(own_out_, TCOFLUSH);
    SendTo(own_out_, p, n, MonotonicMs() + 1);
  } else if (sent == Sent::Gone) {
    termios t;
    // With the output side gone, the bytes go to the input descriptor instead, if it is still a
    // terminal.
    if (tcgetattr(in_, &t) == 0) {
      const int flags = fcntl(in_, F_GETFL);
      if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(in_, F_SETFL, flags | O_NONBLOCK);
      if (SendTo(in_, p, n, MonotonicMs() + kTeardownWaitMs) == Sent::TimedOut) tcflush(in_, TCOFLUSH);
      if (flags >= 0) fcntl(in_, F_SETFL, flags);
    }
  }
  if (own_out_flags_ >= 0) fcntl(own_out_, F_SETFL, own_out_flags_);
}

ssize_t Console::Read(char* buf, size_t n) const { return read(in_, buf, n); }

bool Console::WindowSize(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

}  // namespace qbx::term
