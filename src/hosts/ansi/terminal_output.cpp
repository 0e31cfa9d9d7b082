#include "hosts/ansi/terminal_output.h"

#include <cstring>
#include <string>

namespace qbx::term {

ScreenWriter::ScreenWriter(ColorMode mode) : encoder_(mode) { Invalidate(); }

void ScreenWriter::SetMode(ColorMode mode) {
  if (mode == encoder_.mode()) return;
  encoder_.set_mode(mode);
  Invalidate();
}

void ScreenWriter::SetGlyphEncoding(GlyphEncoding glyphs) {
  if (glyphs == encoder_.glyphs()) return;
  encoder_.set_glyphs(glyphs);
  Invalidate();
}

void ScreenWriter::SetTerminalSize(int columns, int rows) {
  if (columns == term_columns_ && rows == term_rows_) return;
  term_columns_ = columns;
  term_rows_ = rows;
  row_offset_ = rows > kScreenRows ? (rows - kScreenRows) / 2 : 0;
  column_offset_ = columns > kScreenColumns ? (columns - kScreenColumns) / 2 : 0;
  Invalidate();
}

void ScreenWriter::Invalidate() {
  clear_pending_ = true;
  have_last_ = false;
  for (auto& row : sent_)
    for (auto& cell : row) cell = DrawnCell{};
  for (auto& h : sent_hash_) h = 0;
  encoder_.ForgetPen();
  cur_row_ = cur_col_ = 0;
  margin_top_ = margin_bottom_ = 0;
  cursor_shown_ = -1;
  shape_sent_ = false;  // a resumed terminal has its own shape back
}

uint64_t ScreenWriter::RowHash(const DrawnCell* row) const {
  uint64_t h = 1469598103934665603ULL;
  for (int c = 0; c < kScreenColumns; ++c) {
    h = (h ^ row[c].fg) * 1099511628211ULL;
    h = (h ^ row[c].bg) * 1099511628211ULL;
    h = (h ^ row[c].ch) * 1099511628211ULL;
  }
  return h;
}

bool ScreenWriter::RowsEqual(const DrawnCell* a, const DrawnCell* b) const {
  for (int c = 0; c < kScreenColumns; ++c)
    if (!(a[c] == b[c])) return false;
  return true;
}

bool ScreenWriter::LineFeedSafe() const {
  // A line feed at the bottom margin (or the last line) would scroll.
  return !Bbs() && margin_top_ != 0 && cur_row_ != 0 && cur_row_ != margin_bottom_ && cur_row_ < term_rows_;
}

void ScreenWriter::AppendMove(int screen_row, int screen_col, std::string& out) const {
  const int row = screen_row + row_offset_, col = screen_col + column_offset_;
  if (cur_row_ == row && cur_col_ == col) return;
  // Absolute: always correct.
  std::string best;
  esc::AppendCursorPosition(best, static_cast<unsigned>(row), static_cast<unsigned>(col));

  auto horizontal = [&](int from_col, std::string& s) {
    if (from_col == col) return;
    std::string h;
    if (col == 1) {
      h = esc::kCarriageReturn;
    } else {
      if (Bbs())
        h = best;  // no CHA: the absolute move, unless a relative one is shorter
      else
        esc::AppendCsi(h, static_cast<unsigned>(col), 'G');  // CHA
      if (from_col > 0) {
        std::string rel;
        if (col > from_col) {
          if (col - from_col == 1)
            rel = esc::kCursorRight;
          else
            esc::AppendCsi(rel, static_cast<unsigned>(col - from_col), 'C');  // CUF
        } else if (from_col - col <= 3 && !Bbs()) {  // some BBS clients draw BS as a glyph
          rel.assign(static_cast<size_t>(from_col - col), esc::kBackspace);
        } else {
          esc::AppendCsi(rel, static_cast<unsigned>(from_col - col), 'D');  // CUB
        }
        if (rel.size() < h.size()) h = rel;
      }
    }
    s += h;
  };
  auto consider = [&](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };

  if (cur_row_ == row && (cur_col_ != 0 || !Bbs())) {
    std::string s;
    horizontal(cur_col_, s);
    consider(std::move(s));
  } else if (cur_row_ != 0 && row == cur_row_ + 1 && LineFeedSafe()) {
    // Raw output: LF moves down and keeps the column.
    std::string s(esc::kLineFeed);
    horizontal(cur_col_, s);
    consider(std::move(s));
  } else if (cur_row_ != 0 && cur_col_ != 0 && margin_top_ == 1 && margin_bottom_ == term_rows_) {
    std::string s;
    if (row > cur_row_)
      esc::AppendCsi(s, static_cast<unsigned>(row - cur_row_), 'B');  // CUD
    else
      esc::AppendCsi(s, static_cast<unsigned>(cur_row_ - row), 'A');  // CUU
    horizontal(cur_col_, s);
    consider(std::move(s));
  }
  out += best;
}

void ScreenWriter::MoveTo(int row, int col, std::string& out) {
  AppendMove(row, col, out);
  cur_row_ = row + row_offset_;
  cur_col_ = col + column_offset_;
}

void ScreenWriter::EmitCell(const DrawnCell& d, std::string& out) {
  encoder_.AppendCell(d, out);
  if (cur_col_ == term_columns_)
    cur_col_ = 0, cur_row_ = Bbs() ? 0 : cur_row_;  // wrap pending (or done, on a BBS client)
  else if (cur_col_ != 0)
    ++cur_col_;
}

void ScreenWriter::ApplyScroll(int top, int bottom, int n, bool up, std::string& out) {
  // The region spans the terminal's whole width: in a terminal wider than
  // the screen the blanks beside it move with it, and the rows that scroll
  // in take the current background there, so reset it first.
  if (term_columns_ > kScreenColumns && encoder_.pen_known()) encoder_.ResetPen(out);
  const int term_top = top + row_offset_, term_bottom = bottom + row_offset_;
  if (margin_top_ != term_top || margin_bottom_ != term_bottom) {
    if (term_top == 1 && term_bottom == term_rows_)
      out += esc::kMarginsOff;
    else
      esc::AppendCsi(out, static_cast<unsigned>(term_top), static_cast<unsigned>(term_bottom), 'r');  // DECSTBM
    margin_top_ = term_top;
    margin_bottom_ = term_bottom;
    cur_row_ = 1;  // DECSTBM homes the cursor
    cur_col_ = 1;
  }
  // A line feed at the bottom margin (or a reverse index at the top one)
  // scrolls the region on every VT100 descendant, the Linux console too,
  // which lacks SU and SD; and it leaves the cursor where the new row goes.
  MoveTo(up ? bottom : top, 1, out);
  for (int i = 0; i < n; ++i) out += up ? esc::kLineFeed : esc::kReverseIndex;

  const int t = top - 1, b = bottom - 1;  // 0-based
  if (up) {
    for (int r = t; r <= b - n; ++r) {
      std::memcpy(sent_[r], sent_[r + n], sizeof sent_[r]);
      sent_hash_[r] = sent_hash_[r + n];
    }
    for (int r = b - n + 1; r <= b; ++r) {
      for (auto& cell : sent_[r]) cell = DrawnCell{};
      sent_hash_[r] = 0;
    }
  } else {
    for (int r = b; r >= t + n; --r) {
      std::memcpy(sent_[r], sent_[r - n], sizeof sent_[r]);
      sent_hash_[r] = sent_hash_[r - n];
    }
    for (int r = t; r < t + n; ++r) {
      for (auto& cell : sent_[r]) cell = DrawnCell{};
      sent_hash_[r] = 0;
    }
  }
}

void ScreenWriter::ScrollWholeScreenIfWorthIt(std::string& out) {
  // ANSI.SYS has no scroll region, but a line feed on the last row scrolls
  // the whole screen up on every client: worth it when most rows moved up
  // together (the info screen), counting the rows it disturbs.
  bool in_place[kScreenRows];
  for (int r = 0; r < kScreenRows; ++r) in_place[r] = want_hash_[r] == sent_hash_[r] && RowsEqual(want_[r], sent_[r]);
  int best_n = 0, best_net = 0;
  for (int n = 1; n < kScreenRows; ++n) {
    int net = 0;
    for (int r = 0; r < kScreenRows; ++r) {
      const bool arrives = r + n < kScreenRows && want_hash_[r] == sent_hash_[r + n] &&
                           sent_[r + n][0].fg != kUnknownColour && RowsEqual(want_[r], sent_[r + n]);
      net += (arrives && !in_place[r] ? 1 : 0) - (!arrives && in_place[r] ? 1 : 0);
    }
    if (net > best_net) best_net = net, best_n = n;
  }
  if (best_n == 0) return;
  // The rows that scroll in are blank in the current background: black.
  encoder_.AppendColours(kAnyColour, AnsiBbsColour(0), out);
  ApplyScroll(1, kScreenRows, best_n, true, out);
  for (int r = kScreenRows - best_n; r < kScreenRows; ++r) {
    for (auto& cell : sent_[r]) cell = {kAnyColour, AnsiBbsColour(0), ' '};
    sent_hash_[r] = RowHash(sent_[r]);
  }
}

void ScreenWriter::ScrollIfWorthIt(std::string& out) {
  bool in_place[kScreenRows];
  bool any_changed = false;
  for (int r = 0; r < kScreenRows; ++r) {
    in_place[r] = want_hash_[r] == sent_hash_[r] && RowsEqual(want_[r], sent_[r]);
    any_changed |= !in_place[r];
  }
  if (!any_changed) return;

  int best_net = 0, best_top = 0, best_bottom = 0, best_n = 0;
  bool best_up = true;
  auto shifted_equal = [&](int r, int from) {
    return want_hash_[r] == sent_hash_[from] && sent_[from][0].fg != kUnknownColour &&
           RowsEqual(want_[r], sent_[from]);
  };
  for (int n = 1; n < kScreenRows; ++n) {
    for (int dir = 0; dir < 2; ++dir) {
      const bool up = dir == 0;
      int run_start = -1, gain = 0;
      for (int r = 0; r <= kScreenRows; ++r) {
        const int from = up ? r + n : r - n;
        const bool match = r < kScreenRows && from >= 0 && from < kScreenRows && shifted_equal(r, from);
        if (match) {
          if (run_start < 0) {
            run_start = r;
            gain = 0;
          }
          if (!in_place[r]) ++gain;
          continue;
        }
        if (run_start >= 0) {
          const int run_end = r - 1;
          // The region holds the run and the n rows that scroll in.
          const int top = up ? run_start : run_start - n;
          const int bottom = up ? run_end + n : run_end;
          int loss = 0;
          for (int i = 0; i < n; ++i) {
            const int in_row = up ? bottom - i : top + i;
            if (in_place[in_row]) ++loss;
          }
          const int net = gain - loss;
          if (net > best_net) {
            best_net = net;
            best_top = top;
            best_bottom = bottom;
            best_n = n;
            best_up = up;
          }
          run_start = -1;
        }
      }
    }
  }
  if (best_net > 0) ApplyScroll(best_top + 1, best_bottom + 1, best_n, best_up, out);
}

void ScreenWriter::DrawRow(int r, std::string& out) {
  const DrawnCell* want = want_[r];
  DrawnCell* sent = sent_[r];
  int c = 0;
  while (c < kScreenColumns && sent[c] == want[c]) ++c;
  if (c == kScreenColumns) return;
  MoveTo(r + 1, c + 1, out);
  std::string trial, move;
  for (;;) {
    EmitCell(want[c], out);
    sent[c] = want[c];
    int d = c + 1;
    while (d < kScreenColumns && sent[d] == want[d]) ++d;
    if (d == kScreenColumns) break;
    if (d > c + 1) {
      // Re-send the unchanged cells in between when that is shorter than
      // moving over them.
      move.clear();
      AppendMove(r + 1, d + 1, move);
      bool filled = false;
      if (d - c - 1 <= 8 && cur_col_ != 0) {
        trial.clear();
        const Encoder::Pen pen = encoder_.pen();
        const int col = cur_col_, row = cur_row_;
        for (int g = c + 1; g < d; ++g) EmitCell(sent[g], trial);
        if (trial.size() <= move.size()) {
          out += trial;
          filled = true;
        } else {
          encoder_.set_pen(pen);
          cur_col_ = col;
          cur_row_ = row;
        }
      }
      if (!filled) MoveTo(r + 1, d + 1, out);
    }
    c = d;
  }
  sent_hash_[r] = want_hash_[r];
}

void ScreenWriter::Render(const Frame& f, std::string& out) {
  if (have_last_ && std::memcmp(f.cells, last_.cells, sizeof f.cells) == 0 &&
      std::memcmp(f.colors, last_.colors, sizeof f.colors) == 0 && f.cursor_column == last_.cursor_column &&
      f.cursor_row == last_.cursor_row && f.cursor_visible == last_.cursor_visible)
    return;
  last_ = f;
  have_last_ = true;

  // Written straight into `out`, the synchronized output put around it
  // afterwards if it came out large.
  const size_t start = out.size();
  if (clear_pending_ && Bbs()) {
    // ANSI.SYS clears in the current colours and homes the cursor; say
    // where it is anyway, for the clients that do not.
    esc::AppendAll(out, {esc::kSgrResetSpelled, esc::kEraseScreen, esc::kCursorHome});
    clear_pending_ = false;
    cur_row_ = cur_col_ = 1;
    margin_top_ = 1;
    margin_bottom_ = term_rows_;
    encoder_.set_pen({AnsiBbsColour(7), AnsiBbsColour(0), 0});
    for (auto& row : sent_)
      for (auto& cell : row) cell = {kAnyColour, AnsiBbsColour(0), ' '};
    for (int r = 0; r < kScreenRows; ++r) sent_hash_[r] = RowHash(sent_[r]);
  } else if (clear_pending_) {
    // Margins off (homes the cursor), plain colours, an empty screen.
    out += esc::kMarginsOff;
    encoder_.ResetPen(out);
    out += esc::kEraseScreen;
    clear_pending_ = false;
    cur_row_ = cur_col_ = 1;
    margin_top_ = 1;
    margin_bottom_ = term_rows_;
  }
  if (!f.cursor_visible && cursor_shown_ != 0) {
    out += esc::kCursorHide;
    cursor_shown_ = 0;
  }
  if (encoder_.mode() == ColorMode::TerminalPalette) encoder_.ProgramPalette(f, out);

  ColourCode codes[16];
  encoder_.ColourCodes(f.colors, codes);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) want_[r][c] = Encoder::Look(f.cells[r][c], codes);
    if (Bbs()) {
      for (auto& d : want_[r])
        if (d.bg != kAnyColour) d.bg = AnsiBbsColour(static_cast<uint8_t>(d.bg & 7));
      if (r == kScreenRows - 1) want_[r][kScreenColumns - 1] = sent_[r][kScreenColumns - 1];
    }
    want_hash_[r] = RowHash(want_[r]);
  }

  if (!Bbs()) {
    ScrollIfWorthIt(out);
  } else {
    ScrollWholeScreenIfWorthIt(out);
    // The last cell stays as the terminal has it, scrolled or not.
    want_[kScreenRows - 1][kScreenColumns - 1] = sent_[kScreenRows - 1][kScreenColumns - 1];
    want_hash_[kScreenRows - 1] = RowHash(want_[kScreenRows - 1]);
  }
  for (int r = 0; r < kScreenRows; ++r) DrawRow(r, out);

  if (f.cursor_visible) {
    MoveTo(f.cursor_row, f.cursor_column, out);
    if (shapes_ && !shape_sent_) {
      out += esc::kCursorShapeUnderline;
      shape_sent_ = shape_touched_ = true;
    }
    if (cursor_shown_ != 1) {
      out += esc::kCursorShow;
      cursor_shown_ = 1;
    }
  }

  if (out.size() - start > kSyncThreshold && !Bbs()) {
    out.insert(start, esc::kSyncBegin);
    out += esc::kSyncEnd;
  }
}

}  // namespace qbx::term
