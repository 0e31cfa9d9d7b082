// Terminal output, the planner: frames of the emulated PC's screen in,
// escape sequences out. Pure: nothing here writes to a file descriptor or
// reads the clock, so every byte the terminal host sends is testable.
//
// The planner keeps what it last sent (cells, cursor, scroll margins) and
// decides what brings the terminal to the next frame:
//   - changed cells only, re-sending a few unchanged cells when that is
//     shorter than a move, and the shortest cursor move between them;
//   - a block of rows that moved up or down (the info viewer, the console's
//     scroll at row 25) as a scroll of that region (DECSTBM, then LF at its
//     bottom or RI at its top), then the rows that scrolled in;
//   - DAC changes: in TerminalPalette mode as palette entries for the
//     colours in use (the terminal recolours the cells itself), otherwise
//     by redrawing the cells whose colour changed;
//   - the cursor's shape: the emulated cursor is the BIOS underline, so the
//     terminal is asked once (DECSCUSR) for a blinking underline.
// How each cell, colour and palette entry is spelled is the encoder's
// (terminal_encoder.h); the sequences themselves are named in escapes.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/ansi/escapes.h"
#include "hosts/ansi/terminal_encoder.h"
#include "platform/frame.h"
#include "platform/pc.h"

namespace qbx::term {

class ScreenWriter {
 public:
  // Frames larger than this go inside synchronized output (CSI ?2026 h/l),
  // so the terminal shows them whole; small ones (a typed character, one
  // scrolled row) go bare, as a terminal takes a short write at once.
  static constexpr size_t kSyncThreshold = 256;

  explicit ScreenWriter(ColorMode mode = ColorMode::TrueColor);

  ColorMode mode() const { return encoder_.mode(); }
  // A new colour mode repaints everything at the next frame.
  void SetMode(ColorMode mode);
  GlyphEncoding glyphs() const { return encoder_.glyphs(); }
  // A new glyph encoding repaints everything at the next frame.
  void SetGlyphEncoding(GlyphEncoding glyphs);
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
  void ForgetPalette() { encoder_.ForgetPalette(); }
  // Whether the cursor's shape is set with DECSCUSR (the Linux console has
  // an underline of its own and no DECSCUSR).
  void SetCursorShapes(bool on) { shapes_ = on; }

  // Appends to `out` what brings the terminal from the last frame to `f`.
  void Render(const Frame& f, std::string& out);
  // Whether the terminal shows the last frame rendered: nothing (a new
  // size, mode or encoding) has asked for a repaint since. A host whose
  // frame has not changed since then has nothing to render.
  bool ShowsLastFrame() const { return have_last_; }

  // ANSI palette entries 0-15 this writer has set with OSC 4 (bit i for
  // entry i), so the host knows what to restore.
  uint16_t touched_palette() const { return encoder_.touched_palette(); }
  // The cursor's shape has been set, so the way out puts back the
  // terminal's own (kCursorShapeDefault).
  bool touched_cursor_shape() const { return shape_touched_; }
  static constexpr std::string_view kCursorShapeUnderline = esc::kCursorShapeUnderline;

 private:
  bool Bbs() const { return encoder_.mode() == ColorMode::AnsiBbs; }
  void ScrollIfWorthIt(std::string& out);
  void ScrollWholeScreenIfWorthIt(std::string& out);  // AnsiBbs
  void ApplyScroll(int top, int bottom, int n, bool up, std::string& out);
  void DrawRow(int r, std::string& out);
  void EmitCell(const DrawnCell& d, std::string& out);
  // The shortest way from the cursor to screen cell (row, col), 1-based,
  // into `out`.
  void AppendMove(int row, int col, std::string& out) const;
  void MoveTo(int row, int col, std::string& out);
  bool RowsEqual(const DrawnCell* a, const DrawnCell* b) const;
  uint64_t RowHash(const DrawnCell* row) const;
  bool LineFeedSafe() const;

  Encoder encoder_;
  int term_columns_ = kScreenColumns;
  int term_rows_ = kScreenRows;
  int row_offset_ = 0, column_offset_ = 0;  // of the screen in the terminal
  bool clear_pending_ = true;

  DrawnCell want_[kScreenRows][kScreenColumns];
  uint64_t want_hash_[kScreenRows]{};
  DrawnCell sent_[kScreenRows][kScreenColumns];
  uint64_t sent_hash_[kScreenRows]{};

  // The terminal's state as far as we know it; 0 = unknown. Cursor and
  // margins are in the terminal's coordinates, 1-based.
  int cur_row_ = 0, cur_col_ = 0;  // col 0 also after writing the last column
  int margin_top_ = 0, margin_bottom_ = 0;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool shapes_ = true;
  bool shape_sent_ = false;  // the underline, as far as we know
  bool shape_touched_ = false;

  Frame last_{};
  bool have_last_ = false;
};

}  // namespace qbx::term
