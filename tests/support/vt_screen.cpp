/*
 * Interprets bytes as a terminal would. Byte runs a state machine over ground, ESC, CSI, OSC and
 * skipped control strings, passing printable characters to Print, C0 controls to Control, and
 * complete sequences to EscFinal, Csi or Osc. Those update the cell grid, the cursor with its
 * pending wrap, the scroll margins, the private modes, the colours, the kitty keyboard flags stack
 * and the palette. Answers to queries gather in replies_ until TakeReplies drains them. A sequence
 * not modelled is recorded as text in unknown_, so tests can see what the model lacks. The
 * TerminalKind decides the decoding (UTF-8 or code page 437) and which queries get an answer.
 */
#include "vt_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "platform/cp437.h"

namespace qbx::test_support {

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Empty fields are kept: "1;;3" gives {"1", "", "3"} and "" gives {""}, so the first element
// always exists.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// An empty field takes the given default; otherwise atoi, which gives 0 for text that is not a
// number.
int Number(const std::string& s, int empty) { return s.empty() ? empty : std::atoi(s.c_str()); }

// One channel of an XParseColor "rgb:" spec (1 to 4 hex digits) in 8 bits.
uint8_t Channel(const std::string& hex) {
  // Scales an n-digit value to 8 bits with rounding: "8" (max 15) gives (2040 + 7) / 15 = 136 and
  // "ffff" gives 255. An empty channel or one of more than four digits gives 0.
  if (hex.empty() || hex.size() > 4) return 0;
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  const unsigned long max = (1ul << (4 * hex.size())) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

// bottom_ starts at the last row, so the scroll region begins as the whole screen; palette_ starts
// as the kind's own.
VtScreen::VtScreen(int columns, int rows, TerminalKind kind)
    : columns_(columns), rows_(rows), kind_(kind), cells_(static_cast<size_t>(columns * rows)), bottom_(rows - 1),
      palette_(kind.palette) {}

void VtScreen::Feed(std::string_view bytes) {
  // One byte at a time, with the parser state kept in members, so a sequence split across two
  // reads carries on where it stopped.
  for (char c : bytes) Byte(static_cast<uint8_t>(c));
}

std::string VtScreen::TakeReplies() { return std::exchange(replies_, {}); }

std::u32string VtScreen::Row(int row) const {
  std::u32string s;
  for (int c = 0; c < columns_; ++c) s.push_back(At(c, row).ch);
  return s;
}

std::string VtScreen::Dump() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    for (char32_t ch : Row(r)) AppendUtf8(out, ch);
    out += "|\n";
  }
  return out + "keyboard flags " + std::to_string(kitty_flags()) + ", depth " + std::to_string(kitty_depth()) + "\n";
}

bool VtScreen::Mode(int mode, bool unset) const {
  const auto it = modes_.find(mode);
  return it == modes_.end() ? unset : it->second;
}

void VtScreen::Byte(uint8_t b) {
  switch (state_) {
    case State::Ground:
      // Bytes below 0x20 are controls; kinds without UTF-8 map 0x80 and above through code page
      // 437; everything else goes to the UTF-8 decoder.
      if (b == 0x1B)
        state_ = State::Esc;
      else if (b < 0x20)
        Control(b);
      else if (!kind_.utf8 && b >= 0x80)
        Print(Cp437ToUnicode(b));
      else
        Utf8(b);
      return;
    case State::Esc:
      seq_.clear();
      if (b == '[') {
        state_ = State::Csi;
      } else if (b == ']') {
        state_ = State::Osc;
      } else if (b == 'P' || b == '_' || b == '^' || b == 'X') {  // DCS, APC, PM, SOS: skipped
        state_ = State::Str;
      } else if (b >= 0x20 && b <= 0x2F) {  // charset designations and the like
        state_ = State::EscInter;
      } else {
        state_ = State::Ground;
        EscFinal(b);
      }
      return;
    case State::EscInter:
      // Intermediates are swallowed until a final byte of 0x30 or above; the designation has no
      // effect.
      if (b >= 0x30) state_ = State::Ground;
      return;
    case State::Csi:
      // Final bytes are 0x40 to 0x7E; parameters, prefix and intermediates collect in seq_ until
      // then.
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        Csi(static_cast<char>(b));
      } else {
        seq_.push_back(static_cast<char>(b));
      }
      return;
    case State::Osc:
      // The sequence ends on BEL or on ESC plus one more byte, and that byte is dropped whatever
      // it is.
      if (b == 0x07) {
        state_ = State::Ground;
        Osc();
      } else if (b == 0x1B) {
        state_ = State::OscEsc;
      } else {
        seq_.push_back(static_cast<char>(b));
      }
      return;
    case State::OscEsc:  // ST is ESC backslash
      state_ = State::Ground;
      Osc();
      return;
    case State::Str:
      // DCS, APC, PM and SOS bodies are thrown away; BEL or ESC backslash ends them, and ESC
      // followed by anything else goes back to skipping.
      if (b == 0x1B) state_ = State::StrEsc;
      if (b == 0x07) state_ = State::Ground;
      return;
    case State::StrEsc:
      state_ = b == '\\' ? State::Ground : State::Str;
      return;
  }
}

