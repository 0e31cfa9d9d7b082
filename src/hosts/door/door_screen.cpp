#include "hosts/door/door_screen.h"

#include "hosts/ansi/escapes.h"

namespace qbx::door {

namespace {

// The mode 3 colours, VGA order: 0, 170 and 255 / 85 levels, brown's green 85.
constexpr Rgb kStandard[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                     {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                     {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                     {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

int Sum(const Rgb& c) { return c.r + c.g + c.b; }

}  // namespace

void CoarseFade(Frame& frame) {
  for (int c = 0; c < 16; ++c)
    frame.colors[c] = 2 * Sum(frame.colors[c]) >= Sum(kStandard[c]) ? kStandard[c] : Rgb{};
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
