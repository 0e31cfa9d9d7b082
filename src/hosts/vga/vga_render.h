// The VGA text mode drawn in pixels: 80 x 25 cells of 9 x 16, 720 x 400.
//
// Hardware reference, as far as this draws it:
//   cells         each 9 pixels wide: the font's 8 columns and a ninth.
//                 The ninth is the background, except for C0h-DFh (the
//                 line and block graphics that reach the right edge),
//                 where the card repeats the eighth column so lines join.
//   colours       foreground attribute bits 0-3, background bits 4-6 (bit
//                 7 is blink, shown here as in the terminal: ignored);
//                 each goes through the palette registers to the DAC.
//   cursor        drawn in the cell's foreground colour on the scan lines
//                 the CRTC holds, visible 16 frames and hidden 16. INT 10h
//                 AH=01h takes CGA-style lines (0607h, 8 lines a cell) and
//                 the BIOS scales them to the 16-line cell.
#pragma once

#include <cstdint>
#include <optional>

#include "hosts/vga/vga_font.h"
#include "platform/frame.h"
#include "platform/pc.h"

namespace qbx::vga {

inline constexpr int kCellWidth = 9;
inline constexpr int kScreenWidth = kScreenColumns * kCellWidth;   // 720
inline constexpr int kScreenHeight = kScreenRows * kGlyphHeight;  // 400
inline constexpr int kCursorBlinkFrames = 16;                      // on 16, off 16

// The nine pixels of one scan line of character `ch`, bit 8 leftmost.
constexpr uint16_t NinePixels(const VgaFont& font, uint8_t ch, int line) {
  const uint8_t eight = font.rows[ch][static_cast<size_t>(line)];
  const bool repeat = ch >= 0xC0 && ch <= 0xDF && (eight & 1);
  return static_cast<uint16_t>(eight << 1 | (repeat ? 1 : 0));
}

// The cursor's first and last scan line in the 16-line cell for the shape
// word given to INT 10h AH=01h, as the VGA BIOS sets the CRTC; nothing for
// a hidden cursor (CH bit 5, FFFFh) or one the card would not show.
struct CursorLines {
  int first;
  int last;
  friend bool operator==(const CursorLines&, const CursorLines&) = default;
};
std::optional<CursorLines> CursorScanLines(uint16_t shape);

// Draws `frame` into `pixels`, kScreenWidth x kScreenHeight, one 32-bit
// 0xFFRRGGBB value a pixel, `pitch` pixels from one row to the next. The
// cursor is drawn when the frame shows it and `cursor_phase` is the
// visible half of its blink.
void RenderScreen(const Frame& frame, bool cursor_phase, const VgaFont& font, uint32_t* pixels, int pitch);

// Where the picture goes in an output of `width` x `height` pixels (a
// window, a full screen, a page), centred, the rest black. With
// `square_pixels` it keeps the card's 720 x 400 shape at the largest whole
// scale that fits, every pixel k x k; otherwise it takes the 4:3 shape of
// a VGA monitor (its 400 lines filled the height of 480 lines of 640 x
// 480) as large as fits. `scale` is the whole factor the screen is
// enlarged by, pixel by pixel, before a smooth stretch to `width` x
// `height` (none when they are 720 x 400 times `scale`): the text stays as
// sharp as the stretch allows. An output smaller than 720 x 400 gets the
// shape at the size that fits.
struct PictureRect {
  int x = 0, y = 0;
  int width = kScreenWidth, height = kScreenHeight;
  int scale = 1;
  bool Stretched() const { return width != kScreenWidth * scale || height != kScreenHeight * scale; }
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect FitPicture(int width, int height, bool square_pixels);

// The cursor's blink phase in frame number `frame` (70 a second).
constexpr bool CursorPhase(uint64_t frame) { return (frame / kCursorBlinkFrames) % 2 == 0; }

}  // namespace qbx::vga
