// The window host: the emulated PC's screen as a VGA draws it, in an SDL
// window, and the keyboard as real key-down and key-up events.
//
// Life of a run: the font is read and the window opened before the program
// starts (a missing font or display ends the run with one line on stderr,
// never an empty window). Each wait presents the screen if anything the
// card shows has changed (cells, colours, the cursor and its blink phase),
// then sleeps in SDL's event wait until the deadline, an input event or
// the cursor's next blink. Keys go to the PC as bare presses and releases:
// the PC's keyboard repeats a held key itself. After the program's exit
// sequence the last screen stays until a key or the close button; the close
// button at any other moment ends the run at once, as a hang-up.
#include "hosts/window/window_host.h"

#include <SDL2/SDL.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/real_clock.h"
#include "hosts/vga/key_actions.h"
#include "hosts/vga/picture_renderer.h"
#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_render.h"
#include "hosts/vga/vga_host.h"
#include "hosts/vga/vga_screen.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_manager.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace qbx {

namespace {

using vga::kScreenHeight;
using vga::kScreenWidth;

// A signal that ends the run takes no half-written file with it; then it
// ends the run as it would have.
void OnEndingSignal(int sig) {
  RemoveUnfinishedFile();
  signal(sig, SIG_DFL);
  raise(sig);
}

class WindowHost final : public vga::VgaHost {
 public:
  bool Start(const WindowOptions& options);

  uint64_t NowMicros() override { return (MonotonicNanos() - origin_ns_) / 1000; }
  uint64_t MicrosSinceMidnight() override { return LocalMicrosSinceMidnight(); }
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  void Present() override;
  // Handles what SDL has queued; true if a key reached the emulated PC.
  bool TakeEvents(bool deliver_keys) override;
  void Sleep(int ms) override {
    if (ms < 0) SDL_WaitEvent(nullptr);
    else SDL_WaitEventTimeout(nullptr, ms);
  }
  // Brings the window's pixels up to the frame: only what changed, or
  // everything when `everything` (the window was resized or uncovered).
  void Draw(bool everything = false);
  void WriteFrameFile();
  bool HandleEvent(const SDL_Event& ev, bool deliver_keys);
  bool KeyDownEvent(const SDL_KeyboardEvent& key, bool deliver_keys);
  bool KeyUpEvent(const SDL_KeyboardEvent& key);
  bool TextEvent(const char* utf8, bool deliver_keys);
  void ToggleFullscreen();
  void Close();
  [[noreturn]] void HangUp();

  uint64_t origin_ns_ = MonotonicNanos();
  bool square_ = false;
  SDL_Window* window_ = nullptr;
  std::optional<vga::PictureRenderer> picture_;
  // The window's pixels as last drawn: the surface, its size and format,
  // and where the picture sits in it.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  uint32_t surface_format_ = 0;
  vga::PictureRect fit_;
  // For a window whose pixels are not 32-bit words of 8-bit colours: the
  // picture drawn here, then converted.
  std::vector<uint32_t> staging_;
  std::vector<SDL_Rect> update_;
  const char* frame_file_ = nullptr;
  // Full screen made by hand (no window manager), and the window it replaced.
  bool full_by_hand_ = false;
  SDL_Rect windowed_{};
  bool maximized_before_full_ = false;  // full screen by the window manager
  bool close_after_run_ = false;  // a key was struck during the last lines

