#include "display/palette.h"

#include "platform/pc.h"

namespace qbx {

PaletteEntry SavedPalette[256];

void GetRGB(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  PortOut(0x3C7, index);
  red = PortIn(0x3C9);
  green = PortIn(0x3C9);
  blue = PortIn(0x3C9);
}

void SetRGB(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  PortOut(0x3C8, index);
  PortOut(0x3C9, red);
  PortOut(0x3C9, green);
  PortOut(0x3C9, blue);
}

void WaitRetrace() { WaitVerticalRetrace(); }

void BlackOut() {
  // TODO(shell): the intro's black-out.
}

void FadeIn() {
  // TODO(shell): the 22-step fade.
}

}  // namespace qbx
