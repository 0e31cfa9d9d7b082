// Code page 437 <-> Unicode, shared by the terminal (glyphs and typed text)
// and the file services (names on a UTF-8 file system).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qbx {

// The glyph of a byte as the VGA draws it: 01h-1Fh and 7Fh are the card's
// pictures for the control codes; 00h shows as a blank, FFh as U+00A0.
char32_t Cp437ToUnicode(uint8_t byte);
// The code page 437 byte of a character, if it has one.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);
// Writes `u` as UTF-8 into `out`; how many bytes (1 to 4).
size_t EncodeUtf8(char32_t u, char out[4]);
// Appends `u` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t u);
// The character that starts at s[i] in UTF-8, moving i past it; a broken
// sequence gives U+FFFD and moves on by what it had.
char32_t NextUtf8(std::string_view s, size_t& i);

}  // namespace qbx
