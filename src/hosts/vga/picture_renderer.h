// The VGA picture at the size it is shown, kept up to date frame by frame:
// only what changed since the last frame is drawn again.
//
// Two stages, both kept between frames:
//   the card     720 x 400 pixels as RenderScreen draws them. A cell is
//                drawn again only when its character, its colours (through
//                the palette) or the cursor on it changed. Its lines are
//                reached through a table, so that rows that moved
//                (the info screen's scroll) change places in the table
//                without a pixel copied; each line keeps where its ink is
//                (what differs from its first pixel), so that a line
//                moved onto one of the same background changes only there.
//                A glyph's scan line becomes pixels through a table of
//                masks, one per nine-pixel pattern.
//   the output   `width` x `height` pixels: the card enlarged `scale`
//                times pixel by pixel, then smoothed (two taps, linear) to
//                the size where that is not a whole multiple. Each output
//                line and column comes from at most two card lines and
//                columns at a fixed weight, from tables made when the size
//                is set; only output lines whose card lines changed are
//                written, and only across the columns that changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_render.h"
#include "platform/frame.h"

namespace qbx::vga {

// Where red, green and blue sit in a 32-bit output pixel, and the bits set
// in every pixel (alpha).
struct PixelLayout {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  uint32_t opaque = 0xFF000000u;
};
// 0xAARRGGBB words (SDL's ARGB8888 and RGB888).
inline constexpr PixelLayout kArgbWords{};
// The bytes R, G, B, A in memory on a little-endian machine (a canvas's
// ImageData, WebAssembly).
inline constexpr PixelLayout kRgbaBytes{0, 8, 16, 0xFF000000u};

// A rectangle of output pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class PictureRenderer {
 public:
  explicit PictureRenderer(const VgaFont& font, PixelLayout layout = kArgbWords);

  // The output's size and the whole scale before smoothing (a
  // PictureRect's width, height and scale). A new size is drawn whole.
  void SetOutput(int width, int height, int scale);
  int width() const { return width_; }
  int height() const { return height_; }
  // The next Draw draws everything (the output's pixels were lost).
  void Invalidate() { whole_ = true; }

  // Brings `pixels` (the output, `pitch` pixels from one row to the next,
  // as the last Draw left it) to `frame` with the cursor in blink phase
  // `cursor_phase`. Returns the rectangles written, top to bottom; none
  // when nothing changed.
  const std::vector<PixelRect>& Draw(const Frame& frame, bool cursor_phase, uint32_t* pixels, int pitch);

 private:
  // One output line or column: the card line or column it comes from
  // (`from`), the next one (`next`) and how much of it, in 256ths.
  struct Tap {
    uint16_t from = 0, next = 0;
    uint16_t weight = 0;
  };
  struct CursorDrawn {
    int row = -1, column = -1;
    int first = 0, last = -1;
    friend bool operator==(const CursorDrawn&, const CursorDrawn&) = default;
  };
  static std::vector<Tap> MakeTaps(int card_size, int scale, int out_size);
  void UpdateCard(const Frame& frame, bool cursor_phase);
  void DrawCell(int row, int column);
  // Row r shows what row from[r] showed (none: -1).
  void MoveRows(const int (&from)[kScreenRows]);
  void MarkLines(int first_line, int count, int x0, int x1);
  uint32_t* Line(int y) { return card_.data() + static_cast<ptrdiff_t>(line_at_[static_cast<size_t>(y)]) * kScreenWidth; }
  // Where a stored line's ink is: its first pixel's colour, and the span
  // of pixels of other colours ([x0, x1), empty when x0 >= x1).
  struct Ink {
    uint32_t background = 0;
    int16_t x0 = 0, x1 = 0;
  };
  void FindInk(int stored);
  void DrawOutput(uint32_t* pixels, int pitch);
  const uint32_t* CardLine(const Tap& t, int x0, int x1);

  PixelLayout layout_;
  // glyphs_[ch][line]: the nine pixels of the scan line, bit 8 leftmost.
  std::array<std::array<uint16_t, kGlyphHeight>, 256> glyphs_{};

  // What the card shows: line y is stored line line_at_[y] of card_.
  std::vector<uint32_t> card_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  std::array<int16_t, kScreenHeight> line_at_{};
  std::array<Ink, kScreenHeight> ink_{};  // by stored line
  std::array<bool, kScreenHeight> ink_stale_{};  // by stored line
  TextCell cells_[kScreenRows][kScreenColumns]{};
  uint32_t colors_[16]{};
  CursorDrawn cursor_;
  // Per card line, the span of columns changed since the last output
  // ([x0, x1), empty when x0 >= x1).
  std::array<int16_t, kScreenHeight> changed_x0_{}, changed_x1_{};
  bool any_changed_ = false;

  // The output.
  int width_ = kScreenWidth, height_ = kScreenHeight, scale_ = 1;
  std::vector<Tap> rows_, columns_;
  // Per card column c, the output columns a change in a span of columns
  // reaches: a span [c0, c1) reaches [column_lo_[c0], column_hi_[c1 - 1]).
  std::vector<int> column_lo_, column_hi_;
  bool whole_ = true;
  bool card_drawn_ = false;
  std::vector<uint32_t> line_;  // a card line blended, before the columns
  std::vector<PixelRect> written_;
};

}  // namespace qbx::vga
