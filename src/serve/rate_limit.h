// How many applications one address may send in a window of time (10 an
// hour by default): a sliding window, the times of the last few accepted
// per address. Safe to call from the server's threads at once.
//
// IPv6 addresses count by their /64 network, the part a host cannot
// choose: one machine has a whole /64 to pick addresses from. The table
// keeps at most `max_addresses` addresses with times in the window; when
// it is full, a new address is refused until old ones age out, so a flood
// of addresses costs bounded memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qbx::serve {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(unsigned per_window, Clock::duration window, size_t max_addresses = 100000)
      : per_window_(per_window), window_(window), max_addresses_(max_addresses) {}

  // Counts one application from `address` (text, as inet_ntop writes it)
  // at `now`, if the address has room for it in the window; false if not.
  // A limit of 0 applications lets every one through.
  bool Take(std::string_view address, Clock::time_point now);

  // Gives back what Take counted at `when` (an application that did not
  // land).
  void GiveBack(std::string_view address, Clock::time_point when);

  // The key an address counts under: IPv4 as it is, IPv6 by its /64.
  static std::string KeyOf(std::string_view address);

 private:
  void Prune(Clock::time_point now);

  const unsigned per_window_;
  const Clock::duration window_;
  const size_t max_addresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> taken_;
  Clock::time_point last_prune_{};
};

}  // namespace qbx::serve
