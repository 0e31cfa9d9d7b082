// The VGA text renderer: the ninth column, the cursor's scan lines and its
// blink, colours through the palette, and reading console fonts.
#include "hosts/vga/vga_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "hosts/vga/vga_font.h"
#include "platform/cp437.h"

namespace qbx::vga {
namespace {

// A font whose every glyph has its rightmost pixel (bit 0) set on every
// line, and nothing else.
VgaFont RightEdgeFont() {
  VgaFont f;
  for (auto& glyph : f.rows) glyph.fill(0x01);
  return f;
}

TEST(NinthColumn, RepeatsTheEighthOnlyForC0ToDF) {
  const VgaFont f = RightEdgeFont();
  for (int ch = 0; ch < 256; ++ch) {
    const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
    EXPECT_EQ(NinePixels(f, static_cast<uint8_t>(ch), 5), line_graphics ? 0x003 : 0x002) << std::hex << ch;
  }
  VgaFont blank;  // an eighth column that is off stays off in the ninth
  EXPECT_EQ(NinePixels(blank, 0xC4, 5), 0);
  blank.rows[0xB3][0] = 0x18;  // a vertical line in the middle: the ninth stays blank
  EXPECT_EQ(NinePixels(blank, 0xB3, 0), 0x030);
}

TEST(CursorScanLines, TheBiosPutsCgaShapesIntoTheSixteenLineCell) {
  struct Case {
    uint16_t shape;
    std::optional<CursorLines> lines;
  };
  const Case cases[] = {
      {0x0607, CursorLines{13, 14}},  // the underline
      {0x0007, CursorLines{0, 15}},   // a full block
      {0x0407, CursorLines{8, 15}},   // the lower half
      {0x0D0E, CursorLines{13, 14}},  // already in 16-line terms
      {0x000F, CursorLines{0, 15}},
      {0xFFFF, std::nullopt},  // hidden
      {0x2000, std::nullopt},  // the "no cursor" bit
      {0x2607, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorScanLines(c.shape), c.lines) << std::hex << c.shape;
}

TEST(RenderScreen, CellsColoursCursorAndBlink) {
  VgaFont font;
  font.rows['A'].fill(0xF0);  // left half lit
  font.rows[0xDB].fill(0xFF);  // full block, C0h-DFh: nine columns lit
  Frame frame;
  for (auto& row : frame.cells)
    for (auto& cell : row) cell = {' ', 0x07};
  for (int c = 0; c < 16; ++c) frame.colors[c] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c * 2), 0};
  frame.cells[0][0] = {'A', 0x1E};   // yellow on blue
  frame.cells[0][1] = {0xDB, 0x9C};  // blink bit set: background stays colour 1
  frame.cursor_column = 3;
  frame.cursor_row = 1;
  frame.cursor_visible = true;
  frame.cursor_shape = 0x0607;

  std::vector<uint32_t> px(kScreenWidth * kScreenHeight);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)]; };
  auto argb = [&](int c) { return 0xFF000000u | uint32_t{frame.colors[c].r} << 16 | uint32_t{frame.colors[c].g} << 8; };

  RenderScreen(frame, true, font, px.data(), kScreenWidth);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(at(x, 3), argb(x < 4 ? 14 : 1)) << x;
  for (int x = 9; x < 18; ++x) EXPECT_EQ(at(x, 3), argb(12)) << x;  // the ninth column joins the next cell
  EXPECT_EQ(at(18 + 4, 12), argb(0));  // above the underline
  EXPECT_EQ(at(18 + 4, 13), argb(7));  // lines 13 and 14 in the cell's foreground
  EXPECT_EQ(at(18 + 8, 14), argb(7));
  EXPECT_EQ(at(18 + 4, 15), argb(0));  // below it

  RenderScreen(frame, false, font, px.data(), kScreenWidth);  // the dark half of the blink
  EXPECT_EQ(at(18 + 4, 13), argb(0));
  frame.cursor_shape = 0xFFFF;
  RenderScreen(frame, true, font, px.data(), kScreenWidth);
  EXPECT_EQ(at(18 + 4, 13), argb(0));
}

// The picture in an output of any size: as large as fits in its shape,
// centred; square pixels at whole multiples where one fits.
TEST(FitPicture, AsLargeAsFitsInItsShapeCentred) {
  struct Case {
    int width, height;
    bool square;
    PictureRect want;
  };
  const Case cases[] = {
      {720, 540, false, {0, 0, 720, 540, 1}},
      {1376, 1032, false, {0, 0, 1376, 1032, 2}},
      {1920, 1080, false, {240, 0, 1440, 1080, 2}},
      {1600, 900, false, {200, 0, 1200, 900, 2}},
      {1024, 1000, false, {0, 116, 1024, 768, 2}},
      {1920, 1080, true, {240, 140, 1440, 800, 2}},
      {1000, 700, true, {140, 150, 720, 400, 1}},
      {500, 500, true, {2, 112, 495, 275, 1}},  // smaller than the screen: its shape, smoothed
  };
  for (const Case& c : cases) {
    const PictureRect got = FitPicture(c.width, c.height, c.square);
    EXPECT_EQ(got, c.want) << c.width << " x " << c.height << (c.square ? " square: " : " 4:3: ") << got.x << ","
                           << got.y << " " << got.width << " x " << got.height << " scale " << got.scale;
  }
  EXPECT_FALSE(FitPicture(1440, 800, true).Stretched());
  EXPECT_TRUE(FitPicture(1440, 1080, false).Stretched());
}

