/*
 * Helpers for the door's BBS output: a two-step fade for each palette colour, the cursor-report
 * size probe, and the too-small notice.
 */
#include "hosts/door/door_screen.h"

#include "hosts/ansi/escapes.h"

namespace qbx::door {

namespace {

int Sum(const Rgb& c) { return c.r + c.g + c.b; }

}  // namespace

void CoarseFade(Frame& frame) {
  // Each colour is black or its standard colour. If a standard colour's channels sum to 300, it
  // shows once the faded one sums to 150.
  for (int c = 0; c < 16; ++c)
    frame.colors[c] = 2 * Sum(frame.colors[c]) >= Sum(kStandardColors[c]) ? kStandardColors[c] : Rgb{};
}

std::string SizeProbe() {
  std::string probe;
  term::esc::AppendCsi(probe, 255, 255, 'H');
  return probe += term::esc::kCursorPositionQuery;
}

std::string TooSmallMessage(int columns, int rows) {
  return "\r\nSorry: quilbex-apply needs a screen of 80 x 25; yours is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".\r\n";
}

}  // namespace qbx::door