void VtScreen::EscFinal(uint8_t b) {
  switch (b) {
    case '7':  // DECSC
      // Only the position is saved; colours are not.
      saved_ = {row_, col_};
      return;
    case '8':  // DECRC
      std::tie(row_, col_) = saved_;
      wrap_ = false;
      return;
    case 'M':  // RI
      ReverseIndex();
      return;
    case 'D':  // IND
      LineFeed();
      return;
    case 'E':  // NEL
      col_ = 0;
      LineFeed();
      return;
    case '=':  // keypad modes
    case '>':
      return;
    default:
      // Recorded as the final character alone.
      unknown_.push_back(std::string(1, static_cast<char>(b)));
  }
}

void VtScreen::Control(uint8_t b) {
  switch (b) {
    case '\r':
      col_ = 0;
      wrap_ = false;
      break;
    case '\n':
    case 0x0B:
    case 0x0C:
      LineFeed();
      break;
    case '\b':
      if (col_ > 0) --col_;
      wrap_ = false;
      break;
    case '\t':
      // Stops every 8 columns, capped at the last one: from column 77 on 80 columns the cursor
      // goes to 79. A pending wrap is left as it is.
      col_ = std::min((col_ / 8 + 1) * 8, columns_ - 1);
      break;
    case 0x00:
    case 0x07:
    case 0x0E:
    case 0x0F:
      break;
    default:
      // Recorded as "C0 " and the byte's number.
      unknown_.push_back("C0 " + std::to_string(b));
  }
}

void VtScreen::Utf8(uint8_t b) {
  // Each continuation byte adds 6 bits: E2 95 94 gives 0x2 << 12 | 0x15 << 6 | 0x14 = 0x2554. A
  // byte that is not a continuation drops the partial character and starts afresh; a lone
  // continuation byte or a lead byte from F8 up is dropped.
  if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
    utf8_ = (utf8_ << 6) | (b & 0x3F);
    if (--utf8_left_ == 0) Print(utf8_);
    return;
  }
  utf8_left_ = 0;
  if (b < 0x80) return Print(b);
  if ((b & 0xE0) == 0xC0) utf8_ = b & 0x1F, utf8_left_ = 1;
  else if ((b & 0xF0) == 0xE0) utf8_ = b & 0x0F, utf8_left_ = 2;
  else if ((b & 0xF8) == 0xF0) utf8_ = b & 0x07, utf8_left_ = 3;
}

void VtScreen::Print(char32_t ch) {
  if (ch == 0x7F) return;  // DEL draws nothing
  // Deferred wrap: writing the last column sets wrap_ instead of moving, so the 80th character of
  // an 80-column row leaves the cursor on that row, and only the 81st wraps to the next.
  if (wrap_) {
    col_ = 0;
    LineFeed();
  }
  Cell(col_, row_) = {ch, fg_, bg_};
  last_ = ch;
  // printed_ counts every drawn character, REP repeats included.
  ++printed_;
  if (col_ < columns_ - 1)
    ++col_;
  else
    wrap_ = true;
}

void VtScreen::LineFeed() {
  wrap_ = false;
  // Only a line feed on the bottom margin scrolls, and only the region; below the margin the
  // cursor moves down to the last row and stops there.
  if (row_ == bottom_)
    ScrollUp(top_, bottom_, 1);
  else if (row_ < rows_ - 1)
    ++row_;
}

void VtScreen::ReverseIndex() {
  wrap_ = false;
  if (row_ == top_)
    ScrollDown(top_, bottom_, 1);
  else if (row_ > 0)
    --row_;
}

void VtScreen::ScrollUp(int top, int bottom, int n) {
  (n == 1 ? single_scrolls : multi_scrolls) += 1;
  for (int r = top; r <= bottom; ++r)
    for (int c = 0; c < columns_; ++c) Cell(c, r) = r + n <= bottom ? Cell(c, r + n) : Blank();
}

