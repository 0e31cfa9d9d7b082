/*
 * Keeps, for each address key, a deque of accepted times under one mutex. Take drops times that
 * have left the window, refuses when per_window_ remain, and otherwise appends now; GiveBack
 * removes one matching time. KeyOf maps IPv4-mapped IPv6 to plain IPv4 and other IPv6 to its first
 * 64 bits plus "/64"; text that is not IPv6 is used as it is. Prune, run under the lock, clears
 * expired times and empty entries.
 */
#include "serve/rate_limit.h"

#include <arpa/inet.h>

#include <cstring>

namespace qbx::serve {

std::string RateLimit::KeyOf(std::string_view address) {
  in6_addr v6{};
  const std::string text(address);
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
  // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    char v4[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &v6.s6_addr[12], v4, sizeof v4)) return v4;
  }
  // Zeroing the low 8 bytes keeps the /64 network, e.g. 2001:db8:1:2:aa:bb:cc:dd becomes
  // "2001:db8:1:2::/64".
  std::memset(&v6.s6_addr[8], 0, 8);
  char net[INET6_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET6, &v6, net, sizeof net)) return text;
  return std::string(net) + "/64";
}

void RateLimit::Prune(Clock::time_point now) {
  for (auto it = taken_.begin(); it != taken_.end();) {
    auto& times = it->second;
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
    it = times.empty() ? taken_.erase(it) : std::next(it);
  }
  last_prune_ = now;
}

bool RateLimit::Take(std::string_view address, Clock::time_point now) {
  if (per_window_ == 0) return true;  // no limit
  const std::string key = KeyOf(address);
  std::lock_guard lock(mutex_);
  // Addresses whose times all left the window go now and then (and
  // whenever the table is full), so it holds only the window's.
  if (taken_.size() >= max_addresses_ || now - last_prune_ >= window_) Prune(now);
  auto it = taken_.find(key);
  if (it == taken_.end()) {
    if (taken_.size() >= max_addresses_) return false;
    it = taken_.emplace(key, std::deque<Clock::time_point>()).first;
  }
  auto& times = it->second;
  while (!times.empty() && now - times.front() >= window_) times.pop_front();
  // With per_window_ 10, an eleventh time within one window is refused and not recorded.
  if (times.size() >= per_window_) return false;
  times.push_back(now);
  return true;
}

void RateLimit::GiveBack(std::string_view address, Clock::time_point when) {
  if (per_window_ == 0) return;
  const std::string key = KeyOf(address);
  std::lock_guard lock(mutex_);
  const auto it = taken_.find(key);
  if (it == taken_.end()) return;
  auto& times = it->second;
  for (auto t = times.begin(); t != times.end(); ++t) {
    if (*t == when) {
      times.erase(t);
      break;
    }
  }
  if (times.empty()) taken_.erase(it);
}

}  // namespace qbx::serve
