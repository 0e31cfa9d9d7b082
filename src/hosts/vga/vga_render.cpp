#include "hosts/vga/vga_render.h"

#include <algorithm>

namespace qbx::vga {

std::optional<CursorLines> CursorScanLines(uint16_t shape) {
  int first = shape >> 8;
  int last = shape & 0xFF;
  if ((first & 0x60) == 0x20) return std::nullopt;  // the "no cursor" bit
  constexpr int kBottom = kGlyphHeight - 1;
  // The VGA BIOS's cursor emulation: values meant for the CGA's 8-line
  // cell are moved to the same place in the 16-line one. An underline
  // (start just above the end, near the bottom) stays an underline two
  // lines above the bottom; a taller cursor grows to the bottom.
  if (!((first & 0xE0) || (last & 0xE0))) {
    if (last < first) {
      if (last != 0) {
        first = last;
        last = kBottom;
      }
    } else if ((first | last) >= kBottom || last != kBottom - 1 || first != kBottom) {
      if (last > 3) {
        if (first + 2 < last) {
          if (first > 2) first = (kBottom + 1) / 2;
          last = kBottom;
        } else {
          first = first - last + kBottom - 1;
          last = kBottom - 1;
        }
      }
    }
  }
  first &= 0x1F;
  last &= 0x1F;
  if (first > last || first > kBottom) return std::nullopt;  // the card draws nothing
  return CursorLines{first, last > kBottom ? kBottom : last};
}

void RenderScreen(const Frame& frame, bool cursor_phase, const VgaFont& font, uint32_t* pixels, int pitch) {
  auto argb = [](const Rgb& c) { return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; };
  std::optional<CursorLines> cursor;
  if (frame.cursor_visible && cursor_phase) cursor = CursorScanLines(frame.cursor_shape);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const TextCell cell = frame.cells[r][c];
      const uint32_t fg = argb(frame.colors[cell.attr & 15]);
      const uint32_t bg = argb(frame.colors[(cell.attr >> 4) & 7]);
      const bool cursor_here = cursor && frame.cursor_row == r + 1 && frame.cursor_column == c + 1;
      uint32_t* cell_pixels = pixels + static_cast<ptrdiff_t>(r) * kGlyphHeight * pitch + c * kCellWidth;
      for (int line = 0; line < kGlyphHeight; ++line) {
        uint16_t bits = NinePixels(font, cell.ch, line);
        if (cursor_here && line >= cursor->first && line <= cursor->last) bits = 0x1FF;
        uint32_t* p = cell_pixels + static_cast<ptrdiff_t>(line) * pitch;
        for (int x = 0; x < kCellWidth; ++x) p[x] = (bits & (0x100 >> x)) ? fg : bg;
      }
    }
  }
}

PictureRect FitPicture(int width, int height, bool square_pixels) {
  width = std::max(width, 4);
  height = std::max(height, 3);
  PictureRect r;
  if (square_pixels && width >= kScreenWidth && height >= kScreenHeight) {
    r.scale = std::min(width / kScreenWidth, height / kScreenHeight);
    r.width = kScreenWidth * r.scale;
    r.height = kScreenHeight * r.scale;
  } else {
    // The largest rectangle of the shape, 4:3 or 9:5, in whole pixels.
    const int across = square_pixels ? 9 : 4, down = square_pixels ? 5 : 3;
    const int units = std::min(width / across, height / down);
    r.width = std::max(1, units) * across;
    r.height = std::max(1, units) * down;
    // Enlarged by whole pixels to at least the width, then smoothed to
    // the size: narrowing a little keeps the text sharper than widening
    // by a fraction would.
    r.scale = std::max(1, (r.width + kScreenWidth - 1) / kScreenWidth);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

}  // namespace qbx::vga