void VtScreen::ScrollDown(int top, int bottom, int n) {
  (n == 1 ? single_scrolls : multi_scrolls) += 1;
  // Bottom-up for the same reason as ScrollUp.
  for (int r = bottom; r >= top; --r)
    for (int c = 0; c < columns_; ++c) Cell(c, r) = r - n >= top ? Cell(c, r - n) : Blank();
}

// From (col1, row1) to (col2, row2) inclusive, in reading order.
void VtScreen::Erase(int col1, int row1, int col2, int row2) {
  // Middle rows are erased whole; cells outside the screen are skipped one by one.
  for (int r = row1; r <= row2; ++r)
    for (int c = (r == row1 ? col1 : 0); c <= (r == row2 ? col2 : columns_ - 1); ++c)
      if (r >= 0 && r < rows_ && c >= 0 && c < columns_) Cell(c, r) = Blank();
}

void VtScreen::Csi(char final) {
  // raw keeps the whole text for unknown_, before prefix and intermediates are stripped.
  const std::string raw = seq_;
  std::string body = raw;
  char prefix = 0;
  if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=')) {
    prefix = body[0];
    body.erase(0, 1);
  }
  std::string intermediate;
  while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
    intermediate.insert(intermediate.begin(), body.back());
    body.pop_back();
  }
  // Parameters; of one with sub-parameters (1:3) the first number counts.
  std::vector<int> p;
  // A missing or empty parameter becomes -1: arg then treats both -1 and 0 as its default, so CSI
  // 0 A moves one row, while arg0 reads either as 0.
  for (const std::string& field : Split(body, ';')) p.push_back(Number(field.substr(0, field.find(':')), -1));
  auto arg = [&](size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
  auto arg0 = [&](size_t i) { return i < p.size() && p[i] >= 0 ? p[i] : 0; };
  auto unknown = [&] { unknown_.push_back("[" + raw + final); };

  // DECSCUSR: the style is kept and every change counted.
  if (intermediate == " " && final == 'q' && prefix == 0) {  // DECSCUSR
    cursor_style_ = arg0(0);
    ++style_changes_;
    return;
  }
  // Any other sequence with intermediates is left unmodelled.
  if (!intermediate.empty()) return unknown();
  // Push with '>', pop with '<' (never the bottom entry), query with '?' only on a kind with the
  // kitty keyboard. With '=', mode 1 sets, 2 ors and anything else clears: top 5 with CSI = 1 ; 3
  // u gives 5 & ~1 = 4. Plain CSI u restores the position as ESC 8 does.
  if (final == 'u') {  // the kitty keyboard flags; plain, SCORC
    if (prefix == '?') {
      if (kind_.kitty_keyboard) replies_ += "\x1b[?" + std::to_string(kitty_flags_.back()) + "u";
    } else if (prefix == '>') {
      kitty_flags_.push_back(arg0(0));
    } else if (prefix == '<') {
      for (int n = arg(0, 1); n > 0 && kitty_flags_.size() > 1; --n) kitty_flags_.pop_back();
    } else if (prefix == '=') {
      const int f = arg0(0), mode = arg(1, 1);
      int& top = kitty_flags_.back();
      top = mode == 1 ? f : mode == 2 ? (top | f) : (top & ~f);
    } else {
      std::tie(row_, col_) = saved_;
      wrap_ = false;
    }
    return;
  }
  if (prefix == '?') {
    if (final == 'h' || final == 'l') {
      // Every listed mode is set or reset; Mode() reports what was recorded.
      for (int m : p) modes_[m] = final == 'h';
      return;
    }
    return unknown();
  }
  if (prefix == '>') {
    // DA2 has one fixed answer for every kind.
    if (final == 'c') replies_ += "\x1b[>1;4000;0c";  // DA2
    else unknown();
    return;
  }
  if (prefix != 0) return unknown();

  switch (final) {
    case 'c':  // DA1
      replies_ += kind_.device_attributes;
      return;
    case 'n':  // DSR
      // DSR 6 answers with a 1-based row and column, only on kinds that report position; DSR 5
      // always answers with a good status.
      if (arg0(0) == 6 && kind_.reports_position) replies_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(col_ + 1) + "R";
      if (arg0(0) == 5) replies_ += "\x1b[0n";
      return;
    case 'm':
      // The raw fields go to Sgr, so colon sub-parameters reach it intact.
      Sgr(Split(body, ';'));
      return;
    case 't':  // window operations, ANSI modes: nothing on the screen
    case 'h':
    case 'l':
      return;
    case 's':
      saved_ = {row_, col_};
      return;
    default:
      break;
  }
  // Every motion and edit below cancels a pending wrap.
  wrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // Absolute, not relative to the margins: a missing or zero value is 1, and values are
      // clamped to the screen.
      row_ = Clamp(arg(0, 1), 1, rows_) - 1;
      col_ = Clamp(arg(1, 1), 1, columns_) - 1;
      return;
    case 'A':  // stops at the top margin when below it
      // With top_ 5, CSI 10 A from row 7 stops at 5, while from row 3 it stops at 0.
      row_ = std::max(row_ - arg(0, 1), row_ >= top_ ? top_ : 0);
      return;
    case 'B':
      row_ = std::min(row_ + arg(0, 1), row_ <= bottom_ ? bottom_ : rows_ - 1);
      return;
    case 'C':
      col_ = std::min(col_ + arg(0, 1), columns_ - 1);
      return;
    case 'D':
      col_ = std::max(col_ - arg(0, 1), 0);
      return;
    case 'E':
      // CNL and CPL ignore the margins and go to column 0.
      row_ = std::min(row_ + arg(0, 1), rows_ - 1), col_ = 0;
      return;
    case 'F':
      row_ = std::max(row_ - arg(0, 1), 0), col_ = 0;
      return;
    case 'G':
    case '`':
      col_ = Clamp(arg(0, 1), 1, columns_) - 1;
      return;
    case 'd':
      row_ = Clamp(arg(0, 1), 1, rows_) - 1;
      return;
    case 'J':
      // 0 erases from the cursor to the end, 1 from the start to the cursor inclusive, 2 and above
      // the whole screen; the cursor does not move.
      if (arg0(0) == 0) Erase(col_, row_, columns_ - 1, rows_ - 1);
      if (arg0(0) == 1) Erase(0, 0, col_, row_);
      if (arg0(0) >= 2) Erase(0, 0, columns_ - 1, rows_ - 1);
      return;
    case 'K':
      if (arg0(0) == 0) Erase(col_, row_, columns_ - 1, row_);
      if (arg0(0) == 1) Erase(0, row_, col_, row_);
      if (arg0(0) == 2) Erase(0, row_, columns_ - 1, row_);
      return;
    case 'X':
      // Clipped at the end of the line; the cursor stays.
      Erase(col_, row_, std::min(columns_ - 1, col_ + arg(0, 1) - 1), row_);
      return;
    case 'b':  // REP
      // Repeats the last printed character, wrapping as printing would.
      for (int n = arg(0, 1); n > 0; --n) Print(last_);
      return;
    case 'r': {  // DECSTBM; the cursor goes home
      // 1-based; the region must have top above bottom, or it resets to the whole screen: CSI 5 ;
      // 5 r gives the full screen. Home is (0, 0), not the region's top.
      const int top = arg(0, 1), bottom = std::min(arg(1, rows_), rows_);
      if (top < bottom) top_ = top - 1, bottom_ = bottom - 1;
      else top_ = 0, bottom_ = rows_ - 1;
      row_ = col_ = 0;
      return;
    }
    case 'S':
      ScrollUp(top_, bottom_, arg(0, 1));
      return;
    case 'T':
      ScrollDown(top_, bottom_, arg(0, 1));
      return;
    case 'L':
    case 'M':
      // Lines are inserted or deleted only with the cursor inside the region, shifting from its
      // row down to the bottom margin.
      if (row_ >= top_ && row_ <= bottom_) {
        if (final == 'L')
          ScrollDown(row_, bottom_, arg(0, 1));
        else
          ScrollUp(row_, bottom_, arg(0, 1));
      }
      col_ = 0;
      return;
    case '@':
    case 'P': {
      // n is clamped to the columns left; the copy runs away from the cursor so no cell is read
      // after being overwritten.
      const int n = std::min(arg(0, 1), columns_ - col_);
      if (final == '@') {
        for (int c = columns_ - 1; c >= col_; --c) Cell(c, row_) = c - n >= col_ ? Cell(c - n, row_) : Blank();
      } else {
        for (int c = col_; c < columns_; ++c) Cell(c, row_) = c + n < columns_ ? Cell(c + n, row_) : Blank();
      }
      return;
    }
    default:
      return unknown();
  }
}

