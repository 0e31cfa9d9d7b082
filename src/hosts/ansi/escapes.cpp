/*
 * Formats the escape sequences that carry numbers by appending to the caller's string; none of
 * these functions clears or rewrites what is already there.
 */
#include "hosts/ansi/escapes.h"

namespace qbx::term::esc {

namespace {

// OSC 4: the terminal's palette.
constexpr std::string_view kPaletteOsc = "4;";

}  // namespace

void AppendAll(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out += part;
}

void AppendNumber(std::string& out, unsigned v) {
  // Ten digits cover a 32-bit unsigned; digits are filled backwards from the end, and the do-while
  // makes 0 a single '0'.
  char buf[10];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

void AppendCsi(std::string& out, unsigned n, char final_byte) {
  out += kCsi;
  AppendNumber(out, n);
  out.push_back(final_byte);
}

void AppendCsi(std::string& out, unsigned a, unsigned b, char final_byte) {
  out += kCsi;
  AppendNumber(out, a);
  out.push_back(';');
  AppendNumber(out, b);
  out.push_back(final_byte);
}

void AppendCursorPosition(std::string& out, unsigned row, unsigned column) {
  out += kCsi;
  // The row is written whenever the column is, because the column needs its place after the
  // semicolon: (1,1) gives CSI H, (5,1) CSI 5 H, (1,20) CSI 1;20 H.
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out.push_back(';');
    AppendNumber(out, column);
  }
  out.push_back('H');
}

void AppendHex(std::string& out, unsigned v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Goes from the highest nibble down, so bits beyond `digits` nibbles are dropped: 0x1ff in 2
  // digits gives ff.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 15]);
}

void AppendPaletteSet(std::string& out, int index, const uint16_t rgb[3], int digits) {
  out += kOsc;
  out += kPaletteOsc;
  AppendNumber(out, static_cast<unsigned>(index));
  out += ";rgb:";
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.push_back('/');
    AppendHex(out, rgb[c], digits);
  }
  out += kSt;
}

void AppendPaletteQuery(std::string& out, int index) {
  out += kOsc;
  out += kPaletteOsc;
  AppendNumber(out, static_cast<unsigned>(index));
  out += ";?";
  out += kSt;
}

}  // namespace qbx::term::esc
