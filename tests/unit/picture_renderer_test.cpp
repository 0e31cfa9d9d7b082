// The picture drawn frame by frame, only what changed: after every kind
// of change (the cursor's blink, a typed character, a scroll either way
// and by several rows, a fade, a new size) it is pixel for pixel the
// picture drawn whole, and nothing outside the rectangles it reports was
// written.
#include "hosts/vga/picture_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/vga/vga_render.h"

namespace qbx::vga {
namespace {

// Every glyph different, with pixels in the eighth column (which the
// ninth repeats for C0h-DFh) and on the top and bottom lines.
VgaFont MixedFont() {
  VgaFont f;
  for (int ch = 0; ch < 256; ++ch)
    for (int line = 0; line < kGlyphHeight; ++line)
      f.rows[static_cast<size_t>(ch)][static_cast<size_t>(line)] =
          static_cast<uint8_t>((ch * 37 + line * 11) ^ (ch >> 2) ^ (line * line));
  f.rows[' '].fill(0);
  return f;
}

uint32_t Random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Some blank rows (as between paragraphs), some text, every attribute.
Frame StartFrame() {
  Frame f;
  uint32_t seed = 7;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) {
      const bool blank = r % 4 == 3 || c > 60 + r % 7;
      f.cells[r][c] = {static_cast<uint8_t>(blank ? ' ' : Random(seed) & 0xFF),
                       static_cast<uint8_t>(blank ? 0x07 : Random(seed) & 0xFF)};
    }
  for (int i = 0; i < 16; ++i)
    f.colors[i] = {static_cast<uint8_t>(i * 16 + 3), static_cast<uint8_t>(255 - i * 13), static_cast<uint8_t>(i * 7)};
  f.cursor_visible = true;
  f.cursor_shape = 0x0607;
  f.cursor_column = 20;
  f.cursor_row = 13;
  return f;
}

struct Step {
  std::string name;
  std::function<void(Frame&, bool& phase)> change;
};

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {"nothing changed", [](Frame&, bool&) {}},
      {"the cursor's blink, dark half", [](Frame&, bool& phase) { phase = false; }},
      {"the cursor's blink, lit half", [](Frame&, bool& phase) { phase = true; }},
      {"a typed character",
       [](Frame& f, bool&) {
         f.cells[12][19] = {'x', 0x1E};
         f.cursor_column = 21;
       }},
      {"the info window scrolled up",
       [](Frame& f, bool&) {
         for (int r = 1; r < kScreenRows - 1; ++r)
           for (int c = 0; c < kScreenColumns; ++c) f.cells[r][c] = f.cells[r + 1][c];
         for (int c = 0; c < kScreenColumns; ++c) f.cells[kScreenRows - 1][c] = {static_cast<uint8_t>('A' + c % 26), 0x4F};
       }},
      {"scrolled down",
       [](Frame& f, bool&) {
         for (int r = kScreenRows - 1; r > 1; --r)
           for (int c = 0; c < kScreenColumns; ++c) f.cells[r][c] = f.cells[r - 1][c];
         for (int c = 0; c < kScreenColumns; ++c) f.cells[1][c] = {0xC4, 0x09};
       }},
      {"three rows at once (frames the window did not show)",
       [](Frame& f, bool&) {
         for (int r = 1; r < kScreenRows - 3; ++r)
           for (int c = 0; c < kScreenColumns; ++c) f.cells[r][c] = f.cells[r + 3][c];
         for (int r = kScreenRows - 3; r < kScreenRows; ++r)
           for (int c = 0; c < kScreenColumns; ++c) f.cells[r][c] = {static_cast<uint8_t>('a' + r), 0x1A};
       }},
      {"a step of a fade",
       [](Frame& f, bool&) {
         for (Rgb& c : f.colors) c = {static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 3), c.b};
       }},
      {"one colour", [](Frame& f, bool&) { f.colors[3] = {1, 2, 3}; }},
      {"the cursor moved and hidden",
       [](Frame& f, bool&) {
         f.cursor_row = 25;
         f.cursor_column = 80;
         f.cursor_shape = 0x2000;
       }},
      {"a new page",
       [](Frame& f, bool&) {
         uint32_t seed = 99;
         for (auto& row : f.cells)
           for (TextCell& cell : row)
             if (Random(seed) % 3 == 0) cell = {static_cast<uint8_t>(Random(seed)), static_cast<uint8_t>(Random(seed))};
         f.cursor_shape = 0x0607;
       }},
  };
  return steps;
}

struct Size {
  int width, height, scale;
};

