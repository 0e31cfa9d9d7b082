#include "hosts/vga/vga_host.h"

#include <algorithm>

namespace qbx::vga {

void VgaHost::Wait(uint64_t deadline) {
  Present();
  // Even a wait that is already over looks at the input once: that is how
  // a KeyWaiting poll sees a key typed just now.
  for (;;) {
    const bool delivered = TakeEvents(true);
    const uint64_t now = NowMicros();
    if (delivered || now >= deadline) return;
    uint64_t wake = deadline;
    if (auto blink = screen_.NextBlink(now)) wake = std::min(wake, *blink);
    // Rounded up: waking early would only wait again.
    if (wake == kForever) Sleep(-1);
    else if (wake > now) Sleep(static_cast<int>(std::min<uint64_t>((wake - now + 999) / 1000, 1'000'000)));
    Present();  // the blink phase may have turned
  }
}

}  // namespace qbx::vga
