// The terminal writer for BBS callers, the coarse fade and held keys over a
// network, checked against a model of an ANSI-BBS client.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hosts/door/door_screen.h"
#include "hosts/ansi/held_keys.h"
#include "hosts/ansi/input_decoder.h"
#include "hosts/ansi/terminal_output.h"
#include "platform/pc_keyboard.h"

namespace qbx::door {
namespace {

using term::ColorMode;
using term::ScreenWriter;

// The 16 standard colours of mode 3.
const auto& kVga = kStandardColors;

// An ANSI.SYS-style client: code page 437 bytes, the wrap at once after the
// last column, SGR 0/1/30-37/40-47 and the cursor moves ANSI.SYS knows.
// Anything else is a failure.
class BbsClient {
 public:
  struct Cell {
    uint8_t ch = ' ';
    int fg = 7, bg = 0;
  };
  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const auto b = static_cast<uint8_t>(s[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 2, s.size());
        ASSERT_EQ(s[i + 1], '[') << "only CSI sequences";
        size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        ASSERT_LT(j, s.size());
        Csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
      } else if (b == '\r') {
        col = 0, ++i;
      } else if (b == '\n') {  // a line feed on the last row scrolls the screen up
        if (row == 24) {
          for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 80; ++c) cells[r][c] = cells[r + 1][c];
          for (auto& c : cells[24]) c = {' ', fg, bg};
          ++line_feed_scrolls;
        } else {
          ++row;
        }
        ++i;
      } else if (b == '\b') {
        col = col > 0 ? col - 1 : 0, ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b};
        cells[row][col] = {b, fg + (bold ? 8 : 0), bg};
        if (++col == 80) {
          col = 0;
          if (row == 24)
            ++scrolls;
          else
            ++row;
        }
        ++i;
      }
    }
  }
  Cell cells[25][80];
  int row = 0, col = 0, fg = 7, bg = 0, scrolls = 0;  // scrolls: by writing the last column of the last row
  int line_feed_scrolls = 0;
  bool bold = false, cursor = true;

 private:
  void Csi(const std::string& p, char f) {
    if (p == "?25") {
      ASSERT_TRUE(f == 'h' || f == 'l');
      cursor = f == 'h';
      return;
    }
    std::vector<int> a;
    int v = -1;
    for (char ch : p + ";") {
      ASSERT_TRUE(ch == ';' || (ch >= '0' && ch <= '9')) << "CSI " << p << f;
      if (ch == ';')
        a.push_back(v), v = -1;
      else
        v = (v < 0 ? 0 : v * 10) + (ch - '0');
    }
    auto arg = [&](size_t k) { return k < a.size() && a[k] > 0 ? a[k] : 1; };
    switch (f) {
      case 'H': row = std::min(arg(0), 25) - 1, col = std::min(arg(1), 80) - 1; break;
      case 'A': row = std::max(row - arg(0), 0); break;
      case 'B': row = std::min(row + arg(0), 24); break;
      case 'C': col = std::min(col + arg(0), 79); break;
      case 'D': col = std::max(col - arg(0), 0); break;
      case 'J':
        ASSERT_EQ(a[0], 2);
        for (auto& r : cells)
          for (auto& c : r) c = {' ', fg, bg};
        row = col = 0;
        break;
      case 'm':
        for (int x : a) {
          if (x <= 0) fg = 7, bg = 0, bold = false;
          else if (x == 1) bold = true;
          else if (x >= 30 && x <= 37) fg = x - 30;
          else if (x >= 40 && x <= 47) bg = x - 40;
          else FAIL() << "SGR " << x;
        }
        break;
      default: FAIL() << "CSI " << p << f;
    }
  }
};

