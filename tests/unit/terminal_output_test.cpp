// The terminal writer: frames in, escape sequences out. A small model of a
// VT terminal (the sequences the writer uses: cursor moves, SGR colours,
// DECSTBM, SU/SD, ED, OSC 4, DECSCUSR, UTF-8, autowrap) replays the bytes, so the tests
// check what a user would see, not the exact bytes; byte counts are checked
// where they are the point.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_output.h"

namespace qbx::term {
namespace {

// ---------------------------------------------------------------- VT model

struct VtColour {
  char kind = 'D';  // D default, T truecolor, I 256-colour index, A ANSI index
  uint32_t v = 0;
  friend bool operator==(const VtColour&, const VtColour&) = default;
};

struct VtCell {
  char32_t ch = U' ';
  VtColour fg, bg;
};

class Vt {
 public:
  Vt(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols * rows)) {
    bottom_ = rows - 1;
    for (int i = 0; i < 16; ++i) palette_[i] = {0x7F, 0x7F, 0x7F};  // the user's, not VGA
  }

  void Feed(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<uint8_t>(s[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, s.size()) << "escape cut short";
        if (s[i + 1] == '[') {
          size_t j = i + 2;
          while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
          ASSERT_LT(j, s.size()) << "CSI cut short";
          Csi(s.substr(i + 2, j - i - 2), s[j]);
          i = j + 1;
        } else if (s[i + 1] == ']') {
          const size_t end = s.find("\x1b\\", i);
          ASSERT_NE(end, std::string::npos) << "OSC without ST";
          Osc(s.substr(i + 2, end - i - 2));
          i = end + 2;
        } else if (s[i + 1] == 'M') {  // reverse index
          if (row_ == top_)
            ScrollDown(1);
          else if (row_ > 0)
            --row_;
          wrap_ = false, i += 2;
        } else {
          FAIL() << "unexpected escape " << s[i + 1];
        }
      } else if (b == '\r') {
        col_ = 0, wrap_ = false, ++i;
      } else if (b == '\n') {
        LineFeed(), wrap_ = false, ++i;
      } else if (b == '\b') {
        if (col_ > 0) --col_;
        wrap_ = false, ++i;
      } else if (b < 0x20) {
        FAIL() << "unexpected control " << int{b};
      } else {
        char32_t u = b;
        int n = 0;
        if (b >= 0xF0) u = b & 0x07, n = 3;
        else if (b >= 0xE0) u = b & 0x0F, n = 2;
        else if (b >= 0xC0) u = b & 0x1F, n = 1;
        for (int k = 1; k <= n; ++k) u = (u << 6) | (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0x3F);
        Put(u);
        i += static_cast<size_t>(n) + 1;
      }
    }
  }

