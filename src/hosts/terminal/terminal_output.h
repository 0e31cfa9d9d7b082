// Terminal output: frames of the emulated PC's screen in, escape sequences
// out. Pure: nothing here writes to a file descriptor or reads the clock, so
// every byte the terminal host sends is testable.
//
// The writer keeps what it last sent (cells, colours, cursor, scroll margins,
// the terminal palette it programmed) and emits only the difference:
//   - changed cells only, skipping an SGR when the colour is already set,
//     re-sending a few unchanged cells when that is shorter than a move;
//   - a block of rows that moved up or down (the info viewer, the console's
//     scroll at row 25) as a scroll of that region (DECSTBM, then LF at its
//     bottom or RI at its top), then the rows that scrolled in;
//   - DAC changes: in TerminalPalette mode as OSC 4 for the colours in use
//     (the terminal recolours the cells itself), otherwise by redrawing the
//     cells whose colour changed;
//   - the cursor's shape: the emulated cursor is the BIOS underline, so the
//     terminal is asked once (DECSCUSR) for a blinking underline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/frame.h"
#include "platform/pc.h"

namespace qbx::term {

// How colours reach the terminal.
enum class ColorMode : uint8_t {
  TrueColor,        // 38;2;r;g;b: exact
  Indexed256,       // nearest colour of the 6x6x6 cube and the grey ramp
  Ansi16,           // nearest of the 16 VGA colours, as ANSI 30-37 / 90-97
  TerminalPalette,  // ANSI index of the attribute colour; the terminal's
                    // palette entries 0-15 are set with OSC 4: exact
  AnsiBbs,          // a BBS caller's client (ANSI.SYS and its heirs): the
                    // nearest of 16 colours as SGR 30-37 / 40-47, bold for
                    // bright foregrounds; raw code page 437 bytes; cursor
                    // moves by CUP, CUU/CUD/CUF/CUB and CR only; no scroll
                    // regions (a whole-screen scroll is a line feed on the
                    // last row) or synchronized output; the last cell
                    // is never written, as the client wraps (and scrolls)
                    // at once after column 80
};

// VGA colour order (black, blue, green, cyan, red, magenta, brown, grey)
// to ANSI order; bright colours add 8 on both sides.
inline constexpr uint8_t kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t AnsiIndexOf(uint8_t vga_colour) {
  return static_cast<uint8_t>(kVgaToAnsi[vga_colour & 7] | (vga_colour & 8));
}


// Nearest colours for terminals without 24-bit colour. Nearest256 never
// returns 0-15 (the user's own palette); Nearest16 returns an ANSI index.
uint8_t Nearest256(Rgb c);
uint8_t Nearest16(Rgb c);

// The UTF-8 text of a code page 437 byte as the VGA shows it (00h and FFh
// as a blank).
std::string_view GlyphUtf8(uint8_t cp437);
// The glyph as the terminal takes it: UTF-8, or for a terminal that speaks
// code page 437 itself the byte (control codes and 00h as a blank).
std::string_view GlyphBytes(uint8_t cp437, bool raw_cp437);

class ScreenWriter {
 public:
  // Frames larger than this go inside synchronized output (CSI ?2026 h/l),
  // so the terminal shows them whole; small ones (a typed character, one
  // scrolled row) go bare, as a terminal takes a short write at once.
  static constexpr size_t kSyncThreshold = 256;

  explicit ScreenWriter(ColorMode mode = ColorMode::TrueColor);

  ColorMode mode() const { return mode_; }
  // A new colour mode repaints everything at the next frame.
  void SetMode(ColorMode mode);
  // The terminal's size, at least 80 x 25. The emulated screen sits in its
  // middle (a DOS box in a window), the cells around it blank in the
  // terminal's own background, which is what its clear and its scrolls
  // leave there anyway. A new size repaints everything at the next frame.
  void SetTerminalSize(int columns, int rows);
  // The terminal's content is unknown (start, resize, resume): the next
  // frame clears it and repaints.
  void Invalidate();
  // The terminal's palette was put back to the user's (suspend): colours in
  // use are programmed again at the next frame.
  void ForgetPalette() { programmed_mask_ = 0; }
  // Whether the cursor's shape is set with DECSCUSR (the Linux console has
  // an underline of its own and no DECSCUSR).
  void SetCursorShapes(bool on) { shapes_ = on; }
  // Glyphs as raw code page 437 bytes instead of UTF-8 (the next frame
  // repaints in them).
  void SetRawCp437(bool on) {
    raw_cp437_ = on;
    Invalidate();
  }
  bool raw_cp437() const { return raw_cp437_; }