void VtScreen::Sgr(const std::vector<std::string>& fields) {
  for (size_t k = 0; k < fields.size(); ++k) {
    const std::string& field = fields[k];
    // 38 / 48 with their own colon sub-parameters: 38:2::r:g:b, 38:2:r:g:b, 38:5:n.
    if (field.find(':') != std::string::npos) {
      std::vector<std::string> sub = Split(field, ':');
      // Colours carry a kind: 'I' for a 256-colour index, 'T' for 0xRRGGBB, 'A' for 0 to 15.
      const int v = Number(sub[0], 0);
      if ((v != 38 && v != 48) || sub.size() < 3) {
        unknown_.push_back("[" + field + "m");
        continue;
      }
      VtColour c;
      if (sub[1] == "5") {
        c = {'I', static_cast<uint32_t>(Number(sub[2], 0))};
      } else {
        // 38:2::r:g:b splits into six entries, the empty colour space among them, so dropping it
        // leaves the same shape as 38:2:r:g:b.
        if (sub.size() == 6) sub.erase(sub.begin() + 2);  // the colour space id
        if (sub.size() < 5) continue;
        c = {'T', (uint32_t(Number(sub[2], 0)) << 16) | (uint32_t(Number(sub[3], 0)) << 8) | uint32_t(Number(sub[4], 0))};
      }
      (v == 38 ? fg_ : bg_) = c;
      continue;
    }
    const int v = Number(field, 0);
    // Reads following fields as numbers, 0 past the end.
    auto next = [&](size_t i) { return k + i < fields.size() ? Number(fields[k + i], 0) : 0; };
    if (v == 0) {
      fg_ = bg_ = VtColour{};
    } else if (v == 38 || v == 48) {
      VtColour c;
      if (next(1) == 2) {
        c = {'T', (uint32_t(next(2)) << 16) | (uint32_t(next(3)) << 8) | uint32_t(next(4))};
        // The semicolon forms take their arguments from the fields that follow: four for 2;r;g;b,
        // two otherwise.
        k += 4;
      } else {
        c = {'I', uint32_t(next(2))};
        k += 2;
      }
      (v == 38 ? fg_ : bg_) = c;
    } else if (v >= 30 && v <= 37) {
      fg_ = {'A', uint32_t(v - 30)};
    } else if (v >= 90 && v <= 97) {
      // 90 to 97 are the bright colours 8 to 15.
      fg_ = {'A', uint32_t(v - 90 + 8)};
    } else if (v >= 40 && v <= 47) {
      bg_ = {'A', uint32_t(v - 40)};
    } else if (v >= 100 && v <= 107) {
      bg_ = {'A', uint32_t(v - 100 + 8)};
    } else if (v == 39) {
      fg_ = {};
    } else if (v == 49) {
      bg_ = {};
    } else if (!((v >= 1 && v <= 9) || (v >= 21 && v <= 29))) {  // bold, reverse and the like: not kept
      unknown_.push_back("[" + field + "m");
    }
  }
}