void ExpectShows(const BbsClient& vt, const Frame& f, const std::string& context) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      if (r == 24 && c == 79) continue;  // never written
      const TextCell cell = f.cells[r][c];
      const int fg = term::Nearest16(f.colors[cell.attr & 15]);
      const int bg = term::Nearest16(f.colors[(cell.attr >> 4) & 7]) & 7;
      const auto& got = vt.cells[r][c];
      const std::string where = context + " at " + std::to_string(c + 1) + "," + std::to_string(r + 1);
      const bool blank = cell.ch == ' ' || cell.ch == 0x7F || cell.ch == 0xFF || fg == bg;  // DEL: not every client draws it
      if (blank || cell.ch != 0xDB) {  // a full block hides it
        ASSERT_EQ(got.bg, bg) << where;
      }
      if (!blank) {
        ASSERT_EQ(got.ch, cell.ch) << where;
        ASSERT_EQ(got.fg, fg) << where;
      } else {
        ASSERT_EQ(got.ch, ' ') << where;
      }
    }
  ASSERT_EQ(vt.scrolls, 0) << context;
  ASSERT_EQ(vt.cursor, f.cursor_visible) << context;
  if (f.cursor_visible) {
    ASSERT_EQ(vt.row + 1, f.cursor_row) << context;
    ASSERT_EQ(vt.col + 1, f.cursor_column) << context;
  }
}

TEST(AnsiBbsWriter, EveryFrameShowsExactlyAndTheScreenNeverScrolls) {
  std::mt19937 rng(14);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Frame f;
  std::memcpy(f.colors, kVga, sizeof kVga);
  for (auto& row : f.cells)
    for (auto& cell : row) cell = {' ', 0x07};
  ScreenWriter w(ColorMode::AnsiBbs);
  w.SetCursorShapes(false);
  BbsClient vt;
  for (int frame = 0; frame < 300; ++frame) {
    const int edits = frame % 50 == 0 ? 2000 : pick(40);
    for (int e = 0; e < edits; ++e) {
      const int r = pick(25), c = pick(80);
      // Runs of one colour, as pictures have, and every byte from 20h up.
      const uint8_t attr = static_cast<uint8_t>(pick(3) == 0 ? pick(128) : (c > 0 ? f.cells[r][c - 1].attr : 7));
      f.cells[r][c] = {static_cast<uint8_t>(0x20 + pick(0xE0)), attr};
    }
    f.cursor_visible = pick(2) == 0;
    f.cursor_column = 1 + pick(80);
    f.cursor_row = 1 + pick(25);
    std::string out;
    w.Render(f, out);
    vt.Feed(out);
    ExpectShows(vt, f, "frame " + std::to_string(frame));
    if (HasFatalFailure()) return;
  }
}

TEST(AnsiBbsWriter, RowsMovedUpScrollTheWholeScreenWithALineFeed) {
  // The info screen: a window on rows 2 to 25 over a taller picture, moved
  // one row and then three rows at a time; row 1 stays.
  std::mt19937 rng(7);
  std::vector<std::array<TextCell, 80>> picture(80);
  for (auto& line : picture)
    for (auto& cell : line) cell = {static_cast<uint8_t>(0x21 + rng() % 0xD0), static_cast<uint8_t>(rng() % 128)};
  Frame f;
  std::memcpy(f.colors, kVga, sizeof kVga);
  for (auto& cell : f.cells[0]) cell = {'=', 0x1F};
  auto show = [&](int top) {
    for (int r = 1; r < 25; ++r) std::copy(picture[top + r].begin(), picture[top + r].end(), f.cells[r]);
  };
  ScreenWriter w(ColorMode::AnsiBbs);
  BbsClient vt;
  std::string out;
  show(0);
  w.Render(f, out);
  vt.Feed(out);
  int top = 0;
  for (int step : {1, 1, 3, 1}) {
    top += step;
    show(top);
    out.clear();
    w.Render(f, out);
    vt.Feed(out);
    ExpectShows(vt, f, "down to " + std::to_string(top));
    if (HasFatalFailure()) return;
    EXPECT_LT(out.size(), 1200u * static_cast<size_t>(step)) << "a scroll, not a repaint, at " << top;
  }
  EXPECT_EQ(vt.line_feed_scrolls, 6);
}

