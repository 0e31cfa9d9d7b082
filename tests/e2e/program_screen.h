// What the real program shows on the tests' VT model, for the tests that
// run it on a pseudo-terminal: its pictures, the menu's bar, the info
// screen's window. The tests wait for these, never for a time.
#pragma once

#include <string>
#include <string_view>

#include "display/images.h"
#include "platform/cp437.h"
#include "vt_screen.h"

namespace qbx::test_support {

// How long a wait for something the program shows may take before the test
// gives up: a guard against a hang on a loaded machine, not a speed goal.
inline constexpr int kGuardMs = 60'000;

inline char32_t Glyph(uint8_t cp437) { return cp437 == 0x00 || cp437 == 0xFF ? U' ' : Cp437ToUnicode(cp437); }

// Screen rows `screen_row` on show image rows `first` on, `rows` of them,
// glyph for glyph.
inline bool ShowsImage(const VtScreen& screen, const ScreenImage& image, int first, int screen_row, int rows) {
  for (int s = 0; s < rows; ++s)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (screen.At(c - 1, screen_row + s - 1).ch != Glyph(image.At(c, first + s).ch)) return false;
  return true;
}

// The title picture, whole (the fade changes its colours, not its cells,
// on a terminal that tells its palette).
inline bool ShowsTitle(const VtScreen& screen) { return ShowsImage(screen, TitleImage, 1, 1, 24); }

// The top image row of the info screen's window, or 0 when screen rows 2
// to 25 are not a window on the info picture.
inline int WindowTop(const VtScreen& screen) {
  for (int top = 1; top + 23 <= NfoImage.rows; ++top)
    if (ShowsImage(screen, NfoImage, top, 2, 24)) return top;
  return 0;
}

inline bool RowHas(const VtScreen& screen, int row, std::u32string_view text) {
  return screen.Row(row - 1).find(text) != std::u32string::npos;
}

inline bool ScreenHas(const VtScreen& screen, std::u32string_view text) {
  for (int r = 1; r <= screen.rows(); ++r)
    if (RowHas(screen, r, text)) return true;
  return false;
}

// The menu item whose line stands out in background from the other three,
// 0 when the menu is not whole on the screen or no single bar stands out.
inline int BarItem(const VtScreen& screen) {
  static constexpr std::u32string_view kItems[4] = {U"apply for artist", U"apply for board", U"view quilbex nfo",
                                                    U"quit this shit"};
  for (int i = 0; i < 4; ++i)
    if (!RowHas(screen, 19 + i, kItems[i])) return 0;
  VtColour bg[5];
  for (int j = 1; j <= 4; ++j) bg[j] = screen.At(55, 17 + j).bg;
  for (int i = 1; i <= 4; ++i) {
    const int a = i == 1 ? 2 : 1;  // one of the others
    bool bar = true;
    for (int j = 1; j <= 4; ++j)
      if (j != i) bar = bar && bg[j] != bg[i] && bg[j] == bg[a];
    if (bar) return i;
  }
  return 0;
}

// No frame is half sent: the last synchronized update the program began
// (CSI ? 2026 h) it also ended.
inline bool FrameWhole(std::string_view output) {
  const size_t begun = output.rfind("\x1b[?2026h");
  return begun == std::string_view::npos || output.find("\x1b[?2026l", begun) != std::string_view::npos;
}

// The screen as a string: glyphs and backgrounds, as they look. A full
// block hides its background, which the program may leave as it finds it.
inline std::string Cells(const VtScreen& screen) {
  std::string out = screen.Dump();
  for (int r = 0; r < screen.rows(); ++r)
    for (int c = 0; c < screen.columns(); ++c) {
      const VtCell& cell = screen.At(c, r);
      if (cell.ch == U'\u2588') {
        out += "-|";
        continue;
      }
      out += std::string(1, cell.bg.kind) + std::to_string(cell.bg.v) + "|";
    }
  return out;
}

}  // namespace qbx::test_support
