/*
 * Asks the X server directly for two things SDL does not report: whether a window manager that
 * follows EWMH is running, and whether a key press comes right after a real release of that key.
 * Both only do work when built with Xlib and running on X; otherwise WindowManagerRuns answers
 * true and QuickTaps notes nothing. Watch must be called first, so that SDL delivers the
 * SDL_SYSWMEVENTs that Note reads.
 */
#include "hosts/window/window_manager.h"

#include <SDL2/SDL.h>
#if defined(QBX_WINDOW_X11)
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace qbx::window {

bool WindowManagerRuns(SDL_Window* window) {
#if defined(QBX_WINDOW_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // When SDL cannot describe the window, or the window is not on X, a window manager is assumed to
  // be present.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads one item of the root window's _NET_SUPPORTING_WM_CHECK property; only a single window id
  // counts as a window manager.
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
#else
  (void)window;
  return true;
#endif
}

void QuickTaps::Watch() {
#if defined(QBX_WINDOW_X11)
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void QuickTaps::Note(const SDL_Event& event) {
#if defined(QBX_WINDOW_X11)
  const SDL_SysWMmsg* msg = event.syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = msg->msg.x11.event;
  if (x.type == KeyRelease) {
    // Keycodes are masked to 0–255 to index the 256 flags.
    released_[x.xkey.keycode & 0xFF] = true;
  } else if (x.type == KeyPress) {
    // True only when this key's last X event was a release; the flag is then cleared, so the
    // repeated presses of a held key read false.
    pressed_again_ = released_[x.xkey.keycode & 0xFF];
    released_[x.xkey.keycode & 0xFF] = false;
  }
#else
  (void)event;
#endif
}

}  // namespace qbx::window
