/*
 * Turns the emulated 80 x 25 text frame into escape sequences while sending as few bytes as it
 * can. Render normalises each cell into a Drawn (two colour codes tagged with their kind in the
 * top byte, plus one code page 437 byte) and compares each row with sent_, its mirror of what the
 * terminal shows. It may then scroll a region (in Bbs() mode, the whole screen) when that saves
 * redrawn rows, and rewrites only the differing cells along the cheapest cursor moves. The cursor,
 * colours, margins and bold state it tracks must match the terminal; Invalidate forgets them, so
 * the next Render clears and repaints. ExitText reuses the same colour and glyph rules for the
 * text left after exit.
 */
#include "hosts/terminal/terminal_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "hosts/terminal/input_decoder.h"

namespace qbx::term {

namespace {

// A colour code carries its kind in the top byte and its value in the low 24 bits, so two codes
// compare equal only when both kind and value match; AppendColourParams splits them again.
constexpr uint32_t kKindTrue = 1u << 24;
constexpr uint32_t kKind256 = 2u << 24;
constexpr uint32_t kKind16 = 3u << 24;
constexpr uint32_t kKindPalette = 4u << 24;
constexpr uint32_t kKindBbs = 5u << 24;

// Digits are gathered lowest first and appended in reverse; the do-while makes zero yield "0".
void AppendNum(std::string& out, unsigned v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

void AppendCsi(std::string& out, unsigned n, char final_byte) {
  out += "\x1b[";
  AppendNum(out, n);
  out.push_back(final_byte);
}

// Example in TrueColor: (170, 85, 0) becomes kKindTrue | 0xAA5500. TerminalPalette ignores the RGB
// and keeps the ANSI index of the VGA colour, because ProgramPalette sets that palette entry to
// the RGB instead.
uint32_t ColourCodeFor(ColorMode mode, const Rgb& c, int vga_colour) {
  switch (mode) {
    case ColorMode::TrueColor:
      return kKindTrue | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    case ColorMode::Indexed256:
      return kKind256 | Nearest256(c);
    case ColorMode::Ansi16:
      return kKind16 | Nearest16(c);
    case ColorMode::TerminalPalette:
      return kKindPalette | AnsiIndexOf(static_cast<uint8_t>(vga_colour));
    case ColorMode::AnsiBbs:
      return kKindBbs | Nearest16(c);
  }
  return kKindTrue;
}

// Example: a kKind16 value of 12 as foreground gives 94 (90 + 4), and a value of 3 as background
// gives 43; the palette and Bbs kinds take the same last branch.
void AppendColourParams(uint32_t code, bool background, std::string& out) {
  const uint32_t kind = code & 0xFF000000u;
  const uint32_t v = code & 0x00FFFFFFu;
  if (kind == kKindTrue) {
    out += background ? "48;2;" : "38;2;";
    AppendNum(out, (v >> 16) & 0xFF);
    out.push_back(';');
    AppendNum(out, (v >> 8) & 0xFF);
    out.push_back(';');
    AppendNum(out, v & 0xFF);
  } else if (kind == kKind256) {
    out += background ? "48;5;" : "38;5;";
    AppendNum(out, v);
  } else {
    // ANSI 30-37 / 40-47, bright 90-97 / 100-107.
    const unsigned base = v < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    AppendNum(out, base + (v & 7));
  }
}

// Appends the SGR that takes the terminal from (cur_fg, cur_bg) to the
// wanted colours; kAny needs nothing.
void AppendSgrFor(uint32_t fg, uint32_t bg, uint32_t& cur_fg, uint32_t& cur_bg, std::string& out) {
  // kAny marks a side of the cell that does not show, so whatever colour the terminal has there is
  // kept.
  const bool set_fg = fg != ScreenWriter::kAny && fg != cur_fg;
  const bool set_bg = bg != ScreenWriter::kAny && bg != cur_bg;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) AppendColourParams(fg, false, out);
  if (set_fg && set_bg) out.push_back(';');
  if (set_bg) AppendColourParams(bg, true, out);
  out.push_back('m');
  if (set_fg) cur_fg = fg;
  if (set_bg) cur_bg = bg;
}

struct GlyphTable {
  std::array<std::array<char, 4>, 256> bytes{};  // UTF-8, length in [3]
  // Built once through Glyphs(): the UTF-8 of each code page 437 byte, with 00h, FFh and any byte
  // mapping to code point 0 drawn as a space; the fourth byte holds the length.
  GlyphTable() {
    for (int i = 0; i < 256; ++i) {
      char32_t u = (i == 0x00 || i == 0xFF) ? U' ' : Cp437ToUnicode(static_cast<uint8_t>(i));
      if (u == 0) u = U' ';
      std::string utf8;
      AppendUtf8(utf8, u);
      auto& b = bytes[i];
      std::copy(utf8.begin(), utf8.end(), b.begin());
      b[3] = static_cast<char>(utf8.size());
    }
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// The cell as it looks: 00h and FFh are blanks; a blank shows no
// foreground, a full block no background, and a character in its own
// background colour is a blank.
ScreenWriter::Drawn Normalize(const TextCell& cell, const uint32_t* codes) {
  // Example: attribute 1Fh takes its foreground from codes[15] and its background from codes[1];
  // bit 7 never picks a colour. Blanks get a kAny foreground, so AppendSgr keeps the current one.
  uint8_t ch = cell.ch;
  if (ch == 0x00 || ch == 0xFF) ch = ' ';
  const uint32_t fg = codes[cell.attr & 0x0F];
  const uint32_t bg = codes[(cell.attr >> 4) & 0x07];
  if (ch == ' ' || fg == bg) return {ScreenWriter::kAny, bg, ' '};
  if (ch == 0xDB) return {fg, ScreenWriter::kAny, ch};
  return {fg, bg, ch};
}

}  // namespace

// Compares the nearest 6x6x6 cube entry with the nearest grey-ramp step by squared distance.
// Example: (100, 100, 100) has cube levels 95 (distance 75) and ramp grey 98 (distance 12), so it
// returns 232 + 9 = 241; (255, 0, 0) is exact in the cube and returns 16 + 36 * 5 = 196.
uint8_t Nearest256(Rgb c) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [&](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  auto dist = [](int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
  };
  const int ri = nearest_level(c.r), gi = nearest_level(c.g), bi = nearest_level(c.b);
  const int cube_d = dist(c.r, c.g, c.b, kLevels[ri], kLevels[gi], kLevels[bi]);
  // Grey ramp 232-255: 8 + 10 i.
  const int avg = (c.r + c.g + c.b) / 3;
  // Rounds to the nearest step: an average of 100 gives (100 - 3) / 10 = 9. The clamps keep very
  // dark or very light greys within 0 to 23.
  int gi_ramp = (avg - 8 + 5) / 10;
  if (gi_ramp < 0) gi_ramp = 0;
  if (gi_ramp > 23) gi_ramp = 23;
  const int grey = 8 + 10 * gi_ramp;
  const int grey_d = dist(c.r, c.g, c.b, grey, grey, grey);
  if (grey_d < cube_d) return static_cast<uint8_t>(232 + gi_ramp);
  return static_cast<uint8_t>(16 + 36 * ri + 6 * gi + bi);
}

// Scans the sixteen mode 3 colours in VGA bit order (4 red, 2 green, 1 blue, 8 bright) for the
// least squared distance, keeping the lower index on ties, and returns the winner through
// AnsiIndexOf.
uint8_t Nearest16(Rgb c) {
  int best = 0;
  long best_d = -1;
  for (int v = 0; v < 16; ++v) {
    // The mode 3 colours: rgbRGB levels 0, 85, 170, 255 (brown's green at 85).
    const int hi = (v & 8) ? 85 : 0;
    int r = ((v & 4) ? 170 : 0) + hi, g = ((v & 2) ? 170 : 0) + hi, b = ((v & 1) ? 170 : 0) + hi;
    if (v == 6) g = 85;
    const long d = long{c.r - r} * (c.r - r) + long{c.g - g} * (c.g - g) + long{c.b - b} * (c.b - b);
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = v;
    }
  }
  return AnsiIndexOf(static_cast<uint8_t>(best));
}

std::string_view GlyphUtf8(uint8_t cp437) {
  const auto& b = Glyphs().bytes[cp437];
  return {b.data(), static_cast<size_t>(b[3])};
}

// Raw mode sends each byte as itself, except that control bytes below 20h, 7Fh and FFh are sent as
// spaces so that nothing but a glyph reaches the terminal.
std::string_view GlyphBytes(uint8_t cp437, bool raw_cp437) {
  if (!raw_cp437) return GlyphUtf8(cp437);
  static const std::array<char, 256> kBytes = [] {
    std::array<char, 256> b{};
    for (int i = 0; i < 256; ++i) b[i] = static_cast<char>(i < 0x20 || i == 0x7F || i == 0xFF ? ' ' : i);
    return b;
  }();
  return {&kBytes[cp437], 1};
}

// ---------------------------------------------------------------- writer

ScreenWriter::ScreenWriter(ColorMode mode) : mode_(mode) { Invalidate(); }

// A new mode changes every colour code, so the whole screen must be repainted.
void ScreenWriter::SetMode(ColorMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Invalidate();
}

// Centres the 80 x 25 screen: a 100 x 30 terminal gives a row offset of 2 and a column offset of
// 10, and a smaller one gives no offset.
void ScreenWriter::SetTerminalSize(int columns, int rows) {
  if (columns == term_columns_ && rows == term_rows_) return;
  term_columns_ = columns;
  term_rows_ = rows;
  row_offset_ = rows > kScreenRows ? (rows - kScreenRows) / 2 : 0;
  column_offset_ = columns > kScreenColumns ? (columns - kScreenColumns) / 2 : 0;
  Invalidate();
}

// Forgets all that the terminal is known to show. A row or column of 0, cursor_shown_ or bold_ of
// -1, and kUnknown colours all mean unknown, so later moves and SGRs are sent in full and the next
// Render clears the screen first.
void ScreenWriter::Invalidate() {
  clear_pending_ = true;
  have_last_ = false;
  for (auto& row : sent_)
    for (auto& cell : row) cell = Drawn{};
  for (auto& h : sent_hash_) h = 0;
  cur_fg_ = cur_bg_ = kUnknown;
  cur_row_ = cur_col_ = 0;
  margin_top_ = margin_bottom_ = 0;
  cursor_shown_ = -1;
  shape_sent_ = false;  // a resumed terminal has its own shape back
  bold_ = -1;
}

uint32_t ScreenWriter::ColourCode(const Rgb& c, int vga_colour) const { return ColourCodeFor(mode_, c, vga_colour); }

void ScreenWriter::AppendSgr(uint32_t fg, uint32_t bg, std::string& out) {
  if (Bbs())
    AppendSgrBbs(fg, bg, out);
  else
    AppendSgrFor(fg, bg, cur_fg_, cur_bg_, out);
}

// Example: from grey (bold off) to bright colour 12 sends ESC[1;34m, because brightness goes
// through bold and 12 & 7 is 4. Bright backgrounds are folded to their dark colour.
void ScreenWriter::AppendSgrBbs(uint32_t fg, uint32_t bg, std::string& out) {
  // Bright foregrounds are bold ones; ANSI.SYS knows no SGR 22, so the way
  // back to a dark foreground is SGR 0, which resets the background too.
  // Backgrounds are the eight dark colours (no iCE colours).
  if (bg != kAny) bg = kKindBbs | (bg & 7);
  const bool set_fg = fg != kAny && fg != cur_fg_;
  if (!set_fg && (bg == kAny || bg == cur_bg_)) return;
  out += "\x1b[";
  const size_t start = out.size();
  auto param = [&](unsigned v) {
    if (out.size() > start) out.push_back(';');
    AppendNum(out, v);
  };
  if (set_fg) {
    const bool bright = (fg & 8) != 0;
    // SGR 0 leaves grey on black, so cur_fg_ and cur_bg_ record that, and the background test
    // below then resends any other background.
    if (!bright && bold_ != 0) {
      param(0);  // grey on black
      bold_ = 0;
      cur_fg_ = kKindBbs | 7;
      cur_bg_ = kKindBbs | 0;
    } else if (bright && bold_ != 1) {
      param(1);
      bold_ = 1;
    }
    // The colour number is sent when it differs or is unknown; a change of brightness alone was
    // already made by SGR 0 or SGR 1.
    if ((cur_fg_ & 7) != (fg & 7) || cur_fg_ == kUnknown) param(30 + (fg & 7));
    cur_fg_ = fg;
  }
  if (bg != kAny && bg != cur_bg_) {
    param(40 + (bg & 7));
    cur_bg_ = bg;
  }
  out.push_back('m');
}

void ScreenWriter::AppendColour(uint32_t code, bool background, std::string& out) const {
  AppendColourParams(code, background, out);
}

// Hashes the fg, bg and character of every cell; callers compare hashes first and confirm a match
// with RowsEqual, so a hash collision costs only the full comparison.
uint64_t ScreenWriter::RowHash(const Drawn* row) const {
  uint64_t h = 1469598103934665603ULL;
  for (int c = 0; c < kScreenColumns; ++c) {
    h = (h ^ row[c].fg) * 1099511628211ULL;
    h = (h ^ row[c].bg) * 1099511628211ULL;
    h = (h ^ row[c].ch) * 1099511628211ULL;
  }
  return h;
}

bool ScreenWriter::RowsEqual(const Drawn* a, const Drawn* b) const {
  for (int c = 0; c < kScreenColumns; ++c)
    if (!(a[c] == b[c])) return false;
  return true;
}

// Requires the margins and the row to be known, the row not to be the bottom margin, and the row
// to lie above the terminal's last line; never used in Bbs() mode.
bool ScreenWriter::LineFeedSafe() const {
  // A line feed at the bottom margin (or the last line) would scroll.
  return !Bbs() && margin_top_ != 0 && cur_row_ != 0 && cur_row_ != margin_bottom_ && cur_row_ < term_rows_;
}

// Builds the absolute CUP, then tries a horizontal move on the same row, LF plus a horizontal
// move, or CUU/CUD plus a horizontal move, and keeps the shortest. Example: from row 10, column 20
// to column 23, CUP is ESC[10;23H (8 bytes), CHA is ESC[23G (5 bytes) and CUF is ESC[3C (4 bytes),
// so CUF wins.
void ScreenWriter::AppendMove(int screen_row, int screen_col, std::string& out) const {
  const int row = screen_row + row_offset_, col = screen_col + column_offset_;
  if (cur_row_ == row && cur_col_ == col) return;
  // Absolute: always correct.
  std::string best = "\x1b[";
  if (row != 1 || col != 1) AppendNum(best, static_cast<unsigned>(row));
  if (col != 1) {
    best.push_back(';');
    AppendNum(best, static_cast<unsigned>(col));
  }
  best.push_back('H');

  auto horizontal = [&](int from_col, std::string& s) {
    if (from_col == col) return;
    std::string h;
    if (col == 1) {
      h = "\r";
    } else {
      if (Bbs())
        h = best;  // no CHA: the absolute move, unless a relative one is shorter
      else
        AppendCsi(h, static_cast<unsigned>(col), 'G');
      // A from_col of 0 means the column is unknown after a pending wrap, so no relative move can
      // be measured from it.
      if (from_col > 0) {
        std::string rel;
        if (col > from_col) {
          if (col - from_col == 1)
            rel = "\x1b[C";
          else
            AppendCsi(rel, static_cast<unsigned>(col - from_col), 'C');
        } else if (from_col - col <= 3 && !Bbs()) {  // some BBS clients draw BS as a glyph
          rel.assign(static_cast<size_t>(from_col - col), '\b');
        } else {
          AppendCsi(rel, static_cast<unsigned>(from_col - col), 'D');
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
    std::string s = "\n";
    horizontal(cur_col_, s);
    consider(std::move(s));
  } else if (cur_row_ != 0 && cur_col_ != 0 && margin_top_ == 1 && margin_bottom_ == term_rows_) {
    std::string s;
    if (row > cur_row_)
      AppendCsi(s, static_cast<unsigned>(row - cur_row_), 'B');
    else
      AppendCsi(s, static_cast<unsigned>(cur_row_ - row), 'A');
    horizontal(cur_col_, s);
    consider(std::move(s));
  }
  out += best;
}

// AppendMove only measures and emits; MoveTo also commits the new terminal position, which DrawRow
// avoids when it is only pricing a move.
void ScreenWriter::MoveTo(int row, int col, std::string& out) {
  AppendMove(row, col, out);
  cur_row_ = row + row_offset_;
  cur_col_ = col + column_offset_;
}

// Writing in the last column leaves the terminal's wrap pending, so the column becomes unknown; in
// Bbs() mode the wrap has already happened, so the row is unknown as well. An unknown column stays
// unknown.
void ScreenWriter::EmitCell(const Drawn& d, std::string& out) {
  AppendSgr(d.fg, d.bg, out);
  out += GlyphBytes(d.ch, raw_cp437_ || Bbs());
  if (cur_col_ == term_columns_)
    cur_col_ = 0, cur_row_ = Bbs() ? 0 : cur_row_;  // wrap pending (or done, on a BBS client)
  else if (cur_col_ != 0)
    ++cur_col_;
}

// Marks the colours the frame shows: every background, and the foreground only under non-blank
// characters. Each such colour whose ANSI slot does not already hold its RGB is set with OSC 4,
// and touched_mask_ records the slot so the teardown can restore it.
void ScreenWriter::ProgramPalette(const Frame& f, std::string& out) {
  uint16_t used = 0;
  for (const auto& row : f.cells)
    for (const auto& cell : row) {
      used |= static_cast<uint16_t>(1u << ((cell.attr >> 4) & 7));
      if (cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) used |= static_cast<uint16_t>(1u << (cell.attr & 15));
    }
  static constexpr char kHex[] = "0123456789abcdef";
  for (int c = 0; c < 16; ++c) {
    if (!(used & (1u << c))) continue;
    const uint8_t a = AnsiIndexOf(static_cast<uint8_t>(c));
    const Rgb& rgb = f.colors[c];
    if ((programmed_mask_ & (1u << a)) && programmed_[a] == rgb) continue;
    out += "\x1b]4;";
    AppendNum(out, a);
    out += ";rgb:";
    for (uint8_t v : {rgb.r, rgb.g, rgb.b}) {
      out.push_back(kHex[v >> 4]);
      out.push_back(kHex[v & 15]);
      out.push_back('/');
    }
    // The trailing '/' becomes the ESC of the string terminator ESC \.
    out.back() = '\x1b';
    out.push_back('\\');
    programmed_[a] = rgb;
    programmed_mask_ |= static_cast<uint16_t>(1u << a);
    touched_mask_ |= static_cast<uint16_t>(1u << a);
  }
}

// Takes 1-based screen rows. It sets DECSTBM only when the margins differ, and the margins are
// left in place afterwards. Example: scrolling rows 3 to 10 up by 2 sends two line feeds at row
// 10; afterwards sent_ rows 3 to 8 hold the old rows 5 to 10, and rows 9 and 10 are reset so that
// DrawRow redraws them.
void ScreenWriter::ApplyScroll(int top, int bottom, int n, bool up, std::string& out) {
  // The region spans the terminal's whole width: in a terminal wider than
  // the screen the blanks beside it move with it, and the rows that scroll
  // in take the current background there, so reset it first.
  if (term_columns_ > kScreenColumns && (cur_fg_ != kUnknown || cur_bg_ != kUnknown)) {
    out += "\x1b[m";
    cur_fg_ = cur_bg_ = kUnknown;
  }
  const int term_top = top + row_offset_, term_bottom = bottom + row_offset_;
  if (margin_top_ != term_top || margin_bottom_ != term_bottom) {
    if (term_top == 1 && term_bottom == term_rows_) {
      out += "\x1b[r";
    } else {
      out += "\x1b[";
      AppendNum(out, static_cast<unsigned>(term_top));
      out.push_back(';');
      AppendNum(out, static_cast<unsigned>(term_bottom));
      out.push_back('r');
    }
    margin_top_ = term_top;
    margin_bottom_ = term_bottom;
    cur_row_ = 1;  // DECSTBM homes the cursor
    cur_col_ = 1;
  }
  // A line feed at the bottom margin (or a reverse index at the top one)
  // scrolls the region on every VT100 descendant, the Linux console too,
  // which lacks SU and SD; and it leaves the cursor where the new row goes.
  MoveTo(up ? bottom : top, 1, out);
  for (int i = 0; i < n; ++i) out += up ? "\n" : "\x1bM";

  // The mirror must move exactly as the terminal did, otherwise DrawRow would compare against rows
  // that are no longer there.
  const int t = top - 1, b = bottom - 1;  // 0-based
  if (up) {
    for (int r = t; r <= b - n; ++r) {
      std::memcpy(sent_[r], sent_[r + n], sizeof sent_[r]);
      sent_hash_[r] = sent_hash_[r + n];
    }
    for (int r = b - n + 1; r <= b; ++r) {
      for (auto& cell : sent_[r]) cell = Drawn{};
      sent_hash_[r] = 0;
    }
  } else {
    for (int r = b; r >= t + n; --r) {
      std::memcpy(sent_[r], sent_[r - n], sizeof sent_[r]);
      sent_hash_[r] = sent_hash_[r - n];
    }
    for (int r = t; r < t + n; ++r) {
      for (auto& cell : sent_[r]) cell = Drawn{};
      sent_hash_[r] = 0;
    }
  }
}

// For each shift n it scores the rows that become right by scrolling minus the rows already right
// that scrolling would spoil, and keeps the best positive score. Example: a screen whose 24 lower
// rows all moved up one scores 24 for n = 1.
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
                           sent_[r + n][0].fg != kUnknown && RowsEqual(want_[r], sent_[r + n]);
      net += (arrives && !in_place[r] ? 1 : 0) - (!arrives && in_place[r] ? 1 : 0);
    }
    if (net > best_net) best_net = net, best_n = n;
  }
  if (best_n == 0) return;
  // The rows that scroll in are blank in the current background: black.
  AppendSgrBbs(kAny, kKindBbs | 0, out);
  ApplyScroll(1, kScreenRows, best_n, true, out);
  for (int r = kScreenRows - best_n; r < kScreenRows; ++r) {
    for (auto& cell : sent_[r]) cell = {kAny, kKindBbs | 0, ' '};
    sent_hash_[r] = RowHash(sent_[r]);
  }
}

// Finds, for every shift and direction, each maximal run of rows that would be correct after the
// shift. Each run is scored as the changed rows it fixes minus the in-place rows among the n rows
// scrolled in, and only the single best region is scrolled.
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
    return want_hash_[r] == sent_hash_[from] && sent_[from][0].fg != kUnknown && RowsEqual(want_[r], sent_[from]);
  };
  for (int n = 1; n < kScreenRows; ++n) {
    for (int dir = 0; dir < 2; ++dir) {
      const bool up = dir == 0;
      int run_start = -1, gain = 0;
      // r runs one past the last row so that a run reaching the bottom is still closed and scored.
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

// Skips the unchanged leading cells, moves once, and then writes changed cells. Short unchanged
// gaps are either resent or jumped over, whichever costs fewer bytes. Example: a gap of two plain
// cells costs 2 bytes resent against 4 bytes for ESC[3C.
void ScreenWriter::DrawRow(int r, std::string& out) {
  const Drawn* want = want_[r];
  Drawn* sent = sent_[r];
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
      // Only tried when the column is known. EmitCell into trial changes the tracked state, so
      // that state is saved and put back when the move wins.
      if (d - c - 1 <= 8 && cur_col_ != 0) {
        trial.clear();
        const uint32_t fg = cur_fg_, bg = cur_bg_;
        const int col = cur_col_, row = cur_row_, bold = bold_;
        for (int g = c + 1; g < d; ++g) EmitCell(sent[g], trial);
        if (trial.size() <= move.size()) {
          out += trial;
          filled = true;
        } else {
          cur_fg_ = fg;
          cur_bg_ = bg;
          cur_col_ = col;
          cur_row_ = row;
          bold_ = bold;
        }
      }
      if (!filled) MoveTo(r + 1, d + 1, out);
    }
    c = d;
  }
  sent_hash_[r] = want_hash_[r];
}

// An identical frame produces nothing at all; otherwise it clears if needed, hides the cursor,
// programs the palette, normalises every row, scrolls, redraws the changed cells, then places and
// shows the cursor.
void ScreenWriter::Render(const Frame& f, std::string& out) {
  if (have_last_ && std::memcmp(f.cells, last_.cells, sizeof f.cells) == 0 &&
      std::memcmp(f.colors, last_.colors, sizeof f.colors) == 0 && f.cursor_column == last_.cursor_column &&
      f.cursor_row == last_.cursor_row && f.cursor_visible == last_.cursor_visible)
    return;
  last_ = f;
  have_last_ = true;

  std::string body;
  if (clear_pending_ && Bbs()) {
    // ANSI.SYS clears in the current colours and homes the cursor; say
    // where it is anyway, for the clients that do not.
    body += "\x1b[0m\x1b[2J\x1b[H";
    clear_pending_ = false;
    cur_row_ = cur_col_ = 1;
    margin_top_ = 1;
    margin_bottom_ = term_rows_;
    cur_fg_ = kKindBbs | 7;
    cur_bg_ = kKindBbs | 0;
    bold_ = 0;
    for (auto& row : sent_)
      for (auto& cell : row) cell = {kAny, cur_bg_, ' '};
    for (int r = 0; r < kScreenRows; ++r) sent_hash_[r] = RowHash(sent_[r]);
  } else if (clear_pending_) {
    // Margins off (homes the cursor), plain colours, an empty screen.
    body += "\x1b[r\x1b[m\x1b[2J";
    clear_pending_ = false;
    cur_row_ = cur_col_ = 1;
    margin_top_ = 1;
    margin_bottom_ = term_rows_;
    cur_fg_ = cur_bg_ = kUnknown;
  }
  if (!f.cursor_visible && cursor_shown_ != 0) {
    body += "\x1b[?25l";
    cursor_shown_ = 0;
  }
  if (mode_ == ColorMode::TerminalPalette) ProgramPalette(f, body);

  uint32_t codes[16];
  for (int c = 0; c < 16; ++c) codes[c] = ColourCode(f.colors[c], c);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) want_[r][c] = Normalize(f.cells[r][c], codes);
    if (Bbs()) {
      for (auto& d : want_[r])
        if (d.bg != kAny) d.bg = kKindBbs | (d.bg & 7);
      // In Bbs() mode, writing the bottom-right cell would complete a wrap and scroll the screen,
      // so that cell is always wanted as already sent.
      if (r == kScreenRows - 1) want_[r][kScreenColumns - 1] = sent_[r][kScreenColumns - 1];
    }
    want_hash_[r] = RowHash(want_[r]);
  }

  if (!Bbs()) {
    ScrollIfWorthIt(body);
  } else {
    ScrollWholeScreenIfWorthIt(body);
    // The last cell stays as the terminal has it, scrolled or not.
    want_[kScreenRows - 1][kScreenColumns - 1] = sent_[kScreenRows - 1][kScreenColumns - 1];
    want_hash_[kScreenRows - 1] = RowHash(want_[kScreenRows - 1]);
  }
  for (int r = 0; r < kScreenRows; ++r) DrawRow(r, body);

  if (f.cursor_visible) {
    MoveTo(f.cursor_row, f.cursor_column, body);
    if (shapes_ && !shape_sent_) {
      body += kCursorShapeUnderline;
      shape_sent_ = shape_touched_ = true;
    }
    if (cursor_shown_ != 1) {
      body += "\x1b[?25h";
      cursor_shown_ = 1;
    }
  }

  // Long updates are wrapped in synchronized-output markers, so a terminal that supports them
  // shows the frame in one piece; they are left out in Bbs() mode.
  if (body.size() > kSyncThreshold && !Bbs()) {
    out += "\x1b[?2026h";
    out += body;
    out += "\x1b[?2026l";
  } else {
    out += body;
  }
}

// ---------------------------------------------------------------- exit text

std::string ExitText(const Frame& f, int rows, ColorMode mode, bool raw_cp437) {
  // Each row starts with unknown colours, so its SGRs stand alone. Trailing blanks are dropped, a
  // non-empty row ends with an SGR reset, and every row ends with CR LF.
  std::string out;
  uint32_t codes[16];
  for (int c = 0; c < 16; ++c) codes[c] = ColourCodeFor(mode, f.colors[c], c);
  for (int r = 0; r < rows && r < kScreenRows; ++r) {
    int end = kScreenColumns;
    while (end > 0 && Normalize(f.cells[r][end - 1], codes).ch == ' ') --end;
    uint32_t cur_fg = ScreenWriter::kUnknown, cur_bg = ScreenWriter::kUnknown;
    for (int c = 0; c < end; ++c) {
      const ScreenWriter::Drawn d = Normalize(f.cells[r][c], codes);
      AppendSgrFor(d.fg, d.bg, cur_fg, cur_bg, out);
      out += GlyphBytes(d.ch, raw_cp437);
    }
    if (end > 0) out += "\x1b[m";
    out += "\r\n";
  }
  return out;
}

}  // namespace qbx::term
