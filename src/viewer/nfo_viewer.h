#pragma once

#include <cstdint>

#include "display/images.h"

namespace qbx {

// Set by the caller before every NfoViewer call.
extern const ScreenImage* ViewerImage;
extern int16_t ViewerLineCount;

void NfoViewer();

}  // namespace qbx