  PcKey text_key_ = PcKey::None;  // the key whose character the text input brings
  window::QuickTaps taps_;
  bool last_down_repeat_ = false;  // the text after an autorepeat is the window system's, not ours
};

bool WindowHost::Start(const WindowOptions& options) {
  square_ = options.square_pixels;
  const char* font_path = std::getenv("QBX_FONT");
  const std::string path = font_path && *font_path ? font_path : std::string(vga::kDefaultFontPath);
  std::string error;
  auto font = vga::LoadFont(path, error);
  if (!font) {
    std::fprintf(stderr, "quilbex-apply: cannot read the VGA font: %s%s\n", error.c_str(),
                 font_path ? "" : " (Debian package console-data)");
    return false;
  }
  font_ = *font;

  const char* x_display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  if (!std::getenv("SDL_VIDEODRIVER")) {
    if (!x_display && !wayland_display) {
      std::fputs("quilbex-apply: no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
      return false;
    }
    // Only the desktop's own driver, X11 where there is X (SDL 2 prefers it
    // on Wayland desktops too, through Xwayland): SDL would otherwise go on
    // to try the console's (KMS/DRM) when the display does not answer.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x_display ? "x11" : "wayland");
  }
  // Signals keep their usual meaning (SDL would turn SIGINT into a close);
  // an idle form lets the screen saver run.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window's own pixels, without OpenGL: the picture is small and
  // changes seldom, and so drawn it starts in a fraction of the time, needs
  // a sixth of the memory and much less CPU than through OpenGL (under
  // Mesa's llvmpipe). SDL_FRAMEBUFFER_ACCELERATION in the environment
  // still chooses otherwise.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "quilbex-apply: cannot open a window on display %s: %s\n",
                 x_display ? x_display : wayland_display ? wayland_display : "(SDL_VIDEODRIVER)", SDL_GetError());
    return false;
  }
  // As large as the desktop's work area holds, in the picture's shape;
  // the user may resize it, maximise it or make it full screen.
  // QBX_WINDOW_SIZE=WIDTHxHEIGHT opens it at that size instead (the
  // benchmark's fixed sizes).
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  // The work area still has to hold the window's title bar and borders,
  // which SDL cannot tell before the window exists.
  constexpr int kDecorationsAcross = 12, kDecorationsDown = 48;
  const vga::PictureRect size =
      vga::FitPicture(usable.w - kDecorationsAcross, usable.h - kDecorationsDown, square_);
  int open_w = size.width, open_h = size.height;
  if (const char* wanted = std::getenv("QBX_WINDOW_SIZE")) {
    int w = 0, h = 0;
    char end = 0;
    if (std::sscanf(wanted, "%dx%d%c", &w, &h, &end) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
      open_w = w;
      open_h = h;
    }
  }
  window_ = SDL_CreateWindow("quilbex-apply", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, open_w, open_h,
                             SDL_WINDOW_RESIZABLE);
  // No smaller than half the picture at its smallest (720 x 400, or 720 x
  // 540 at 4:3).
  if (window_) SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, square_ ? kScreenHeight / 2 : kScreenWidth * 3 / 8);
  if (!window_ || !SDL_GetWindowSurface(window_)) {
    std::fprintf(stderr, "quilbex-apply: cannot open a window: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  picture_.emplace(font_);
  SDL_StartTextInput();
  taps_.Watch();
  frame_file_ = std::getenv("QBX_WINDOW_FRAMES");
  if (frame_file_ && !*frame_file_) frame_file_ = nullptr;
  // Exit lines go to standard output, which may be a closed pipe.
  signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction sa {}, old {};
    sa.sa_handler = OnEndingSignal;
    sigfillset(&sa.sa_mask);
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  }
  return true;
}

void WindowHost::Present() {
  if (!screen_.Update(NowMicros())) return;
  Draw();
  if (frame_file_) WriteFrameFile();
}

void WindowHost::Draw(bool everything) {
  // The surface is made anew when the window's size changes.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const SDL_PixelFormat* format = surface->format;
  const bool words = format->BytesPerPixel == 4 && format->Rshift % 8 == 0 && format->Gshift % 8 == 0 &&
                     format->Bshift % 8 == 0 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
  if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_ ||
      format->format != surface_format_) {
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    surface_format_ = format->format;
    vga::PixelLayout layout;
    if (words) {
      layout.red_shift = format->Rshift;
      layout.green_shift = format->Gshift;
      layout.blue_shift = format->Bshift;
      layout.opaque = format->Amask;
    }
    picture_.emplace(font_, layout);
    everything = true;
  }
  fit_ = vga::FitPicture(surface->w, surface->h, square_);
  picture_->SetOutput(fit_.width, fit_.height, fit_.scale);
  if (everything) picture_->Invalidate();

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const int pitch = surface->pitch / 4;
  uint32_t* origin = nullptr;
  int origin_pitch = pitch;
  if (words) {
    origin = static_cast<uint32_t*>(surface->pixels) + static_cast<ptrdiff_t>(fit_.y) * pitch + fit_.x;
  } else {
    staging_.resize(static_cast<size_t>(fit_.width) * fit_.height);
    origin = staging_.data();
    origin_pitch = fit_.width;
  }
  const std::vector<vga::PixelRect>& written = picture_->Draw(screen_.frame(), screen_.cursor_phase(), origin, origin_pitch);
  update_.clear();
  for (const vga::PixelRect& r : written) {
    if (!words) {
      SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_ARGB8888,
                        staging_.data() + static_cast<ptrdiff_t>(r.y) * fit_.width + r.x, fit_.width * 4,
                        format->format,
                        static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(fit_.y + r.y) * surface->pitch +
                            static_cast<ptrdiff_t>(fit_.x + r.x) * format->BytesPerPixel,
                        surface->pitch);
    }
    update_.push_back({fit_.x + r.x, fit_.y + r.y, r.width, r.height});
  }
  if (everything) {
    // Black around the picture, where the window is not its shape.
    const SDL_Rect borders[] = {{0, 0, surface->w, fit_.y},
                                {0, fit_.y + fit_.height, surface->w, surface->h - fit_.y - fit_.height},
                                {0, fit_.y, fit_.x, fit_.height},
                                {fit_.x + fit_.width, fit_.y, surface->w - fit_.x - fit_.width, fit_.height}};
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    for (const SDL_Rect& b : borders)
      if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &b, SDL_MapRGB(format, 0, 0, 0));
    update_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  } else if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  if (!update_.empty()) SDL_UpdateWindowSurfaceRects(window_, update_.data(), static_cast<int>(update_.size()));
}

