// The keyboard state handler: a routine of our own behind vector 09h that
// keeps one held/up flag per scan code, for the info viewer.
#include "platform/pc.h"

namespace qbx {

volatile uint8_t KeyDown[128];

namespace {
InterruptRoutine SavedKeyboardVector = nullptr;
}  // namespace

void KeyboardInterrupt() {
  // Every byte is taken as a scan code; prefixes are not recognised, so
  // E0h clears entry 60h and E1h entry 61h, as on the real machine.
  const uint8_t code = PortIn(0x60);
  KeyDown[code & 0x7F] = (code & 0x80) ? 0 : 1;
  // Acknowledge the keyboard with a pulse on bit 7 of port 61h, then a
  // non-specific end of interrupt.
  const uint8_t control = PortIn(0x61);
  PortOut(0x61, static_cast<uint8_t>(control | 0x80));
  PortOut(0x61, control);
  PortOut(0x20, 0x20);
}

void InstallKeyboardHandler() {
  for (auto& k : KeyDown) k = 0;
  SavedKeyboardVector = GetIntVec(0x09);
  SetIntVec(0x09, &KeyboardInterrupt);
}

void RemoveKeyboardHandler() {
  SetIntVec(0x09, SavedKeyboardVector);
  BiosFlushKeyboardBuffer();
}

bool KeyboardHandlerInstalled() { return GetIntVec(0x09) == &KeyboardInterrupt; }

}  // namespace qbx
