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

// Local time of day in microseconds, for the BIOS tick count.
inline uint64_t LocalMicrosSinceMidnight() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  const uint64_t seconds = static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 +
                           static_cast<uint64_t>(local.tm_sec);
  return seconds * 1'000'000ULL + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace qbx