// For tests and the benchmark: each presented frame's cells, colours and
// cursor, written whole (a rename) to $QBX_WINDOW_FRAMES. 4000 bytes of
// cells, 16 x 3 bytes of RGB, the cursor's column, row, first and last
// line (FFh FFh when none is drawn), then the number of the 70 Hz frame it
// was presented in (32 bits, little-endian).
void WindowHost::WriteFrameFile() {
  const std::string bytes = screen_.Record(NowMicros());
  const std::string temp = std::string(frame_file_) + ".new";
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) == 0 && ok) std::rename(temp.c_str(), frame_file_);
  }
}

bool WindowHost::TakeEvents(bool deliver_keys) {
  bool delivered = false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) delivered |= HandleEvent(ev, deliver_keys);
  return delivered;
}

bool WindowHost::HandleEvent(const SDL_Event& ev, bool deliver_keys) {
  switch (ev.type) {
    case SDL_QUIT:
      HangUp();
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          HangUp();
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys let go while another window has the keyboard never send
          // their release here.
          ReleaseHeldKeys();
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          if (screen_.drawn()) Draw(true);
          return false;
        default:
          return false;
      }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (screen_.drawn()) Draw(true);
      return false;
    case SDL_SYSWMEVENT:
      taps_.Note(ev);
      return false;
    case SDL_KEYDOWN:
      return KeyDownEvent(ev.key, deliver_keys);
    case SDL_KEYUP:
      return KeyUpEvent(ev.key);
    case SDL_TEXTINPUT:
      return TextEvent(ev.text.text, deliver_keys);
    default:
      return false;
  }
}

bool WindowHost::KeyDownEvent(const SDL_KeyboardEvent& ev, bool deliver_keys) {
  const PcKey key = window::PcKeyOf(ev.keysym.scancode);
  // The keyboard repeats on its own clock (the PC's typematic), not the
  // window system's; a "repeat" that followed a release is a quick tap.
  if (ev.repeat && taps_.PressedAgain()) {
    KeyUpEvent(ev);
  } else if (ev.repeat) {
    last_down_repeat_ = true;
    return false;
  }
  last_down_repeat_ = false;
  const KeyMods mods = window::ModsOf(ev.keysym.mod);
  if (key == PcKey::Enter && (ev.keysym.mod & KMOD_ALT)) {
    ToggleFullscreen();
    return false;
  }
  // A key struck while the last lines are written (the credits line plays
  // on) is taken as the key that closes the window after them.
  if (ConsoleTextKept() && vga::ClosesLastScreen(key, mods)) close_after_run_ = true;
  if (!deliver_keys) return false;
  switch (vga::DeliverKeyDown(key, mods)) {
    case vga::KeyDown::Delivered:
      return true;
    case vga::KeyDown::Text:
      text_key_ = key;  // its character follows as text
      return false;
    case vga::KeyDown::Ignored:
      return false;
  }
  return false;
}

bool WindowHost::KeyUpEvent(const SDL_KeyboardEvent& ev) {
  const PcKey key = window::PcKeyOf(ev.keysym.scancode);
  if (key == text_key_) text_key_ = PcKey::None;
  vga::DeliverKeyUp(key);
  return key != PcKey::None && KeyboardHandlerInstalled();
}

bool WindowHost::TextEvent(const char* utf8, bool deliver_keys) {
  if (!deliver_keys || last_down_repeat_) return false;
  // The key that was struck gives the scan code; text without a key (an
  // input method) has none.
  return vga::DeliverText(utf8, text_key_);
}

void WindowHost::ToggleFullscreen() {
  if (full_by_hand_) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    full_by_hand_ = false;
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(window_, 0);
    // The window manager forgets it was maximised; SDL then restores the
    // size before that.
    if (maximized_before_full_) SDL_MaximizeWindow(window_);
  } else if (window::WindowManagerRuns(window_)) {
    maximized_before_full_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // SDL would only ask a window manager that is not there: the window
    // takes the whole screen itself, and gives it back the same way.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0) return;
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    SDL_RaiseWindow(window_);
    full_by_hand_ = true;
  }
  if (screen_.drawn()) Draw(true);
}

