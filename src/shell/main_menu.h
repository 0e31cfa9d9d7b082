#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

using MenuChoice = int16_t;  // 1 artist, 2 board, 3 info screen, 4 quit

// The four item texts, item 1 first, all of one width (the bar's).
inline constexpr std::string_view MenuItems[4] = {
    "apply for artist",
    "apply for board ",
    "view quilbex nfo",
    "quit this shit  ",
};

MenuChoice MainMenu();

}  // namespace qbx
