/*
 * Writes output without blocking in the kernel. SendAll loops on send() or write(), and when the
 * reader takes nothing it waits in poll() until a stall limit or an absolute deadline ends the
 * wait. LineOutput::Open picks the way to write once: a socket as it is, otherwise a fresh
 * non-blocking descriptor on the same file. As a last resort it uses a duplicate whose shared
 * flags Send makes non-blocking around each write and Restore puts back.
 */
#include "hosts/ansi/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>

namespace qbx::term {

// Zero means no idle limit, so the cap applies: idle 30000 gives 30000, while idle 90000 or 0
// gives 60000.
uint64_t CallerStallMs(uint64_t idle_ms) {
  return idle_ms != 0 && idle_ms < kStalledCallerMs ? idle_ms : kStalledCallerMs;
}

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

Sent SendAll(int fd, bool socket, const char* p, size_t n, SendLimits limits) {
  // Zero means no stall limit; otherwise this is the time by which a reader that takes nothing
  // ends the write.
  uint64_t stall_at = limits.stall_ms ? MonotonicMs() + limits.stall_ms : 0;
  while (n > 0) {
    const ssize_t w = socket ? send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      // The reader took something: the stall limit counts from now.
      if (limits.stall_ms) stall_at = MonotonicMs() + limits.stall_ms;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Sent::Gone;
    const uint64_t now = MonotonicMs();
    if (limits.deadline_ms && now >= limits.deadline_ms) return Sent::Late;
    if (stall_at && now >= stall_at) return Sent::Stalled;
    // Waits until the nearer of deadline and stall time; with neither set the timeout is -1 and
    // poll waits without end. E.g. now 1000, stall_at 1500, deadline 3000 gives a timeout of 500.
    uint64_t until = limits.deadline_ms;
    if (stall_at && (!until || stall_at < until)) until = stall_at;
    const int timeout = until ? static_cast<int>(until - now) : -1;
    pollfd pfd{fd, POLLOUT, 0};
    // An interrupted poll falls through to retry the write.
    if (poll(&pfd, 1, timeout) < 0 && errno != EINTR) return Sent::Gone;
    if (pfd.revents & (POLLERR | POLLNVAL)) return Sent::Gone;
  }
  return Sent::All;
}

void LineOutput::Open(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
    fd_ = fd;
    socket_ = true;
    shared_flags_ = -1;
    return;
  }
  // A descriptor of our own on the same file, non-blocking without
  // touching the flags that whoever handed `fd` over sees.
  // (Spelled without printf, whose code the program would otherwise load
  // at start for this alone.)
  char path[32] = "/proc/self/fd/";
  const size_t prefix = std::strlen(path);
  *std::to_chars(path + prefix, path + sizeof path - 1, fd).ptr = '\0';
  const int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat own_st {};
  // The new descriptor is kept only if device, inode and special-device number all equal those of
  // the handed-over one.
  if (own >= 0 && fstat(own, &own_st) == 0 && own_st.st_dev == st.st_dev && own_st.st_ino == st.st_ino &&
      own_st.st_rdev == st.st_rdev) {
    fd_ = own;
    socket_ = false;
    shared_flags_ = -1;
    return;
  }
  if (own >= 0) close(own);
  // Else a copy, sharing the flags.
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) fd_ = fd;
  socket_ = false;
  shared_flags_ = fcntl(fd_, F_GETFL);
}

Sent LineOutput::Send(std::string_view bytes, SendLimits limits) const {
  if (bytes.empty()) return Sent::All;
  // Only where flags are shared and blocking are they set non-blocking for this one write and put
  // back right after.
  const bool toggle = shared_flags_ >= 0 && !(shared_flags_ & O_NONBLOCK);
  if (toggle) fcntl(fd_, F_SETFL, shared_flags_ | O_NONBLOCK);
  const Sent sent = SendAll(fd_, socket_, bytes.data(), bytes.size(), limits);
  if (toggle) fcntl(fd_, F_SETFL, shared_flags_);
  return sent;
}

void LineOutput::Restore() const {
  if (shared_flags_ >= 0) fcntl(fd_, F_SETFL, shared_flags_);
}

}  // namespace qbx::term
