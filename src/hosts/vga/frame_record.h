// The presented frame as the window's and the page's tests (and the
// benchmark) read it, written whole for each frame a host shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame.h"

namespace qbx::vga {

// 4000 bytes of cells, 16 x 3 bytes of RGB, the cursor's column, row,
// first and last scan line as drawn (FFh FFh when it is not), then
// `number`, the 70 Hz frame it was presented in (32 bits, little-endian).
std::string FrameRecord(const Frame& frame, bool cursor_phase, uint32_t number);

}  // namespace qbx::vga
