#include "shell/credits.h"

#include "platform/pc.h"

namespace qbx {

namespace {

// The wave from its newest character backwards: light cyan, light blue,
// blue, light blue, light cyan, white.
constexpr uint8_t WaveColors[6] = {11, 9, 1, 9, 11, 15};

}  // namespace

void WaveWrite(std::string text) {
  const int column = CursorColumn();
  const int row = CursorRow();
  const int n = static_cast<int>(text.size());
  // Seven characters show at once; the last six steps let the wave run off
  // the end of the text.
  for (int i = 7; i <= n + 7; ++i) {
    MoveCursor(column, row);
    SetTextColor(8);
    for (int j = 1; j <= i; ++j) {
      if (j > i - 6) SetTextColor(WaveColors[i - j]);
      if (j <= n) WriteChar(static_cast<uint8_t>(text[j - 1]));
    }
    DelayMs(100);
    // Keys neither skip nor hurry the line: at most one character a step
    // is taken and dropped.
    if (KeyWaiting()) ReadKeyChar();
  }
  SetTextColor(8);
  MoveCursor(column, row);
  WriteLine(text);
}

}  // namespace qbx
