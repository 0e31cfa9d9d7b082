// A host that shows the VGA text screen itself and gets real key-down and
// key-up events: the window, the page. Their one wait: present the
// screen, take the events waiting, and sleep until the deadline, an event
// or the cursor's next blink. Keys go to the PC bare; its typematic
// repeats them.
#pragma once

#include <cstdint>

#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_screen.h"
#include "platform/host.h"

namespace qbx::vga {

class VgaHost : public Host {
 public:
  void Wait(uint64_t deadline) override;
  // Typed keys go; releases are still seen, so no key stays down.
  void DiscardPendingInput() override { TakeEvents(false); }
  bool InputRepeats() const override { return false; }

 protected:
  // Shows the screen if anything the card shows has changed.
  virtual void Present() = 0;
  // Handles the events waiting, keys to the PC only with `deliver_keys`;
  // whether a key reached it.
  virtual bool TakeEvents(bool deliver_keys) = 0;
  // Sleeps until an event comes, or `ms` milliseconds pass (-1: no limit).
  virtual void Sleep(int ms) = 0;

  VgaFont font_;
  VgaScreen screen_;
};

}  // namespace qbx::vga
