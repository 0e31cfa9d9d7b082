// The info scroller.
#pragma once

#include <cstdint>

#include "display/images.h"

namespace qbx {

// Set by the caller before every NfoViewer call: the picture to show and
// its row count (at least 24). NfoViewer adds 1 to the count on entry, so
// the caller sets it afresh each time.
extern const ScreenImage* ViewerImage;
extern int16_t ViewerLineCount;

// Shows ViewerImage in a 24-row window on screen rows 2 to 25, scrolled by
// held Up, Down, PgUp, PgDn, Home and End, until Esc. The caller has
// cleared the screen and hidden the cursor. Returns with the screen reset
// to a blank mode 3, colour 8 and the keyboard buffer empty.
void NfoViewer();

}  // namespace qbx
