// The DAC palette through its ports, the vertical retrace, and the intro's
// black-out and fade.
#pragma once

#include <cstdint>

namespace qbx {

struct PaletteEntry {
  uint8_t red, green, blue;
};
// The palette as the program found it, filled once at start-up.
extern PaletteEntry SavedPalette[256];

void GetRGB(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void SetRGB(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void WaitRetrace();
void BlackOut();
void FadeIn();

}  // namespace qbx
