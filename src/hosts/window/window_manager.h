// What the window host asks of the desktop beyond SDL. Kept apart from the
// host: Xlib's headers define names (None, Status, ...) that clash with
// the program's own.
#pragma once

#include <array>

struct SDL_Window;
union SDL_Event;

namespace qbx::window {

// Whether a window manager looks after the window's X display (one that
// says so, as EWMH asks): full screen is then its to do; without one the
// window has to cover the screen by itself. True off X (a Wayland
// compositor always manages its windows) and when Xlib was not built in.
bool WindowManagerRuns(SDL_Window* window);

// Quick taps on X. SDL takes a key's release followed at once by its next
// press (a script's taps, xdotool's) for the X server's autorepeat: it
// drops the release and reports the press as a repeat. Since SDL asks X
// for detectable autorepeat, a held key sends no releases at all; the X
// events themselves tell the two apart.
class QuickTaps {
 public:
  // Asks SDL for the X events (SDL_SYSWMEVENT), where there is X.
  void Watch();
  // Notes an SDL_SYSWMEVENT.
  void Note(const SDL_Event& event);
  // Whether the key-down SDL reported last as a repeat is a press of its
  // own: its key went up just before.
  bool PressedAgain() const { return pressed_again_; }

 private:
  std::array<bool, 256> released_{};  // by X keycode
  bool pressed_again_ = false;
};

}  // namespace qbx::window
