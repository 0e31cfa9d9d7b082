#pragma once

#include <string>

namespace qbx {

// Writes `text` at the cursor with the growing wave, then ends the line.
void WaveWrite(std::string text);

}  // namespace qbx