// Output at `size`, with a pitch wider than a line.
struct Output {
  Size size;
  int pitch;
  std::vector<uint32_t> pixels;
  explicit Output(Size s) : size(s), pitch(s.width + 5), pixels(static_cast<size_t>(pitch) * s.height, 0x12345678u) {}
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
};

Output DrawnWhole(const VgaFont& font, Size size, const Frame& frame, bool phase) {
  PictureRenderer whole(font);
  whole.SetOutput(size.width, size.height, size.scale);
  Output out(size);
  whole.Draw(frame, phase, out.pixels.data(), out.pitch);
  return out;
}

// Compares `got` with the picture drawn whole; every pixel that changed
// from `before` must lie in one of `rects`. Returns the area written.
long CheckStep(const std::string& what, const VgaFont& font, const Frame& frame, bool phase, const Output& before,
               const Output& got, const std::vector<PixelRect>& rects) {
  const Output want = DrawnWhole(font, got.size, frame, phase);
  long differing = 0, outside = 0, area = 0;
  for (const PixelRect& r : rects) area += long{r.width} * r.height;
  for (int y = 0; y < got.size.height; ++y)
    for (int x = 0; x < got.size.width; ++x) {
      if (got.at(x, y) != want.at(x, y)) ++differing;
      if (got.at(x, y) != before.at(x, y)) {
        bool inside = false;
        for (const PixelRect& r : rects) inside |= x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        if (!inside) ++outside;
      }
    }
  EXPECT_EQ(differing, 0) << what << ": pixels unlike the picture drawn whole";
  EXPECT_EQ(outside, 0) << what << ": pixels changed outside the rectangles reported";
  return area;
}

TEST(PictureRenderer, DrawingWhatChangedGivesThePictureDrawnWhole) {
  const VgaFont font = MixedFont();
  // The card's own size, the window's 4:3 at 1x and 2x, a 4:3 narrower
  // than 2x (smoothed across too), square pixels at 2x and 3x, and smaller
  // than the card.
  const Size sizes[] = {{720, 400, 1},  {720, 540, 1},   {1440, 1080, 2}, {1200, 900, 2},
                        {1440, 800, 2}, {2160, 1200, 3}, {495, 275, 1}};
  PictureRenderer renderer(font);
  Frame frame = StartFrame();
  bool phase = true;
  for (const Size& size : sizes) {
    const std::string at = std::to_string(size.width) + " x " + std::to_string(size.height) + ": ";
    // A new size (the first one included) is drawn whole, over what the
    // output held.
    renderer.SetOutput(size.width, size.height, size.scale);
    Output out(size);
    Output before = out;
    const auto& first = renderer.Draw(frame, phase, out.pixels.data(), out.pitch);
    ASSERT_EQ(first, (std::vector<PixelRect>{{0, 0, size.width, size.height}})) << at;
    CheckStep(at + "the new size", font, frame, phase, before, out, first);
    for (const Step& step : Steps()) {
      step.change(frame, phase);
      before = out;
      const std::vector<PixelRect> rects = renderer.Draw(frame, phase, out.pixels.data(), out.pitch);
      const long area = CheckStep(at + step.name, font, frame, phase, before, out, rects);
      if (step.name == "nothing changed") {
        EXPECT_EQ(area, 0) << at;
      }
      if (step.name.starts_with("the cursor's blink")) {
        // The cursor's cell, and the lines and columns blended with it.
        const long cell = long{(9 * size.width + 719) / 720 + 2} * ((16 * size.height + 399) / 400 + 2);
        EXPECT_LE(area, cell) << at << step.name;
        EXPECT_GT(area, 0) << at << step.name;
      }
    }
  }
}

// At the card's size the picture is RenderScreen's, pixel for pixel, in
// either byte order.
TEST(PictureRenderer, AtTheCardsSizeItIsRenderScreen) {
  const VgaFont font = MixedFont();
  Frame frame = StartFrame();
  std::vector<uint32_t> want(kScreenWidth * kScreenHeight);
  for (bool phase : {true, false}) {
    RenderScreen(frame, phase, font, want.data(), kScreenWidth);
    PictureRenderer argb(font);
    std::vector<uint32_t> got(want.size());
    argb.Draw(frame, phase, got.data(), kScreenWidth);
    EXPECT_EQ(got, want);
    PictureRenderer rgba(font, kRgbaBytes);
    rgba.Draw(frame, phase, got.data(), kScreenWidth);
    for (size_t i = 0; i < got.size(); ++i) {
      const uint32_t p = want[i];
      const uint32_t swapped = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
      if (got[i] != swapped) {
        ADD_FAILURE() << "RGBA byte order differs at pixel " << i;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace qbx::vga
