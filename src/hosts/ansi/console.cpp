/*
 * Implements the console host's two ends. Open sets up the output line and keeps the terminal's
 * modes along with a raw variant, and EnterRawMode and RestoreModes switch between them. Writes go
 * through the non-blocking line with different limits: WriteAll uses the stall limit and deadline
 * set on the object, Offer uses a deadline of now, and WriteBounded uses a short teardown wait.
 * Open must come first, since it fills the line and the modes the others use.
 */
#include "hosts/ansi/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qbx::term {

bool Console::IsTerminal() const { return isatty(in_) && isatty(out_); }

bool Console::Open(bool suspend_key) {
  // Our own descriptor on the output, non-blocking without touching the
  // mode that the shell (or the board) and others see; else a copy.
  out_line_.Open(out_);
  // Without a terminal on input has_modes_ stays false, so the mode calls do nothing.
  if (!isatty(in_)) return true;
  if (tcgetattr(in_, &saved_) != 0) return false;
  has_modes_ = true;
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (suspend_key) raw_.c_lflag |= ISIG;
  else raw_.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VINTR] = _POSIX_VDISABLE;
  raw_.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Each read returns as soon as one byte is there, with no timer.
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  return true;
}

void Console::EnterRawMode() const {
  if (has_modes_) tcsetattr(in_, TCSANOW, &raw_);
}

void Console::RestoreModes(bool flush) const {
  out_line_.Restore();
  if (!has_modes_) return;
  if (flush) tcflush(in_, TCIFLUSH);
  tcsetattr(in_, TCSANOW, &saved_);
}

Sent Console::WriteAll(const char* p, size_t n) const {
  return out_line_.Send(std::string_view(p, n), {.stall_ms = stall_ms_, .deadline_ms = deadline_ms_});
}

// Whatever the first write takes goes out; once the output would block, the deadline has passed
// and the rest is dropped.
void Console::Offer(std::string_view bytes) const { out_line_.Send(bytes, {.deadline_ms = MonotonicMs()}); }

void Console::WriteBounded(const char* p, size_t n) const {
  const std::string_view bytes(p, n);
  const Sent sent = out_line_.Send(bytes, {.deadline_ms = MonotonicMs() + kTeardownWaitMs});
  if (sent == Sent::Late) {
    // Drops what still sits unread in the terminal's queue, then gives the same bytes one
    // millisecond to go into the emptied queue.
    tcflush(out_line_.fd(), TCOFLUSH);
    out_line_.Send(bytes, {.deadline_ms = MonotonicMs() + 1});
  } else if (sent == Sent::Gone) {
    // Only where the input is a terminal does it get the bytes instead; it is made non-blocking
    // for the write and its flags are put back afterwards.
    termios t;
    if (tcgetattr(in_, &t) == 0) {
      const int flags = fcntl(in_, F_GETFL);
      if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(in_, F_SETFL, flags | O_NONBLOCK);
      if (SendAll(in_, false, p, n, {.deadline_ms = MonotonicMs() + kTeardownWaitMs}) == Sent::Late)
        tcflush(in_, TCOFLUSH);
      if (flags >= 0) fcntl(in_, F_SETFL, flags);
    }
  }
}

ssize_t Console::Read(char* buf, size_t n) const { return read(in_, buf, n); }

bool Console::WindowSize(int& columns, int& rows) const {
  winsize ws{};
  // A zero column or row count is treated as no size.
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

}  // namespace qbx::term
