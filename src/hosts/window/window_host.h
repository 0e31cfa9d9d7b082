// The window host: the emulated PC's VGA text screen in an SDL window.
#pragma once

#include <functional>

namespace qbx {

struct WindowOptions {
  bool square_pixels = false;  // --aspect=square; else the 4:3 of a VGA monitor
};

// Opens the window and runs `program` in it; returns only when the window
// cannot be opened (exit code 1, a line on stderr already written). Every
// other way out ends the process from inside the host.
int RunInWindow(const WindowOptions& options, const std::function<void()>& program);

}  // namespace qbx
