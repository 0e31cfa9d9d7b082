// The terminal writer: frames in, escape sequences out. The tests' VT model
// (tests/support/vt_screen.h) replays the bytes, so the tests check what a
// user would see, not the exact bytes; byte counts are checked where they
// are the point.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hosts/ansi/terminal_output.h"
#include "vt_screen.h"

namespace qbx::term {
namespace {

using test_support::VtCell;
using test_support::VtColour;
using test_support::VtScreen;

// ---------------------------------------------------------------- helpers

// The 16 standard colours of mode 3.
const auto& kVga = kStandardColors;

Frame BlankFrame() {
  Frame f;
  for (auto& row : f.cells)
    for (auto& cell : row) cell = {' ', 0x07};
  std::memcpy(f.colors, kVga, sizeof kVga);
  return f;
}

// The colour the model shows for the writer's code of `rgb` in `mode`.
VtColour Expected(ColorMode mode, Rgb rgb, int vga) {
  switch (mode) {
    case ColorMode::TrueColor:
      return {'T', (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b};
    case ColorMode::Indexed256:
      return {'I', Nearest256(rgb)};
    case ColorMode::Ansi16:
      return {'A', Nearest16(rgb)};
    case ColorMode::TerminalPalette:
      return {'A', AnsiIndexOf(static_cast<uint8_t>(vga))};
    case ColorMode::AnsiBbs:
      return {'A', Nearest16(rgb)};
  }
  return {};
}

// What the user sees in every cell matches the frame: the glyph in its
// foreground colour over its background (a blank shows only the background,
// a full block only the foreground), and in TerminalPalette mode the
// terminal's palette holds the frame's colours. Also the cursor. In a
// larger terminal the screen sits in the middle, the rest blank.
void ExpectShows(const VtScreen& vt, const Frame& f, ColorMode mode, const std::string& context) {
  ASSERT_TRUE(vt.unknown().empty()) << context << ": a sequence the model does not know: " << vt.unknown().front();
  const int top = (vt.rows() - kScreenRows) / 2, left = (vt.columns() - kScreenColumns) / 2;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const TextCell cell = f.cells[r][c];
      const VtCell& got = vt.At(left + c, top + r);
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
      const std::string where = context + " at column " + std::to_string(c + 1) + " row " + std::to_string(r + 1) +
                                " attr " + std::to_string(cell.attr);
      std::string_view glyph = GlyphUtf8(cell.ch);
      // A character in its background colour is as good as a blank.
      const bool blank = glyph == " " || Expected(mode, f.colors[fg], fg) == Expected(mode, f.colors[bg], bg);
      if (blank) {
        ASSERT_EQ(got.ch, U' ') << where;
      } else {
        char32_t u = 0;
        VtScreen probe(1, 1);
        probe.Feed(std::string(glyph));
        u = probe.At(0, 0).ch;
        ASSERT_EQ(got.ch, u) << where;
        ASSERT_EQ(got.fg, Expected(mode, f.colors[fg], fg)) << where;
      }
      if (cell.ch != 0xDB || blank) {
        ASSERT_EQ(got.bg, Expected(mode, f.colors[bg], bg)) << where;
      }
    }
  }
  if (mode == ColorMode::TerminalPalette) {
    for (int c = 0; c < 16; ++c) {
      bool used = false;
      for (auto& row : f.cells)
        for (auto& cell : row)
          used |= ((cell.attr >> 4) & 7) == c || ((cell.attr & 15) == c && GlyphUtf8(cell.ch) != " ");
      if (used) {
        ASSERT_EQ(vt.PaletteRgb(AnsiIndexOf(static_cast<uint8_t>(c))), f.colors[c]) << context << " colour " << c;
      }
    }
  }
  // A terminal larger than the screen stays blank in its own colours
  // around it.
  for (int r = 0; r < vt.rows(); ++r)
    for (int c = 0; c < vt.columns(); ++c) {
      if (r >= top && r < top + kScreenRows && c >= left && c < left + kScreenColumns) continue;
      ASSERT_TRUE(vt.At(c, r).ch == U' ' && vt.At(c, r).bg == VtColour{})
          << context << " outside the screen at column " << c + 1 << " row " << r + 1;
    }
  ASSERT_EQ(vt.cursor_visible(), f.cursor_visible) << context;
  if (f.cursor_visible) {
    ASSERT_EQ(vt.row() + 1, top + f.cursor_row) << context;
    ASSERT_EQ(vt.col() + 1, left + f.cursor_column) << context;
    ASSERT_EQ(vt.cursor_style(), 3) << context << ": not a blinking underline";
  }
}

// ---------------------------------------------------------------- tests

// Random edits of every kind the program makes -- characters, attributes,
// rows moving up and down by one or more, DAC changes, the cursor -- and
// after each frame the terminal must show exactly that frame.
TEST(ScreenWriterTest, EveryFrameShowsExactlyInEveryModeAndTerminalSize) {
  struct Case {
    ColorMode mode;
    int columns, rows;
  };
  // Larger terminals centre the screen: odd and even margins, one spare
  // row or column (no room to centre in), a tall one and a wide one.
  const Case cases[] = {{ColorMode::TrueColor, 80, 25},   {ColorMode::TerminalPalette, 80, 25},
                        {ColorMode::Indexed256, 80, 25},  {ColorMode::Ansi16, 80, 25},
                        {ColorMode::TrueColor, 132, 43},  {ColorMode::TerminalPalette, 100, 30},
                        {ColorMode::Indexed256, 81, 26},  {ColorMode::Ansi16, 83, 28},
                        {ColorMode::TrueColor, 80, 60},   {ColorMode::TrueColor, 200, 25}};
  for (const Case& tc : cases) {
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ScreenWriter writer(tc.mode);
    writer.SetTerminalSize(tc.columns, tc.rows);
    VtScreen vt(tc.columns, tc.rows);
    Frame f = BlankFrame();
    const uint8_t glyphs[] = {' ', 'a', 'Z', 0x00, 0xFF, 0xDB, 0xB0, 0xDC, 0x01, 0x7F, 0xFE, 0xCD};
    for (int step = 0; step < 400; ++step) {
      switch (pick(7)) {
        case 0:  // a burst of cells
        case 1:
          for (int k = pick(30); k >= 0; --k)
            f.cells[pick(25)][pick(80)] = {glyphs[pick(12)], static_cast<uint8_t>(pick(128))};
          break;
        case 2: {  // a region of rows moves up or down, new rows come in
          const int top = pick(20), bottom = top + 2 + pick(24 - top - 1), n = 1 + pick(3);
          const bool up = pick(2) == 0;
          TextCell copy[kScreenRows][kScreenColumns];
          std::memcpy(copy, f.cells, sizeof copy);
          for (int r = top; r <= bottom && r < kScreenRows; ++r) {
            const int from = up ? r + n : r - n;
            for (int c = 0; c < kScreenColumns; ++c)
              f.cells[r][c] = (from >= top && from <= bottom && from < kScreenRows)
                                  ? copy[from][c]
                                  : TextCell{glyphs[pick(12)], static_cast<uint8_t>(pick(128))};
          }
          break;
        }
        case 3:  // the fade: colours move
          for (int k = pick(4); k >= 0; --k)
            f.colors[pick(16)] = {static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256)),
                                  static_cast<uint8_t>(pick(256))};
          break;
        case 4:
          f.cursor_column = 1 + pick(80);
          f.cursor_row = 1 + pick(25);
          f.cursor_visible = pick(3) != 0;
          break;
        case 5:  // typing at the cursor
          f.cells[f.cursor_row - 1][f.cursor_column - 1] = {static_cast<uint8_t>('a' + pick(26)), 0x1F};
          if (f.cursor_column < 80) ++f.cursor_column;
          break;
        case 6:  // the whole screen scrolls, like the console at row 25
          std::memmove(f.cells[0], f.cells[1], sizeof f.cells[0] * 24);
          for (auto& cell : f.cells[24]) cell = {' ', 0x08};
          break;
      }
      std::string out;
      writer.Render(f, out);
      vt.Feed(out);
      ExpectShows(vt, f, tc.mode,
                  std::to_string(tc.columns) + "x" + std::to_string(tc.rows) + " mode " + std::to_string(int(tc.mode)) +
                      " step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ScreenWriterTest, AnUnchangedFrameSendsNothingAndATypedCharacterOneByte) {
  ScreenWriter writer(ColorMode::TrueColor);
  Frame f = BlankFrame();
  f.cursor_visible = true;
  f.cursor_column = 10;
  f.cursor_row = 5;
  std::string out;
  writer.Render(f, out);
  out.clear();
  writer.Render(f, out);
  EXPECT_EQ(out, "");

  // Typing into a field: after the first character has set the colours,
  // each character is the character itself, the cursor moving with it.
  for (const char* typed : {"a", "b", "c"}) {
    f.cells[4][f.cursor_column - 1] = {static_cast<uint8_t>(typed[0]), 0x1F};
    ++f.cursor_column;
    out.clear();
    writer.Render(f, out);
    if (typed[0] != 'a') {
      EXPECT_EQ(out, typed);
    }
  }
  // Backspace over "c": the blank, then one step back.
  --f.cursor_column;
  f.cells[4][f.cursor_column - 1] = {' ', 0x1F};
  out.clear();
  writer.Render(f, out);
  EXPECT_EQ(out, "\b \b");
}

// The emulated cursor is the BIOS underline: the terminal is asked for a
// blinking underline once, when the cursor first shows, and again only when
// its state is unknown (resume, resize). Hiding and showing costs no shape.
// The Linux console keeps its own.
TEST(ScreenWriterTest, TheCursorShapeIsAnUnderlineAskedForOnce) {
  ScreenWriter writer(ColorMode::TrueColor);
  VtScreen vt(80, 25);
  Frame f = BlankFrame();
  std::string out;
  writer.Render(f, out);
  EXPECT_FALSE(writer.touched_cursor_shape()) << "a shape before the cursor ever showed";
  for (int step = 0; step < 5; ++step) {  // shown, shown, hidden, shown, shown
    f.cursor_visible = step != 2;
    f.cursor_column = 10 + step;
    f.cells[0][step] = {'x', 0x07};
    writer.Render(f, out);
  }
  vt.Feed(out);
  ExpectShows(vt, f, ColorMode::TrueColor, "shown");
  EXPECT_EQ(vt.style_changes(), 1) << "the shape was sent again";
  EXPECT_TRUE(writer.touched_cursor_shape());

  out.clear();
  writer.Invalidate();
  writer.Render(f, out);
  EXPECT_NE(out.find(ScreenWriter::kCursorShapeUnderline), std::string::npos) << "not asked for again";

  ScreenWriter console(ColorMode::Ansi16);
  console.SetCursorShapes(false);
  out.clear();
  console.Render(f, out);
  EXPECT_EQ(out.find(" q"), std::string::npos);
  EXPECT_FALSE(console.touched_cursor_shape());
}

// The info viewer's step: rows 2-25 move up (or down) one row and one new
// row comes in. That is a region scroll plus the new row, within 1.2 times
// those bytes, and the margins are set only once.
TEST(ScreenWriterTest, AOneRowScrollOfAWindowIsARegionScrollPlusTheNewRow) {
  for (ColorMode mode : {ColorMode::TrueColor, ColorMode::TerminalPalette}) {
    ScreenWriter writer(mode);
    VtScreen vt(80, 25);
    // A picture of 40 rows, text in two colours.
    std::vector<std::array<TextCell, 80>> image(40);
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 80; ++c)
        image[static_cast<size_t>(r)][static_cast<size_t>(c)] = {
            static_cast<uint8_t>(c < 60 ? 'A' + (r + c) % 26 : ' '), static_cast<uint8_t>(c < 30 ? 0x07 : 0x0F)};
    auto show = [&](int top) {
      Frame f = BlankFrame();
      for (int r = 0; r < 24; ++r) std::memcpy(f.cells[r + 1], image[static_cast<size_t>(top + r)].data(), 160);
      return f;
    };
    std::string out;
    writer.Render(show(0), out);
    vt.Feed(out);

    // The bytes of the new row's cells: what redrawing that row over a row
    // of other cells sends.
    auto row_bytes = [&](int top, int screen_row) {
      ScreenWriter alone(mode);
      Frame other = BlankFrame();
      for (auto& cell : other.cells[screen_row - 1]) cell = {'#', 0x70};
      std::string s;
      alone.Render(other, s);
      std::memcpy(other.cells[screen_row - 1], show(top).cells[screen_row - 1], 160);
      s.clear();
      alone.Render(other, s);
      return s.size();
    };

    for (int top = 1; top <= 3; ++top) {
      out.clear();
      const Frame f = show(top);
      writer.Render(f, out);
      vt.Feed(out);
      ExpectShows(vt, f, mode, "down " + std::to_string(top));
      // Margins (once), then a line feed at the bottom margin, which leaves
      // the cursor where the new row goes.
      const std::string scroll = top == 1 ? "\x1b[2;25r\x1b[25H\n" : "\r\n";
      EXPECT_EQ(out.substr(0, scroll.size()), scroll) << top;
      EXPECT_LE(out.size(), 1.2 * static_cast<double>(scroll.size() + row_bytes(top, 25))) << top;
    }
    out.clear();
    const Frame back = show(2);
    writer.Render(back, out);
    vt.Feed(out);
    ExpectShows(vt, back, mode, "up");
    EXPECT_EQ(out.substr(0, 6), "\x1b[2H\x1bM");  // reverse index at the top margin
    EXPECT_LE(out.size(), 1.2 * static_cast<double>(6 + row_bytes(2, 2)));
  }
}

// The fade changes the DAC only. With the terminal's palette it costs one
// OSC 4 per colour on screen and no cells; colours not on the screen cost
// nothing until they show. In 24-bit colour the cells of that colour are
// sent again, and only those.
TEST(ScreenWriterTest, DacChangesReachTheScreenAsPaletteEntriesOrAsTheCellsOfThatColour) {
  Frame f = BlankFrame();
  for (int c = 0; c < 10; ++c) f.cells[0][c] = {'x', 0x07};
  for (int c = 0; c < 5; ++c) f.cells[1][c] = {'y', 0x0F};

  ScreenWriter palette(ColorMode::TerminalPalette);
  std::string out;
  palette.Render(f, out);
  EXPECT_EQ(palette.touched_palette(), (1u << 0) | (1u << 7) | (1u << 15));
  f.colors[7] = {1, 2, 3};
  f.colors[12] = {9, 9, 9};  // not on screen
  out.clear();
  palette.Render(f, out);
  EXPECT_EQ(out, "\x1b]4;7;rgb:01/02/03\x1b\\");

  ScreenWriter truecolor(ColorMode::TrueColor);
  VtScreen vt(80, 25);
  out.clear();
  truecolor.Render(f, out);
  vt.Feed(out);
  f.colors[15] = {200, 100, 50};
  out.clear();
  truecolor.Render(f, out);
  vt.Feed(out);
  ExpectShows(vt, f, ColorMode::TrueColor, "after the change");
  EXPECT_NE(out.find("38;2;200;100;50m"), std::string::npos);
  EXPECT_EQ(out.find('x'), std::string::npos) << "cells of other colours were sent again";
  EXPECT_EQ(out.find("yyyyy"), out.size() - 5);

  // Suspend put the user's palette back: the colours in use are sent again.
  palette.ForgetPalette();
  out.clear();
  palette.Render(f, out);
  EXPECT_NE(out.find("\x1b]4;15;rgb:c8/64/32\x1b\\"), std::string::npos);
}

// A resize: whatever the terminal made of the old picture, the next frame
// clears it and paints the screen in the middle of the new size.
TEST(ScreenWriterTest, ANewTerminalSizeRepaintsTheScreenInItsMiddle) {
  ScreenWriter writer(ColorMode::TrueColor);
  Frame f = BlankFrame();
  f.cells[0][0] = {'<', 0x1E};
  f.cells[24][79] = {'>', 0x4F};
  f.cursor_visible = true;
  f.cursor_column = 40;
  f.cursor_row = 13;
  std::string out;
  writer.Render(f, out);
  const int sizes[][2] = {{100, 30}, {133, 44}, {80, 25}, {81, 40}, {80, 25}};
  for (const auto& size : sizes) {
    const std::string context = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    writer.SetTerminalSize(size[0], size[1]);
    VtScreen vt(size[0], size[1]);
    vt.Feed(std::string(static_cast<size_t>(size[0] * size[1]), 'j'));  // the old picture, reflowed
    out.clear();
    writer.Render(f, out);
    vt.Feed(out);
    ExpectShows(vt, f, ColorMode::TrueColor, context);
    // The same size again changes nothing.
    writer.SetTerminalSize(size[0], size[1]);
    out.clear();
    writer.Render(f, out);
    EXPECT_EQ(out, "") << context;
  }
}

TEST(ScreenWriterTest, InvalidateClearsAndRepaintsEverything) {
  ScreenWriter writer(ColorMode::TrueColor);
  Frame f = BlankFrame();
  f.cells[3][3] = {'q', 0x0E};
  std::string out;
  writer.Render(f, out);
  writer.Invalidate();
  out.clear();
  writer.Render(f, out);
  EXPECT_EQ(out.find("\x1b[r\x1b[m\x1b[2J"), std::string("\x1b[?2026h").size());
  VtScreen vt(80, 25);
  vt.Feed(out);
  ExpectShows(vt, f, ColorMode::TrueColor, "repaint");
}

TEST(TerminalColoursTest, NearestColoursForTerminalsWithout24BitColour) {
  struct Case {
    Rgb rgb;
    uint8_t n256, n16;
  };
  const Case cases[] = {
      {{0, 0, 0}, 16, 0},          {{255, 255, 255}, 231, 15},  {{128, 128, 128}, 244, 7},
      {{95, 135, 175}, 67, 7},     {{170, 0, 0}, 124, 1},       {{0, 0, 170}, 19, 4},
      {{170, 85, 0}, 130, 3},      {{85, 85, 255}, 63, 12},     {{8, 8, 8}, 232, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nearest256(c.rgb), c.n256) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_EQ(Nearest16(c.rgb), c.n16) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
  }
  // Every VGA colour is its own ANSI colour.
  for (int v = 0; v < 16; ++v) EXPECT_EQ(Nearest16(kVga[v]), AnsiIndexOf(static_cast<uint8_t>(v))) << v;
  EXPECT_EQ(Dac6To8(63), 255);
  EXPECT_EQ(Dac6To8(42), 170);
  EXPECT_EQ(Dac6To8(21), 85);
}

TEST(TerminalGlyphsTest, CodePage437ShowsAsTheVgaGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {{0x00, " "},          {0x01, "\u263A"}, {0x0D, "\u266A"}, {0x1B, "\u2190"},
                        {'A', "A"},           {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"},
                        {0xDB, "\u2588"},     {0xFE, "\u25A0"}, {0xFF, " "}};
  for (const Case& c : cases) EXPECT_EQ(GlyphUtf8(c.byte), c.utf8) << int(c.byte);
}

// For a terminal that speaks code page 437 itself (a BBS client) the glyph
// is the byte, except the control codes it would obey and FFh: blanks.
TEST(TerminalGlyphsTest, RawCodePage437IsTheByteAndControlCodesAreBlanks) {
  const struct {
    uint8_t byte;
    char raw;
  } cases[] = {{'A', 'A'}, {0xDB, '\xDB'}, {0x82, '\x82'}, {0xFE, '\xFE'}, {0x00, ' '},
               {0x01, ' '}, {0x1B, ' '},    {0x7F, ' '},    {0xFF, ' '}};
  for (const auto& c : cases) EXPECT_EQ(Glyph(c.byte, GlyphEncoding::Cp437), std::string(1, c.raw)) << int(c.byte);

  // The writer sends them so, with nothing else of UTF-8.
  ScreenWriter writer(ColorMode::Ansi16);
  writer.SetGlyphEncoding(GlyphEncoding::Cp437);
  Frame f = BlankFrame();
  f.cells[0][0] = {0xC9, 0x1F};
  f.cells[0][1] = {0xCD, 0x1F};
  std::string out;
  writer.Render(f, out);
  EXPECT_NE(out.find("\xC9\xCD"), std::string::npos);
  for (char ch : out) EXPECT_TRUE(ch == '\xC9' || ch == '\xCD' || static_cast<unsigned char>(ch) < 0x80);
}

TEST(ExitTextTest, RowsAboveTheCursorInTheirColoursWithTrailingBlanksTrimmed) {
  Frame f = BlankFrame();
  const char* line1 = "\xFE hi";
  for (int c = 0; line1[c]; ++c) f.cells[0][c] = {static_cast<uint8_t>(line1[c]), 0x08};
  f.cells[2][0] = {'z', 0x1F};
  EXPECT_EQ(ExitText(f, 3, ColorMode::TrueColor),
            "\x1b[38;2;85;85;85;48;2;0;0;0m\u25A0 hi\x1b[m\r\n"
            "\r\n"
            "\x1b[38;2;255;255;255;48;2;0;0;170mz\x1b[m\r\n");
  EXPECT_EQ(ExitText(f, 0, ColorMode::TrueColor), "");
  EXPECT_EQ(ExitText(f, 1, ColorMode::Ansi16), "\x1b[90;40m\u25A0 hi\x1b[m\r\n");
}

}  // namespace
}  // namespace qbx::term
