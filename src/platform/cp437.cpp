// Code page 437 <-> Unicode.
//
// 80h-FFh follow the code page as IBM defined it; 01h-1Fh and 7Fh are the
// glyphs the VGA character generator draws for the control codes (smileys,
// card suits, arrows, the house). 00h has no glyph of its own and shows as a
// blank; FFh is the non-breaking space, also blank.
#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437.h"

namespace qbx {
namespace {

constexpr std::array<char16_t, 256> kCp437 = [] {
  constexpr char16_t kLow[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
  };
  constexpr char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
  };
  std::array<char16_t, 256> t{};
  for (int i = 0; i < 32; ++i) t[i] = kLow[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char16_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = kHigh[i];
  return t;
}();

// The non-ASCII half of the table turned around and sorted by code point,
// for a binary search. 00h is left out: its blank is the space, 20h.
struct Reverse {
  char16_t code;
  uint8_t byte;
};
constexpr size_t kReverseCount = 31 + 129;  // 01h-1Fh, 7Fh-FFh
constexpr std::array<Reverse, kReverseCount> kReverse = [] {
  std::array<Reverse, kReverseCount> r{};
  size_t n = 0;
  for (int b = 1; b < 256; ++b)
    if (b < 0x20 || b >= 0x7F) r[n++] = {kCp437[b], static_cast<uint8_t>(b)};
  std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.code < b.code; });
  return r;
}();

static_assert(std::adjacent_find(kReverse.begin(), kReverse.end(),
                                 [](const Reverse& a, const Reverse& b) { return a.code == b.code; }) ==
                  kReverse.end(),
              "every glyph belongs to one byte");

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kCp437[byte]; }

std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<uint8_t>(ch);
  if (ch > 0xFFFF) return std::nullopt;
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ch,
                             [](const Reverse& r, char32_t c) { return r.code < c; });
  if (it == kReverse.end() || it->code != ch) return std::nullopt;
  return it->byte;
}

size_t EncodeUtf8(char32_t u, char out[4]) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t u) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(u, bytes));
}

char32_t NextUtf8(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0) return 0xFFFD;
  char32_t u = b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k, ++i) {
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    u = u << 6 | (static_cast<uint8_t>(s[i]) & 0x3F);
  }
  return u;
}

}  // namespace qbx