TEST(CursorPhase, SixteenFramesOnSixteenOff) {
  EXPECT_TRUE(CursorPhase(0));
  EXPECT_TRUE(CursorPhase(15));
  EXPECT_FALSE(CursorPhase(16));
  EXPECT_FALSE(CursorPhase(31));
  EXPECT_TRUE(CursorPhase(32));
}

// A PSF 1 font of 256 glyphs: glyph g has every line g, and a Unicode
// table naming each glyph by the code page 437 character of byte g - 1
// (so every lookup must go through the table).
std::string Psf1(bool complete) {
  std::string b = {'\x36', '\x04', '\x02', '\x10'};
  for (int g = 0; g < 256; ++g) b.append(16, static_cast<char>(g));
  for (int g = 0; g < 256; ++g) {
    const auto byte = static_cast<uint8_t>((g + 255) % 256);
    const char32_t u = Cp437ToUnicode(byte);
    if (complete || byte != 0xDF) {
      b.push_back(static_cast<char>(u & 0xFF));
      b.push_back(static_cast<char>(u >> 8));
    }
    b += "\xFF\xFF";
  }
  return b;
}

TEST(ParsePsf, EveryCodePage437ByteThroughTheUnicodeTable) {
  std::string error;
  const auto font = ParsePsf(Psf1(true), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->rows[0x41][0], 0x42);  // 'A' lives in glyph 42h
  EXPECT_EQ(font->rows[0x01][7], 0x02);  // the smiley
  EXPECT_EQ(font->rows[0xDB][15], 0xDC);
  EXPECT_EQ(font->rows[0x00], font->rows[0x20]);  // 00h shows the space's glyph
}

TEST(ParsePsf, FontsThatCannotServeSayWhy) {
  std::string error;
  EXPECT_FALSE(ParsePsf(Psf1(false), error));
  EXPECT_NE(error.find("DFh"), std::string::npos) << error;
  EXPECT_FALSE(ParsePsf("not a font at all", error));
  EXPECT_NE(error.find("not a PSF"), std::string::npos);
  std::string eight_high = Psf1(true);
  eight_high[3] = 8;
  EXPECT_FALSE(ParsePsf(eight_high, error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;
  EXPECT_FALSE(ParsePsf(Psf1(true).substr(0, 1000), error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_FALSE(LoadFont("/nonexistent/font.psf.gz", error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(LoadFont, TheDefaultFontHasEveryCharacter) {
  if (!std::filesystem::exists(kDefaultFontPath)) GTEST_SKIP() << "console-data is not installed";
  std::string error;
  const auto font = LoadFont(std::string(kDefaultFontPath), error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->rows[0xDB], (std::array<uint8_t, 16>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(font->rows[0x20], (std::array<uint8_t, 16>{}));
}

// What cannot be read as a font is refused at once, with the file's name
// and the reason in words: a gzip whose data is damaged, a FIFO that no one
// writes to (opening it must not wait for a writer), a directory, a device.
TEST(LoadFont, WhatCannotBeReadIsRefusedAtOnceWithItsReason) {
  char dir_template[] = "/tmp/qbx-font.XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  // A gzip header, then a deflate block of the reserved type 3.
  const std::string damaged("\x1f\x8b\x08\0\0\0\0\0\0\x03\x07\0\0\0\0\0\0\0\0\0", 20);
  std::FILE* f = std::fopen((dir / "damaged.psf.gz").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(damaged.data(), 1, damaged.size(), f);
  std::fclose(f);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {(dir / "damaged.psf.gz").string(), "invalid block type"},
      {(dir / "fifo").string(), "not a regular file"},
      {dir.string(), std::strerror(EISDIR)},
      {"/dev/null", "not a regular file"},
      {(dir / "missing.psf.gz").string(), std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto loading = std::async(std::launch::async, [&c] {
      std::string error;
      const bool loaded = LoadFont(c.path, error).has_value();
      return std::make_pair(loaded, error);
    });
    // A guard against a hang, not a speed requirement: a loader stuck
    // opening the FIFO is let go by a writer, and the case fails.
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "LoadFont did not return";
      const int writer = open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    const auto [loaded, error] = loading.get();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, c.path + ": " + c.reason);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qbx::vga
