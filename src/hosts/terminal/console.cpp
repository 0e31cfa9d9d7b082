#include "hosts/terminal/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace qbx::term {

bool Console::IsTerminal() const { return isatty(in_) && isatty(out_); }

bool Console::SaveModes() {
  if (tcgetattr(in_, &saved_) != 0) return false;
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw_.c_lflag |= ISIG;
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VINTR] = _POSIX_VDISABLE;
  raw_.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  return true;
}

void Console::EnterRawMode() const { tcsetattr(in_, TCSANOW, &raw_); }

void Console::RestoreModes(bool flush) const { tcsetattr(in_, flush ? TCSAFLUSH : TCSANOW, &saved_); }

void Console::WriteAll(const char* p, size_t n) const {
  while (n > 0) {
    const ssize_t w = write(out_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more to do
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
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
