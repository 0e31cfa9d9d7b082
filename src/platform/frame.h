// The presented frame: what the emulated PC's screen shows right now, in the
// form every host draws from (cells, cursor, the 16 attribute colours as
// 24-bit RGB resolved through the palette registers and the DAC).
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace qbx {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Frame {
  TextCell cells[kScreenRows][kScreenColumns]{};
  Rgb colors[16];  // attribute colour -> palette register -> DAC -> RGB
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = false;
  uint16_t cursor_shape = 0;  // the CX of INT 10h AH=01h: start and end line

  // The DAC entries the colours were resolved from (through the palette
  // registers); CaptureFrame converts again only when one of them changed.
  DacEntry dac[16] = {};
  bool captured = false;
};

// 6-bit DAC value to 8 bits, so that 63 becomes 255.
constexpr uint8_t Dac6To8(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
constexpr Rgb DacToRgb(const DacEntry& e) { return {Dac6To8(e.red), Dac6To8(e.green), Dac6To8(e.blue)}; }

// The 16 standard colours of mode 3, attribute colour 0 to 15, as the BIOS
// sets the palette registers and the DAC: levels 0, 170 and 85 more for the
// bright ones, brown's green at 85. What the screen shows until a program
// changes the DAC, and what a BBS client or a terminal's ANSI colours
// stand for. (The tests read this table from here too.)
inline constexpr Rgb kStandardColors[16] = {
    {0, 0, 0},    {0, 0, 170},   {0, 170, 0},   {0, 170, 170},  {170, 0, 0},   {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Brings `frame` up to the emulated PC's screen right now. Returns whether
// anything a host shows (a cell, a colour, the cursor) differs from what
// the frame held, so a host can skip drawing an unchanged frame.
bool CaptureFrame(Frame& frame);

}  // namespace qbx