void WindowHost::Close() {
  // Nothing to take down: the desktop's mode was never changed (full
  // screen is the desktop's own size), and the window goes with the
  // display connection when the process ends. SDL_Quit here would race
  // the input method's last messages to the destroyed window, which Xlib
  // answers by ending the process with status 1.
  std::fflush(stdout);
}

void WindowHost::HangUp() {
  // The window was closed under the running program: it ends as it would
  // when its terminal hangs up. Nothing is half written: files are written
  // between waits, never across one.
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  std::_Exit(129);
}

// After the run DOS writes at the cursor: lines of UTF-8 `text` in code
// page 437 (what it lacks as ?), wrapped at 80 columns, the screen
// scrolling up at the bottom.
void PrintAfterRun(std::string_view text) {
  int row = Cursor().row, column = 1;
  if (Cursor().column > 1) ++row;
  auto new_row = [&] {
    if (row > kScreenRows) {
      std::memmove(VideoText[0], VideoText[1], sizeof VideoText[0] * (kScreenRows - 1));
      row = kScreenRows;
    }
    for (TextCell& cell : VideoText[row - 1]) cell = {' ', 0x07};
    column = 1;
  };
  new_row();
  for (size_t i = 0; i < text.size();) {
    const char32_t u = NextUtf8(text, i);
    if (u == '\n') {
      ++row;
      new_row();
      continue;
    }
    if (column > kScreenColumns) {
      ++row;
      new_row();
    }
    const auto ch = u < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(u)) : UnicodeToCp437(u);
    VideoText[row - 1][column - 1] = {ch.value_or('?'), 0x07};
    ++column;
  }
  MoveCursor(1, std::min(row, kScreenRows));
}

void WindowHost::Exit(int exit_code, ExitReason reason, std::string_view report) {
  std::string text;
  if (reason == ExitReason::Quit || ConsoleTextKept()) {
    // What DOS leaves on the screen: the rows above the cursor (with "^C"
    // among them when Ctrl-Break cut the last lines short), which the
    // launching shell keeps too.
    for (int r = 0; r < Cursor().row - 1; ++r) {
      std::string line;
      for (const TextCell& cell : VideoText[r]) AppendUtf8(line, Cp437ToUnicode(cell.ch));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line;
      text += '\n';
    }
  } else {
    text.assign(report);
    text += '\n';
  }
  const std::string files = FileRecordLines("\n");
  text += files;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (reason == ExitReason::CtrlBreak) {
    Close();
    std::exit(exit_code);
  }
  // The window shows what a DOS prompt would have below the program's last
  // screen: the error, then which files were written or kept.
  if (reason == ExitReason::RuntimeError && !ConsoleTextKept()) PrintAfterRun(std::string(report) + "\n" + files);
  else if (!files.empty()) PrintAfterRun(files);
  // The last screen stays until a key or the close button: a key struck
  // while the last lines were written (those still queued included), or
  // one struck from now on; not one typed ahead of a run-time error.
  auto closes = [this](const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        return true;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) return true;
        [[fallthrough]];
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        Draw(true);
        return false;
      case SDL_KEYDOWN: {
        if (ev.key.repeat) return false;
        const PcKey key = window::PcKeyOf(ev.key.keysym.scancode);
        const KeyMods mods = window::ModsOf(ev.key.keysym.mod);
        if (key == PcKey::Enter && (mods & kModAlt)) ToggleFullscreen();
        return vga::ClosesLastScreen(key, mods);
      }
      default:
        return false;
    }
  };
  SDL_PumpEvents();
  SDL_Event ev;
  while (SDL_PollEvent(&ev))
    if (closes(ev) && (ev.type != SDL_KEYDOWN || ConsoleTextKept())) close_after_run_ = true;
  for (;;) {
    Present();
    if (close_after_run_) break;
    const uint64_t now = NowMicros();
    const auto blink = screen_.NextBlink(now);
    const int ms = blink ? static_cast<int>((*blink - now + 999) / 1000) : -1;
    if (ms < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, ms)) close_after_run_ = closes(ev);
  }
  Close();
  std::exit(exit_code);
}

}  // namespace

int RunInWindow(const WindowOptions& options, const std::function<void()>& program) {
  static WindowHost host;
  if (!host.Start(options)) return 1;
  PowerOn(host);
  program();
  host.Exit(0, ExitReason::Quit, {});
}

}  // namespace qbx