  const VtCell& At(int col, int row) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }  // DECSCUSR, 0 the terminal's own
  int style_changes() const { return style_changes_; }
  Rgb PaletteRgb(int i) const { return palette_[i]; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  VtCell& Cell(int col, int row) { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  VtCell Blank() const { return {U' ', fg_, bg_}; }  // erase takes the current background

  void Put(char32_t u) {
    if (wrap_) {
      col_ = 0;
      LineFeed();
      wrap_ = false;
    }
    Cell(col_, row_) = {u, fg_, bg_};
    if (col_ == cols_ - 1)
      wrap_ = true;
    else
      ++col_;
  }

  void LineFeed() {
    if (row_ == bottom_)
      ScrollUp(1);
    else if (row_ < rows_ - 1)
      ++row_;
  }

  void ScrollUp(int n) {
    for (int r = top_; r <= bottom_; ++r)
      for (int c = 0; c < cols_; ++c) Cell(c, r) = r + n <= bottom_ ? Cell(c, r + n) : Blank();
  }
  void ScrollDown(int n) {
    for (int r = bottom_; r >= top_; --r)
      for (int c = 0; c < cols_; ++c) Cell(c, r) = r - n >= top_ ? Cell(c, r - n) : Blank();
  }

  static std::vector<int> Params(const std::string& p) {
    std::vector<int> out;
    int v = -1;
    for (char ch : p) {
      if (ch == ';') {
        out.push_back(v);
        v = -1;
      } else if (ch >= '0' && ch <= '9') {
        v = (v < 0 ? 0 : v * 10) + (ch - '0');
      }
    }
    out.push_back(v);
    return out;
  }

  void Csi(const std::string& p, char f) {
    wrap_ = f == 'm' ? wrap_ : false;
    if (!p.empty() && p[0] == '?') {
      const int mode = std::stoi(p.substr(1));
      if (mode == 25) cursor_visible_ = f == 'h';
      else ASSERT_EQ(mode, 2026) << "unexpected private mode";
      return;
    }
    if (!p.empty() && p.back() == ' ') {
      ASSERT_EQ(f, 'q') << "unexpected CSI " << p << f;
      cursor_style_ = std::stoi(p);
      ++style_changes_;
      return;
    }
    const std::vector<int> a = Params(p);
    auto arg = [&](size_t k, int def) { return k < a.size() && a[k] > 0 ? a[k] : def; };
    switch (f) {
      case 'H':
        row_ = std::min(arg(0, 1), rows_) - 1;
        col_ = std::min(arg(1, 1), cols_) - 1;
        break;
      case 'G':
        col_ = std::min(arg(0, 1), cols_) - 1;
        break;
      case 'C':
        col_ = std::min(col_ + arg(0, 1), cols_ - 1);
        break;
      case 'D':
        col_ = std::max(col_ - arg(0, 1), 0);
        break;
      case 'A':
        row_ = std::max(row_ - arg(0, 1), row_ >= top_ ? top_ : 0);
        break;
      case 'B':
        row_ = std::min(row_ + arg(0, 1), row_ <= bottom_ ? bottom_ : rows_ - 1);
        break;
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, rows_) - 1;
        row_ = col_ = 0;
        break;
      case 'S':
        ScrollUp(arg(0, 1));
        break;
      case 'T':
        ScrollDown(arg(0, 1));
        break;
      case 'J':
        ASSERT_EQ(arg(0, 0), 2);
        for (auto& c : cells_) c = Blank();
        break;
      case 'm':
        Sgr(a);
        break;
      default:
        FAIL() << "unexpected CSI " << p << f;
    }
  }

  void Sgr(const std::vector<int>& a) {
    for (size_t k = 0; k < a.size(); ++k) {
      const int v = a[k] < 0 ? 0 : a[k];
      if (v == 0) {
        fg_ = bg_ = VtColour{};
      } else if (v == 38 || v == 48) {
        VtColour c;
        if (a[k + 1] == 2) {
          c = {'T', (uint32_t(a[k + 2]) << 16) | (uint32_t(a[k + 3]) << 8) | uint32_t(a[k + 4])};
          k += 4;
        } else {
          c = {'I', uint32_t(a[k + 2])};
          k += 2;
        }
        (v == 38 ? fg_ : bg_) = c;
      } else if (v >= 30 && v <= 37) {
        fg_ = {'A', uint32_t(v - 30)};
      } else if (v >= 90 && v <= 97) {
        fg_ = {'A', uint32_t(v - 90 + 8)};
      } else if (v >= 40 && v <= 47) {
        bg_ = {'A', uint32_t(v - 40)};
      } else if (v >= 100 && v <= 107) {
        bg_ = {'A', uint32_t(v - 100 + 8)};
      } else {
        FAIL() << "unexpected SGR " << v;
      }
    }
  }

  void Osc(const std::string& body) {
    // 4;index;rgb:rr/gg/bb
    ASSERT_EQ(body.substr(0, 2), "4;");
    const size_t semi = body.find(';', 2);
    const int index = std::stoi(body.substr(2, semi - 2));
    const std::string spec = body.substr(semi + 1);
    ASSERT_EQ(spec.substr(0, 4), "rgb:");
    palette_[index] = {static_cast<uint8_t>(std::stoi(spec.substr(4, 2), nullptr, 16)),
                       static_cast<uint8_t>(std::stoi(spec.substr(7, 2), nullptr, 16)),
                       static_cast<uint8_t>(std::stoi(spec.substr(10, 2), nullptr, 16))};
  }

  int cols_, rows_;
  std::vector<VtCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  int top_ = 0, bottom_;
  VtColour fg_, bg_;
  bool cursor_visible_ = true;
  int cursor_style_ = 0, style_changes_ = 0;
  std::array<Rgb, 16> palette_;
};

// ---------------------------------------------------------------- helpers

constexpr Rgb kVga[16] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                          {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                          {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                          {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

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
void ExpectShows(const Vt& vt, const Frame& f, ColorMode mode, const std::string& context) {
  const int top = (vt.rows() - kScreenRows) / 2, left = (vt.cols() - kScreenColumns) / 2;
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
        Vt probe(1, 1);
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
    for (int c = 0; c < vt.cols(); ++c) {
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
    Vt vt(tc.columns, tc.rows);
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
  Vt vt(80, 25);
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
    Vt vt(80, 25);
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
  Vt vt(80, 25);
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
    Vt vt(size[0], size[1]);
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
  Vt vt(80, 25);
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
