#include "display/palette.h"

#include <algorithm>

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
  // Entry 0 stays: black cells show through it, so they never flicker.
  for (int i = 1; i <= 255; ++i) SetRGB(static_cast<uint8_t>(i), 0, 0, 0);
}

void FadeIn() {
  // 22 steps so that even a component of 63 gets there with one to spare.
  // Each step reads the DAC back instead of counting, so the fade also
  // behaves when it starts from a palette that is not black.
  for (int step = 1; step <= 22; ++step) {
    for (int j = 1; j <= 255; ++j) {
      // Four waits a step spread the writes over four frames.
      if (j % 60 == 0) WaitRetrace();
      const auto index = static_cast<uint8_t>(j);
      uint8_t red, green, blue;
      GetRGB(index, red, green, blue);
      const PaletteEntry& saved = SavedPalette[j];
      red = std::min<int>(red + 3, saved.red);
      green = std::min<int>(green + 3, saved.green);
      blue = std::min<int>(blue + 3, saved.blue);
      SetRGB(index, red, green, blue);
    }
  }
}

}  // namespace qbx
