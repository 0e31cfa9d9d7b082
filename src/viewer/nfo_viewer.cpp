#include "viewer/nfo_viewer.h"

namespace qbx {

const ScreenImage* ViewerImage = nullptr;
int16_t ViewerLineCount = 0;

// TODO(viewer): the info scroller.
void NfoViewer() {}

}  // namespace qbx