TEST(AnsiBbsWriter, BrightIsBoldAndTheWayBackIsAReset) {
  struct Case {
    uint8_t first, second;
    std::string second_sgr;
  };
  const Case cases[] = {
      {0x07, 0x0F, "\x1b[1m"},        // grey to white: bold only
      {0x0F, 0x07, "\x1b[0m"},        // white to grey: the reset is grey on black
      {0x1E, 0x12, "\x1b[0;32;44m"},  // yellow on blue to green on blue: the background again
      {0x04, 0x0C, "\x1b[1m"},        // red to bright red
      {0x0C, 0x09, "\x1b[34m"},       // bright red to bright blue
  };
  for (const auto& c : cases) {
    Frame f;
    std::memcpy(f.colors, kVga, sizeof kVga);
    for (auto& row : f.cells)
      for (auto& cell : row) cell = {' ', 0x07};
    f.cells[0][0] = {'a', c.first};
    f.cells[0][1] = {'b', c.second};
    ScreenWriter w(ColorMode::AnsiBbs);
    std::string out;
    w.Render(f, out);
    const size_t a = out.find('a'), b = out.find('b');
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(out.substr(a + 1, b - a - 1), c.second_sgr) << int{c.first} << " -> " << int{c.second};
    EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos);
    EXPECT_EQ(out.find("38;"), std::string::npos);
  }
}

TEST(AnsiBbsWriter, GlyphsAreRawCodePage437Bytes) {
  Frame f;
  std::memcpy(f.colors, kVga, sizeof kVga);
  for (auto& row : f.cells)
    for (auto& cell : row) cell = {' ', 0x07};
  const std::string text = "\xDB\xB0\xFE\x82\xC4";
  for (size_t i = 0; i < text.size(); ++i) f.cells[2][i] = {static_cast<uint8_t>(text[i]), 0x07};
  ScreenWriter w(ColorMode::AnsiBbs);
  std::string out;
  w.Render(f, out);
  EXPECT_NE(out.find(text), std::string::npos);
}

TEST(CoarseFade, EachColourComesUpAtHalfItsBrightness) {
  struct Case {
    int colour;
    Rgb now;
    Rgb shown;
  };
  const Case cases[] = {
      {15, {0, 0, 0}, {0, 0, 0}},
      {15, {127, 127, 127}, {0, 0, 0}},
      {15, {128, 128, 128}, {255, 255, 255}},
      {1, {0, 0, 84}, {0, 0, 0}},
      {1, {0, 0, 85}, {0, 0, 170}},
      {8, {44, 44, 44}, {85, 85, 85}},  // dark grey comes up before white
      {7, {170, 170, 170}, {170, 170, 170}},
      {0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Frame f;
    f.colors[c.colour] = c.now;
    CoarseFade(f);
    EXPECT_EQ(f.colors[c.colour], c.shown) << c.colour;
  }
}

TEST(NetworkHeldKeys, PressesArrivingTogetherAreThatManyTaps) {
  term::HeldKeySynthesizer::Tuning tuning;
  tuning.burst_us = 5'000;
  term::HeldKeySynthesizer h(tuning);
  const KeyStroke down = KeyStroke::Press(PcKey::Down);
  std::vector<KeyStroke> out;
  for (int i = 0; i < 3; ++i) h.OnKey(down, 1'000'000 + static_cast<uint64_t>(i) * 100, out);
  // Three presses with the key let go between them (the PC takes each in a
  // frame of its own); the last released a frame after it came.
  ASSERT_EQ(out.size(), 5u);
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i].action, i % 2 ? KeyStroke::Action::Release : KeyStroke::Action::Press) << i;
  ASSERT_TRUE(h.Deadline());
  EXPECT_EQ(*h.Deadline(), 1'000'200 + kMicrosPerFrame);
}

}  // namespace
}  // namespace qbx::door
