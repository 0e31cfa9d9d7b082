// What the door adds to the terminal writer's frames for a BBS caller.
#pragma once

#include <string>
#include <string_view>

#include "platform/frame.h"

namespace qbx::door {

// The fade for clients whose palette cannot be set: each of the 16 colours
// shows black until it is half as bright as its standard colour, then its
// standard colour. Dark colours come up first, bright ones later: a few
// coarse steps that read as a fade and draw each cell about once.
void CoarseFade(Frame& frame);

// How boards learn the screen size: the cursor sent far beyond the corner
// stops there, and the client reports where (CSI rows ; columns R).
std::string SizeProbe();

// What a caller with a smaller screen is told, in plain text.
std::string TooSmallMessage(int columns, int rows);

}  // namespace qbx::door
