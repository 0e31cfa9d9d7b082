// A model of a VT terminal for the tests and the benchmark: output bytes in,
// what a user would see out (cells with their colours, the cursor, the
// palette), plus the answers a terminal of a given kind sends back.
//
// It knows what quilbex-apply and its benchmark peers (dialog, less) send:
// UTF-8 text with deferred autowrap, C0 controls, cursor moves (CUP, CUU..
// CUB, CNL, CPL, CHA, VPA, HPA), ED, EL, ECH, ICH, DCH, IL, DL, REP, DECSTBM
// with SU/SD/IND/RI/line feeds at the margins, DECSC/DECRC, SGR colours
// (ANSI 16, 256, 24-bit; with semicolons or colons), private modes, DECSCUSR,
// OSC 4 (set and query), the kitty keyboard flag stack (CSI > u, < u, = u,
// ? u), DA1, DA2 and DSR. Bytes are taken one at a time, so a sequence split
// across reads is whole again. Anything else is listed in unknown().
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame.h"

namespace qbx::test_support {


// A colour as the terminal was told it.
struct VtColour {
  char kind = 'D';  // D default, T truecolor, I 256-colour index, A ANSI index
  uint32_t v = 0;
  friend bool operator==(const VtColour&, const VtColour&) = default;
};

struct VtCell {
  char32_t ch = U' ';
  VtColour fg, bg;
};

// The kind of terminal the model plays: which queries it answers.
struct TerminalKind {
  bool tells_palette = false;  // answers OSC 4 queries with its palette
  bool kitty_keyboard = false;  // answers CSI ? u with its keyboard flags
  bool reports_position = true;  // answers CSI 6 n with the cursor's place
  // Decodes UTF-8; if not, each byte is a character of code page 437 (a
  // DOS-era or BBS terminal, or one set to a legacy encoding).
  bool utf8 = true;
  // Its answer to the device-attributes query (DA1, CSI c): a VT220 with
  // colour unless told otherwise (da1 below has what real ones say).
  std::string_view device_attributes = "\x1b[?62;22c";
  // The user's palette entries 0-15 before any program changes them.
  std::array<Rgb, 16> palette = UniformPalette({0x80, 0x80, 0x80});

  static constexpr std::array<Rgb, 16> UniformPalette(Rgb c) {
    std::array<Rgb, 16> p{};
    for (Rgb& e : p) e = c;
    return p;
  }
};

// What terminals answer to DA1, from their documentation and sources.
namespace da1 {
inline constexpr std::string_view kXterm = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";  // Debian 12's xterm 379
inline constexpr std::string_view kVte = "\x1b[?65;1;9c";  // GNOME Terminal and the other VTE terminals
inline constexpr std::string_view kKitty = "\x1b[?62;c";
inline constexpr std::string_view kFoot = "\x1b[?62;4;22;28c";  // with sixels; without, "62;22;28"
inline constexpr std::string_view kKonsole = "\x1b[?62;1;4c";
inline constexpr std::string_view kAlacritty = "\x1b[?6c";
inline constexpr std::string_view kTmux = "\x1b[?1;2c";
inline constexpr std::string_view kScreen = "\x1b[?1;2c";
}  // namespace da1

class VtScreen {
 public:
  VtScreen(int columns, int rows, TerminalKind kind = {});

  // Takes output bytes.
  void Feed(std::string_view bytes);
  // The answers to the queries fed so far, once.
  std::string TakeReplies();

  // Cells and the cursor, zero-based.
  const VtCell& At(int column, int row) const { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  std::u32string Row(int row) const;
  int row() const { return row_; }
  int col() const { return col_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The screen as UTF-8 text, one line a row, for failure messages.
  std::string Dump() const;

  bool cursor_visible() const { return Mode(25, true); }
  int cursor_style() const { return cursor_style_; }  // DECSCUSR, 0 the terminal's own
  int style_changes() const { return style_changes_; }
  // A private mode (CSI ? n h / l), or `unset` if never set or reset.
  bool Mode(int mode, bool unset = false) const;
  Rgb PaletteRgb(int index) const { return palette_[static_cast<size_t>(index)]; }
  int kitty_flags() const { return kitty_flags_.back(); }
  size_t kitty_depth() const { return kitty_flags_.size() - 1; }
  // Printable characters drawn so far.
  size_t printed() const { return printed_; }
  // Sequences the model does not know, as written after ESC.
  const std::vector<std::string>& unknown() const { return unknown_; }

  // Scrolls of a region or the screen (SU, SD, a line feed at the bottom
  // margin, RI at the top one, IL, DL) by one row, and by more than one.
  int single_scrolls = 0;
  int multi_scrolls = 0;

 private:
  enum class State { Ground, Esc, EscInter, Csi, Osc, OscEsc, Str, StrEsc };

  VtCell& Cell(int column, int row) { return cells_[static_cast<size_t>(row * columns_ + column)]; }
  VtCell Blank() const { return {U' ', VtColour{}, bg_}; }  // erasing takes the current background
  void Byte(uint8_t b);
  void EscFinal(uint8_t b);
  void Control(uint8_t b);
  void Utf8(uint8_t b);
  void Print(char32_t ch);
  void LineFeed();
  void ReverseIndex();
  void ScrollUp(int top, int bottom, int n);
  void ScrollDown(int top, int bottom, int n);
  void Erase(int col1, int row1, int col2, int row2);
  void Csi(char final);
  void Sgr(const std::vector<std::string>& fields);
  void Osc();

  int columns_, rows_;
  TerminalKind kind_;
  std::vector<VtCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;  // the last column was written: the next character wraps
  int top_ = 0, bottom_;
  std::pair<int, int> saved_{0, 0};
  VtColour fg_, bg_;
  char32_t last_ = U' ';
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  State state_ = State::Ground;
  std::string seq_;
  std::map<int, bool> modes_;
  int cursor_style_ = 0, style_changes_ = 0;
  std::array<Rgb, 16> palette_;
  std::vector<int> kitty_flags_{0};
  size_t printed_ = 0;
  std::string replies_;
  std::vector<std::string> unknown_;
};

}  // namespace qbx::test_support
