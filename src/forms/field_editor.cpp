/*
 * Edits one field in place. EditField keeps the text and a cursor index p, reads keys through
 * ReadKeyChar, and repaints only the changed cells with PutText, which writes straight into
 * VideoText. Each key is tried first as Esc, then against the allowed set, then as Ctrl-Y,
 * Backspace, Tab or Enter, and last by its extended scan code. Backspace on a full field's last
 * cell hands its work to the Del case by setting scan.
 */
#include "forms/field_editor.h"

#include <algorithm>

#include "platform/pc.h"

namespace qbx {

namespace {

constexpr uint8_t kFieldAttribute = 0x08;  // dark grey on black

// First codes with a meaning of their own.
constexpr uint8_t kCodeCtrlY = BiosWord(PcKey::Y, kModCtrl) & 0xFF;
constexpr uint8_t kCodeBackspace = BiosWord(PcKey::Backspace) & 0xFF;

// Codes of the extended keys the editor acts on.
constexpr int kScanHome = ExtendedCode(PcKey::Home);
constexpr int kScanLeft = ExtendedCode(PcKey::Left);
constexpr int kScanRight = ExtendedCode(PcKey::Right);
constexpr int kScanEnd = ExtendedCode(PcKey::End);
constexpr int kScanIns = ExtendedCode(PcKey::Insert);
constexpr int kScanDel = ExtendedCode(PcKey::Delete);
constexpr int kNoScan = -1;

// Every code from F1's up to F10's counts as a function key.
bool EndsEditing(int scan) {
  return (scan >= kExitF1 && scan <= kExitF10) || scan == kExitUp || scan == kExitPgUp || scan == kExitDown ||
         scan == kExitPgDn;
}

}  // namespace

// The counter is an int because a uint8_t counter could never exceed a last of 255, and the loop
// would not end.
CharSet CharRange(uint8_t first, uint8_t last) {
  CharSet set;
  for (int c = first; c <= last; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

void PutText(int column, int row, std::string_view s) {
  TextCell* screen = &VideoText[0][0];
  constexpr int kCells = kScreenColumns * kScreenRows;
  // Cells are counted from 0 across rows. Column 80, row 1 is cell 79, so the next character lands
  // on cell 80, which is column 1 of row 2.
  int at = (row - 1) * kScreenColumns + (column - 1);
  for (char ch : s) {
    // A cell off the screen is skipped but still counted, so the later characters keep their
    // places.
    if (at >= 0 && at < kCells) screen[at] = {static_cast<uint8_t>(ch), kFieldAttribute};
    ++at;
  }
}

std::string RepeatChar(std::string_view s, int n) {
  return std::string(static_cast<std::size_t>(std::max(n, 1)), s.empty() ? ' ' : s[0]);
}

std::string TruncateText(std::string_view s, int n) {
  return std::string(s.substr(0, static_cast<std::size_t>(std::max(n, 0))));
}

std::string EditField(uint8_t column, uint8_t row, std::string_view initialValue, std::string_view fill,
                      std::string_view mask, int16_t maxLength, int16_t initialCursor, const CharSet& allowed,
                      uint8_t insertMode, uint8_t& exitKey) {
  // No caller passes a length outside 1..255; keep such a call harmless.
  const int n = std::clamp<int>(maxLength, 1, 255);

  // Preparation.
  if (mask.size() > 1) mask = mask.substr(0, 1);
  if (fill.size() > 1) fill = fill.substr(0, 1);
  if (fill.empty()) fill = " ";
  const bool masked = !mask.empty();
  const std::string initial = TruncateText(initialValue, n);
  const int initialLength = static_cast<int>(initial.size());
  // With the text "abc" and n of 5, a cursor of -1 or 10 both end at 3, the end of the text. With
  // n of 3, the cursor is pulled back to 2, the last cell.
  int c = std::max<int>(initialCursor, -1);
  if (initialLength < c) c = initialLength;
  if (c == -1) c = initialLength;
  if (c >= n) c = n - 1;
  std::string text = initial;
  bool insert = insertMode != 0;

  // The whole field is filled first, then the text or its mask is drawn over its start.
  PutText(column, row, RepeatChar(fill, n));
  if (!text.empty()) PutText(column, row, masked ? RepeatChar(mask, static_cast<int>(text.size())) : text);
  int p = c;
  MoveCursor(column + p, row);

  auto length = [&text] { return static_cast<int>(text.size()); };

  // Repaints the end of the field after a character was taken out: the cell
  // after the new end of the text gets the fill character, which wipes the
  // character that stood last.
  auto removalRepaint = [&] {
    // With a mask every character looks alike, so only the cell after the shortened text needs the
    // fill.
    if (!masked)
      PutText(column + p, row, text.substr(static_cast<std::size_t>(p)) + fill[0]);
    else if (p > 0)
      PutText(column + length() - 1, row, std::string{mask[0], fill[0]});
    else
      PutText(column + length(), row, fill);
  };

  auto typeCharacter = [&](char ch) {
    const int l = length();
    const std::string_view shown = masked ? mask : std::string_view(&ch, 1);
    bool ignored = false;
    // There are four cases. With room at the end, the character is appended. With room in the
    // middle, it is inserted or overwrites, by mode. A full field in insert mode drops the
    // character. A full field in overwrite mode replaces the character under the cursor.
    if (p == l && l < n) {
      text.push_back(ch);
      PutText(column + p, row, shown);
    } else if (p < l && l < n) {
      if (insert)
        text.insert(static_cast<std::size_t>(p), 1, ch);
      else
        text[static_cast<std::size_t>(p)] = ch;
      if (!masked)
        PutText(column + p, row, std::string_view(text).substr(static_cast<std::size_t>(p)));
      else
        PutText(column + length() - 1, row, mask);
    } else if (insert) {
      ignored = true;  // the field is full; nothing is ever pushed out of it
    } else {
      text[static_cast<std::size_t>(p)] = ch;
      PutText(column + p, row, shown);
    }
    // The cursor moves on and is then held at cell n-1. On the last cell of a full field in
    // overwrite mode, each further key therefore replaces the same character.
    if (!ignored) ++p;
    if (p > n - 1) p = n - 1;
    MoveCursor(column + p, row);
  };

  for (;;) {
    ShowCursor();
    const uint8_t first = ReadKeyChar();
    // An extended key arrives as 0 followed by its scan code. For any other key the scan stays
    // kNoScan, and the second switch does nothing.
    int scan = first == 0 ? ReadKeyChar() : kNoScan;

    if (first == kExitEsc) {
      exitKey = kExitEsc;
      return initial;
    }
    // Every code in allowed other than Esc is typed, never acted on as one of the keys below,
    // because this test comes first.
    if (allowed.test(first)) {
      typeCharacter(static_cast<char>(first));
      continue;
    }

    switch (first) {
      case kCodeCtrlY:
        PutText(column, row, RepeatChar(fill, length()));
        text.clear();
        p = 0;
        MoveCursor(column, row);
        break;
      case kCodeBackspace:
        if (p == 0) break;
        // For example, with n of 3, the text "abc" and the cursor at 2, the Del case below removes
        // "c". The cursor stays at 2, which is now the end of "ab".
        if (p == n - 1 && p < length()) {
          // The text fills the field and the cursor is on its last
          // character: Backspace takes that character, as Del would.
          scan = kScanDel;
          break;
        }
        text.erase(static_cast<std::size_t>(p - 1), 1);
        --p;
        MoveCursor(column + p, row);
        removalRepaint();
        break;
      case kExitTab:
      case kExitEnter:
        exitKey = first;
        return text;
      default:
        break;
    }

    switch (scan) {
      case kScanHome:
        p = 0;
        MoveCursor(column + p, row);
        break;
      case kScanLeft:
        if (p > 0) --p;
        MoveCursor(column + p, row);
        break;
      case kScanRight:
        if (p < length() && p + 1 < n) ++p;
        MoveCursor(column + p, row);
        break;
      case kScanEnd:
        p = length();
        if (p >= n) p = n - 1;
        MoveCursor(column + p, row);
        break;
      case kScanIns:
        insert = !insert;
        break;
      case kScanDel:
        if (p < length()) {
          text.erase(static_cast<std::size_t>(p), 1);
          removalRepaint();
        }
        break;
      default:
        if (EndsEditing(scan)) {
          exitKey = static_cast<uint8_t>(scan);
          return text;
        }
        break;
    }
  }
}

}  // namespace qbx
