#include "shell/main_menu.h"

#include <string_view>

#include "display/images.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx {

namespace {

// Each compared with every code ReadKeyChar gives, so the characters 'H'
// and 'P' move the bar as Up and Down do.
constexpr uint8_t kKeyEnter = BiosWord(PcKey::Enter) & 0xFF;
constexpr uint8_t kKeyEsc = BiosWord(PcKey::Esc) & 0xFF;
constexpr uint8_t kKeyUp = ExtendedCode(PcKey::Up);
constexpr uint8_t kKeyDown = ExtendedCode(PcKey::Down);

void DrawMenuItems(MenuChoice selection) {
  for (int i = 1; i <= 4; ++i) {
    MoveCursor(54, 18 + i);
    SetTextBackground(i == selection ? 3 : 0);
    SetTextColor(i == selection ? 8 : 7);
    WriteChar(' ');
    WriteText(MenuItems[i - 1]);  // all four the same width, so the bar is 17 cells with its blank
  }
}

}  // namespace

MenuChoice MainMenu() {
  HideCursor();
  PutImage(MenuImage, 1, 23, 1);
  MenuChoice selection = 1;
  uint8_t code;
  do {
    DrawMenuItems(selection);
    // One code at a time: the 0 of an extended key just redraws, and the
    // letters P and H share their codes with Down and Up.
    code = ReadKeyChar();
    if (code == kKeyDown) ++selection;
    if (code == kKeyUp) --selection;
    if (selection == 5) selection = 1;
    if (selection == 0) selection = 4;
  } while (code != kKeyEnter && code != kKeyEsc);
  if (code == kKeyEsc) selection = 4;
  SetTextColor(8);
  SetTextBackground(0);
  return selection;
}

}  // namespace qbx
