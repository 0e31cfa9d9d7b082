// The real clocks, for the hosts that run in real time (the scripted host
// keeps a virtual one).
#pragma once

#include <time.h>

#include <cstdint>

namespace qbx {

// Monotonic nanoseconds from an arbitrary origin.
inline uint64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// Local time of day in microseconds, for the BIOS tick count. The offset
// from UTC is looked up once and again only when the local hour turns (or
// the clock is set back before it), the only moments it can change: the
// info viewer reads the tick count every frame.
inline uint64_t LocalMicrosSinceMidnight() {
  struct Offset {
    time_t from = 1, until = 0;  // the local hour it holds for, in UTC seconds
    long seconds = 0;            // east of UTC
  };
  static Offset offset;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < offset.from || ts.tv_sec >= offset.until) {
    tm local;
    localtime_r(&ts.tv_sec, &local);
    offset.seconds = local.tm_gmtoff;
    offset.from = ts.tv_sec - (local.tm_min * 60 + local.tm_sec);
    offset.until = offset.from + 3600;
  }
  constexpr int64_t kDay = 86'400;
  const int64_t seconds = ((static_cast<int64_t>(ts.tv_sec) + offset.seconds) % kDay + kDay) % kDay;
  return static_cast<uint64_t>(seconds) * 1'000'000ULL + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace qbx