void VtScreen::Osc() {
  const std::vector<std::string> parts = Split(seq_, ';');
  // Index and spec come in pairs. A query is answered only for entries 0 to 15 and only on a kind
  // that tells its palette, each 8-bit channel given twice: 0xab becomes "abab". Only entries 0 to
  // 15 can be set.
  if (parts[0] == "4") {  // 4;index;spec[;index;spec...]
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
      const int index = Number(parts[i], -1);
      const std::string& spec = parts[i + 1];
      if (index < 0 || index > 255) continue;
      if (spec == "?") {
        if (!kind_.tells_palette || index > 15) continue;
        const Rgb c = palette_[static_cast<size_t>(index)];
        char buf[64];
        std::snprintf(buf, sizeof buf, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", index, c.r, c.r, c.g, c.g,
                      c.b, c.b);
        replies_ += buf;
      } else if (spec.rfind("rgb:", 0) == 0 && index < 16) {
        const std::vector<std::string> rgb = Split(spec.substr(4), '/');
        if (rgb.size() == 3) palette_[static_cast<size_t>(index)] = {Channel(rgb[0]), Channel(rgb[1]), Channel(rgb[2])};
      }
    }
    return;
  }
  if (parts[0] == "104") {  // palette reset: the user's own again
    // 104 with no index restores the whole palette; with indices, only those below 16.
    if (parts.size() == 1 || (parts.size() == 2 && parts[1].empty())) palette_ = kind_.palette;
    for (size_t i = 1; i < parts.size(); ++i)
      if (const int index = Number(parts[i], -1); index >= 0 && index < 16)
        palette_[static_cast<size_t>(index)] = kind_.palette[static_cast<size_t>(index)];
    return;
  }
  if (parts[0] == "0" || parts[0] == "1" || parts[0] == "2") return;  // titles
  // Recorded with its leading ']'.
  unknown_.push_back("]" + seq_);
}

}  // namespace qbx::test_support
