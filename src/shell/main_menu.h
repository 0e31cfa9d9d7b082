#pragma once

#include <cstdint>

namespace qbx {

using MenuChoice = int16_t;  // 1 artist, 2 board, 3 info screen, 4 quit

MenuChoice MainMenu();

}  // namespace qbx
