// What the window host asks of the desktop beyond SDL. Kept apart from the
// host: Xlib's headers define names (None, Status, ...) that clash with
// the program's own.
#pragma once

struct SDL_Window;

namespace qbx::window {

// Whether a window manager looks after the window's X display (one that
// says so, as EWMH asks): full screen is then its to do; without one the
// window has to cover the screen by itself. True off X (a Wayland
// compositor always manages its windows) and when Xlib was not built in.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace qbx::window