  // Appends to `out` what brings the terminal from the last frame to `f`.
  void Render(const Frame& f, std::string& out);

  // ANSI palette entries 0-15 this writer has set with OSC 4 (bit i for
  // entry i), so the host knows what to restore.
  uint16_t touched_palette() const { return touched_mask_; }
  // The cursor's shape has been set, so the way out puts back the
  // terminal's own (kCursorShapeDefault).
  bool touched_cursor_shape() const { return shape_touched_; }
  static constexpr std::string_view kCursorShapeUnderline = "\x1b[3 q";  // blinking underline
  static constexpr std::string_view kCursorShapeDefault = "\x1b[0 q";

  // A cell as the terminal shows it: colours that cannot be seen (the
  // foreground of a blank, the background of a full block) are kAny.
  struct Drawn {
    uint32_t fg = kUnknown;
    uint32_t bg = kUnknown;
    uint8_t ch = 0;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  static constexpr uint32_t kAny = 0xFFFFFFFE;
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;

 private:
  uint32_t ColourCode(const Rgb& c, int vga_colour) const;
  void AppendSgr(uint32_t fg, uint32_t bg, std::string& out);
  void AppendSgrBbs(uint32_t fg, uint32_t bg, std::string& out);
  bool Bbs() const { return mode_ == ColorMode::AnsiBbs; }
  void AppendColour(uint32_t code, bool background, std::string& out) const;
  void ProgramPalette(const Frame& f, std::string& out);
  void ScrollIfWorthIt(std::string& out);
  void ScrollWholeScreenIfWorthIt(std::string& out);  // AnsiBbs
  void ApplyScroll(int top, int bottom, int n, bool up, std::string& out);
  void DrawRow(int r, std::string& out);
  void EmitCell(const Drawn& d, std::string& out);
  // The shortest way from the cursor to screen cell (row, col), 1-based,
  // into `out`.
  void AppendMove(int row, int col, std::string& out) const;
  void MoveTo(int row, int col, std::string& out);
  bool RowsEqual(const Drawn* a, const Drawn* b) const;
  uint64_t RowHash(const Drawn* row) const;
  bool LineFeedSafe() const;

  ColorMode mode_;
  int term_columns_ = kScreenColumns;
  int term_rows_ = kScreenRows;
  int row_offset_ = 0, column_offset_ = 0;  // of the screen in the terminal
  bool clear_pending_ = true;

  Drawn want_[kScreenRows][kScreenColumns];
  uint64_t want_hash_[kScreenRows]{};
  Drawn sent_[kScreenRows][kScreenColumns];
  uint64_t sent_hash_[kScreenRows]{};

  // The terminal's state as far as we know it; 0 / kUnknown = unknown.
  // Cursor and margins are in the terminal's coordinates, 1-based.
  uint32_t cur_fg_ = kUnknown, cur_bg_ = kUnknown;
  int cur_row_ = 0, cur_col_ = 0;  // col 0 also after writing the last column
  int margin_top_ = 0, margin_bottom_ = 0;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool shapes_ = true;
  bool raw_cp437_ = false;
  bool shape_sent_ = false;  // the underline, as far as we know
  bool shape_touched_ = false;
  int bold_ = -1;  // AnsiBbs: SGR 1 in effect; -1 unknown

  Rgb programmed_[16];
  uint16_t programmed_mask_ = 0;
  uint16_t touched_mask_ = 0;

  Frame last_{};
  bool have_last_ = false;
};

// What stays on the user's screen after quitting: rows 1 to `rows` of the
// frame in their colours (`mode` must not be TerminalPalette), trailing
// blanks trimmed, each line ending in SGR 0 and CR LF.
std::string ExitText(const Frame& f, int rows, ColorMode mode, bool raw_cp437 = false);

}  // namespace qbx::term
