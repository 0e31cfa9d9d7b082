// A few things the window tests ask of the X server that xdotool does not
// do reliably:
//   x_helper close WINDOW_ID   what a window manager sends when the user
//                              clicks the close button: WM_DELETE_WINDOW
//   x_helper maximize WINDOW_ID  what a window manager is asked when the
//                              user clicks the maximise button (EWMH)
//   x_helper bind KEYSYM...    puts each keysym (a name or 0x and its
//                              number) on a keycode nobody uses, so
//                              that xdotool types it without remapping a key
//                              for each character (a remap undone before the
//                              program has read the key loses the character)
//   x_helper first-lit NAME    for the benchmark: waits for a window whose
//                              name begins with NAME to show a picture (two
//                              colours or more, not just its background),
//                              and prints the monotonic clock's seconds at
//                              that moment (exit 1 after 30 s)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

int Close(Display* d, const char* id) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
  return 0;
}

int Maximize(Display* d, const char* id) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 1;  // add
  ev.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  ev.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  ev.xclient.data.l[3] = 1;  // from an application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  return 0;
}

int Bind(Display* d, char** names, int count) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
  int code = max;
  for (int i = 0; i < count; ++i) {
    const KeySym sym =
        std::strncmp(names[i], "0x", 2) == 0 ? std::strtoul(names[i], nullptr, 16) : XStringToKeysym(names[i]);
    if (sym == NoSymbol) {
      std::fprintf(stderr, "x_helper: no keysym %s\n", names[i]);
      return 1;
    }
    // The highest keycode without a symbol.
    auto unused = [&](int c) {
      for (int k = 0; k < per; ++k)
        if (map[(c - min) * per + k] != NoSymbol) return false;
      return true;
    };
    while (code >= min && !unused(code)) --code;
    if (code < min) {
      std::fputs("x_helper: no free keycode\n", stderr);
      return 1;
    }
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, code, 2, syms, 1);
    map[(code - min) * per] = sym;
    --code;
  }
  XFree(map);
  return 0;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The first window under `w` whose name begins with `prefix`.
Window Named(Display* d, Window w, std::string_view prefix) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::string_view(name).substr(0, prefix.size()) == prefix;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = Named(d, children[i], prefix);
    if (children) XFree(children);
  }
  return found;
}

int FirstLit(Display* d, const char* prefix) {
  const double give_up = Now() + 30;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window gone or unmapped meanwhile
  while (Now() < give_up) {
    const Window w = Named(d, DefaultRootWindow(d), prefix);
    XWindowAttributes a{};
    if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
      if (XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                    AllPlanes, ZPixmap)) {
        bool lit = false;
        const unsigned long first = XGetPixel(image, 0, 0) & 0xFFFFFF;
        for (int y = 0; y < a.height && !lit; ++y)
          for (int x = 0; x < a.width && !lit; ++x) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != first;
        XDestroyImage(image);
        if (lit) {
          std::printf("%.6f\n", Now());
          return 0;
        }
      }
    }
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 3 ? argv[1] : "";
  if (command != "close" && command != "maximize" && command != "bind" && command != "first-lit") {
    std::fputs("usage: x_helper close|maximize WINDOW_ID | x_helper bind KEYSYM... | x_helper first-lit NAME\n",
               stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("x_helper: cannot open the display\n", stderr);
    return 1;
  }
  const int status = command == "close"       ? Close(d, argv[2])
                     : command == "maximize"  ? Maximize(d, argv[2])
                     : command == "first-lit" ? FirstLit(d, argv[2])
                                              : Bind(d, argv + 2, argc - 2);
  XSync(d, False);
  XCloseDisplay(d);
  return status;
}
