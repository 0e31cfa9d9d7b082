// The text console: writes at the cursor in TextAttribute, key input with
// the extended-key convention, delays, cursor shape and the video mode.
#include "platform/console_internal.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace qbx {

namespace detail {

namespace {
bool ctrl_break_pending = false;
// The scan code of an extended key whose 0 ReadKeyChar has already returned.
int pending_scan = -1;
}  // namespace

void RaiseCtrlBreak() { ctrl_break_pending = true; }

void ResetConsole() {
  ctrl_break_pending = false;
  pending_scan = -1;
}
}  // namespace detail

namespace {

void CheckBreak() {
  if (!detail::ctrl_break_pending) return;
  detail::ctrl_break_pending = false;
  WriteText("^C");
  WriteText("\r\n");
  EndProgram(255, ExitReason::CtrlBreak, "^C");
}

void ScrollUp() {
  for (int r = 0; r < kScreenRows - 1; ++r)
    for (int c = 0; c < kScreenColumns; ++c) VideoText[r][c] = VideoText[r + 1][c];
  for (auto& cell : VideoText[kScreenRows - 1]) cell = {' ', TextAttribute};
}

void LineFeed() {
  const int row = CursorRow();
  if (row == kScreenRows)
    ScrollUp();
  else
    MoveCursor(CursorColumn(), row + 1);
}

void PutAtCursor(uint8_t ch) {
  switch (ch) {
    case 13:
      MoveCursor(1, CursorRow());
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (CursorColumn() > 1) MoveCursor(CursorColumn() - 1, CursorRow());
      return;
    case 7:
      return;  // the beep: text mode has no bell to ring here
    default:
      break;
  }
  VideoText[CursorRow() - 1][CursorColumn() - 1] = {ch, TextAttribute};
  if (CursorColumn() < kScreenColumns) {
    MoveCursor(CursorColumn() + 1, CursorRow());
  } else {
    MoveCursor(1, CursorRow());
    LineFeed();
  }
}

}  // namespace

void ClearScreen() {
  for (auto& row : VideoText)
    for (auto& cell : row) cell = {' ', TextAttribute};
  MoveCursor(1, 1);
}

int CursorColumn() { return Cursor().column; }
int CursorRow() { return Cursor().row; }

void SetTextColor(uint8_t c) {
  if (c > 15) c = static_cast<uint8_t>((c & 15) + 128);
  TextAttribute = static_cast<uint8_t>((TextAttribute & 0x70) | c);
}

void SetTextBackground(uint8_t c) {
  TextAttribute = static_cast<uint8_t>((TextAttribute & 0x8F) | ((c & 7) << 4));
}

void WriteChar(uint8_t ch) {
  CheckBreak();
  PutAtCursor(ch);
}

void WriteText(std::string_view s) {
  CheckBreak();
  for (char ch : s) PutAtCursor(static_cast<uint8_t>(ch));
}

void WriteLine(std::string_view s) {
  WriteText(s);
  WriteText("\r\n");
}

bool KeyWaiting() {
  CheckBreak();
  if (detail::pending_scan >= 0) return true;
  // A poll is a wait of zero length: the host presents and takes input.
  detail::WaitForHost(CurrentHost().NowMicros());
  CheckBreak();
  return BiosKeyAvailable();
}

uint8_t ReadKeyChar() {
  CheckBreak();
  if (detail::pending_scan >= 0) {
    const auto scan = static_cast<uint8_t>(detail::pending_scan);
    detail::pending_scan = -1;
    return scan;
  }
  while (!BiosKeyAvailable()) {
    detail::WaitForHost(Host::kForever);
    CheckBreak();
  }
  const uint16_t word = BiosReadKey();
  const auto ch = static_cast<uint8_t>(word & 0xFF);
  if (ch == 0) detail::pending_scan = word >> 8;
  return ch;
}

void DelayMs(unsigned ms) {
  Host& host = CurrentHost();
  const uint64_t deadline = host.NowMicros() + uint64_t{ms} * 1000;
  while (host.NowMicros() < deadline) detail::WaitForHost(deadline);
}

void ShowCursor() { BiosSetCursorShape(0x0607); }
void HideCursor() { BiosSetCursorShape(0xFFFF); }
void ResetTextMode() { BiosSetVideoMode(3); }

}  // namespace qbx
