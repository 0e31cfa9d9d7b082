// The field editor: one single-line field edited in place on the screen.
//
// The field is N cells on one row. The text stands in its first cells (or a
// mask character in place of each of its characters); every other cell shows
// the fill character. Editing ends on Tab, Enter, Esc, Up, Down, PgUp, PgDn
// or F1-F10, reported through the exit key; what happens next is the
// caller's business. Drawing goes straight into VideoText in attribute 08h,
// never through the console, so it neither moves the hardware cursor nor
// depends on TextAttribute.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc_keyboard.h"

namespace qbx {

// A set of character codes, like a Pascal `set of char`.
using CharSet = std::bitset<256>;

// The characters first .. last, both included.
CharSet CharRange(uint8_t first, uint8_t last);

// Codes with which EditField reports the key that ended editing: the
// character code for Tab, Enter and Esc, the scan code for the extended
// keys.
enum ExitKey : uint8_t {
  kExitTab = BiosWord(PcKey::Tab) & 0xFF,
  kExitEnter = BiosWord(PcKey::Enter) & 0xFF,
  kExitEsc = BiosWord(PcKey::Esc) & 0xFF,
  kExitF1 = ExtendedCode(PcKey::F1),
  kExitF10 = ExtendedCode(PcKey::F10),
  kExitUp = ExtendedCode(PcKey::Up),
  kExitPgUp = ExtendedCode(PcKey::PgUp),
  kExitDown = ExtendedCode(PcKey::Down),
  kExitPgDn = ExtendedCode(PcKey::PgDn),
};

// Edits the field of maxLength cells at (column, row) and returns the text,
// at most maxLength characters; after Esc, initialValue cut to maxLength.
// Only the first character of fill and of mask counts; an empty fill means
// a blank, an empty mask shows the text itself. initialCursor is a 0-based
// index, -1 for the end of the text. Characters in `allowed` are typed into
// the text; insertMode nonzero starts in insert mode, 0 in overwrite mode.
// exitKey receives the ExitKey code when editing ends.
std::string EditField(uint8_t column, uint8_t row, std::string_view initialValue, std::string_view fill,
                      std::string_view mask, int16_t maxLength, int16_t initialCursor, const CharSet& allowed,
                      uint8_t insertMode, uint8_t& exitKey);

// Stores s into VideoText from (column, row) on, attribute 08h. Text memory
// is one run of cells, so anything past column 80 lands on the next row;
// nothing is stored past the last cell of the screen.
void PutText(int column, int row, std::string_view s);

// n copies of the first character of s; one copy when n is 0.
std::string RepeatChar(std::string_view s, int n);

// The first n characters of s, or s itself when it is not longer.
std::string TruncateText(std::string_view s, int n);

}  // namespace qbx
