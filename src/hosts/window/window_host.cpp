// The window host: the emulated PC's screen as a VGA draws it, in an SDL
// window, and the keyboard as real key-down and key-up events.
//
// Life of a run: the font is read and the window opened before the program
// starts (a missing font or display ends the run with one line on stderr,
// never an empty window). Each wait presents the screen if anything the
// card shows has changed (cells, colours, the cursor and its blink phase),
// then sleeps in SDL's event wait until the deadline, an input event, the
// typematic repeat or the cursor's next blink. After the program's exit
// sequence the last screen stays until a key or the close button; the close
// button at any other moment ends the run at once, as a hang-up.
#include "hosts/window/window_host.h"

#include <SDL2/SDL.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/real_clock.h"
#include "hosts/vga/frame_record.h"
#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_render.h"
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

class WindowHost final : public Host {
 public:
  bool Start(const WindowOptions& options);

  uint64_t NowMicros() override { return (MonotonicNanos() - origin_ns_) / 1000; }
  uint64_t MicrosSinceMidnight() override { return LocalMicrosSinceMidnight(); }

  void Wait(uint64_t deadline) override;
  void DiscardPendingInput() override;
  void KeyboardHandlerChanged(bool installed) override;
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  void Present();
  void Draw();
  void WriteFrameFile();
  // The cursor's blink phase flips at the start of every 16th frame.
  uint64_t NextBlink(uint64_t now) const {
    const uint64_t period = vga::kCursorBlinkFrames * kMicrosPerFrame;
    return (now / period + 1) * period;
  }
  bool CursorShown() const;
  // Handles what SDL has queued; true if a key reached the emulated PC.
  bool DrainEvents(bool deliver_keys);
  bool HandleEvent(const SDL_Event& ev, bool deliver_keys);
  bool KeyDownEvent(const SDL_KeyboardEvent& key, bool deliver_keys);
  bool KeyUpEvent(const SDL_KeyboardEvent& key);
  bool TextEvent(const char* utf8, bool deliver_keys);
  bool ReleaseAll();
  void ToggleFullscreen();
  void Close();
  [[noreturn]] void HangUp();

  uint64_t origin_ns_ = MonotonicNanos();
  bool square_ = false;
  vga::VgaFont font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_texture_ = nullptr;
  SDL_Texture* scaled_texture_ = nullptr;  // the picture at a whole scale, then stretched smoothly
  int scaled_factor_ = 0;
  Frame frame_;
  bool drawn_ = false;
  bool drawn_phase_ = false;
  const char* frame_file_ = nullptr;
  // Full screen made by hand (no window manager), and the window it replaced.
  bool full_by_hand_ = false;
  SDL_Rect windowed_{};
  bool maximized_before_full_ = false;  // full screen by the window manager
  bool close_after_run_ = false;  // a key was struck during the last lines

  bool handler_installed_ = false;
  std::vector<PcKey> down_;  // keys whose make the handler has seen
  vga::Typematic typematic_;
  PcKey text_key_ = PcKey::None;  // the key whose character the text input brings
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
  // SDL's software renderer, without OpenGL: the picture is small and
  // changes seldom, and so drawn it starts in half the time, needs a sixth
  // of the memory and less CPU than OpenGL (under Mesa's llvmpipe: 17 %
  // against 49 % of a core while the info screen scrolls at 1440 x 1080).
  // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the environment
  // still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "quilbex-apply: cannot open a window on display %s: %s\n",
                 x_display ? x_display : wayland_display ? wayland_display : "(SDL_VIDEODRIVER)", SDL_GetError());
    return false;
  }
  // As large as the desktop's work area holds, in the picture's shape;
  // the user may resize it, maximise it or make it full screen.
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  // The work area still has to hold the window's title bar and borders,
  // which SDL cannot tell before the window exists.
  constexpr int kDecorationsAcross = 12, kDecorationsDown = 48;
  const vga::PictureRect size =
      vga::FitPicture(usable.w - kDecorationsAcross, usable.h - kDecorationsDown, square_);
  window_ = SDL_CreateWindow("quilbex-apply", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE);
  // No smaller than half the picture at its smallest (720 x 400, or 720 x
  // 540 at 4:3).
  if (window_) SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, square_ ? kScreenHeight / 2 : kScreenWidth * 3 / 8);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_)
    screen_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        kScreenWidth, kScreenHeight);
  if (!screen_texture_) {
    std::fprintf(stderr, "quilbex-apply: cannot open a window: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  SDL_SetTextureScaleMode(screen_texture_, SDL_ScaleModeNearest);
  SDL_StartTextInput();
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

bool WindowHost::CursorShown() const {
  const CursorState& c = Cursor();
  return c.visible() && vga::CursorScanLines(c.shape).has_value();
}

void WindowHost::Present() {
  const bool changed = CaptureFrame(frame_);
  const bool phase = vga::CursorPhase(NowMicros() / kMicrosPerFrame);
  // The blink only matters while the cursor shows.
  const bool blink_turned = frame_.cursor_visible && phase != drawn_phase_;
  if (!changed && !blink_turned && drawn_) return;
  drawn_phase_ = phase;
  drawn_ = true;
  Draw();
  if (frame_file_) WriteFrameFile();
}

void WindowHost::Draw() {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen_texture_, nullptr, &pixels, &pitch) == 0) {
    vga::RenderScreen(frame_, drawn_phase_, font_, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(screen_texture_);
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const vga::PictureRect fit = vga::FitPicture(out_w, out_h, square_);
  const SDL_Rect dest{fit.x, fit.y, fit.width, fit.height};

  SDL_Texture* source = screen_texture_;
  if (fit.Stretched()) {
    // Whole-pixel scaling first, so every text row stays as sharp as the
    // next; only the last step to the picture's size blends neighbours.
    if (!scaled_texture_ || scaled_factor_ != fit.scale) {
      if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
      scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          kScreenWidth * fit.scale, kScreenHeight * fit.scale);
      scaled_factor_ = fit.scale;
      if (scaled_texture_) SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
    }
    if (scaled_texture_ && SDL_SetRenderTarget(renderer_, scaled_texture_) == 0) {
      SDL_RenderCopy(renderer_, screen_texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = scaled_texture_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

// For tests and the benchmark: each presented frame's cells, colours and
// cursor, written whole (a rename) to $QBX_WINDOW_FRAMES. 4000 bytes of
// cells, 16 x 3 bytes of RGB, the cursor's column, row, first and last
// line (FFh FFh when none is drawn), then the number of the 70 Hz frame it
// was presented in (32 bits, little-endian).
void WindowHost::WriteFrameFile() {
  const std::string bytes =
      vga::FrameRecord(frame_, drawn_phase_, static_cast<uint32_t>(NowMicros() / kMicrosPerFrame));
  const std::string temp = std::string(frame_file_) + ".new";
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) == 0 && ok) std::rename(temp.c_str(), frame_file_);
  }
}

void WindowHost::Wait(uint64_t deadline) {
  Present();
  // Even a wait that is already over looks at the input once: that is how
  // a KeyWaiting poll sees a key typed just now.
  for (;;) {
    bool delivered = DrainEvents(true);
    uint64_t now = NowMicros();
    if (const int repeats = typematic_.TakeDue(now)) {
      for (int i = 0; i < repeats; ++i) DeliverKeyStroke(typematic_.stroke());
      delivered = true;
    }
    if (delivered || now >= deadline) return;
    uint64_t wake = deadline;
    if (auto d = typematic_.Deadline(); d && *d < wake) wake = *d;
    if (CursorShown()) wake = std::min(wake, NextBlink(now));
    if (wake == kForever) {
      SDL_WaitEvent(nullptr);
    } else if (wake > now) {
      // Rounded up: waking early would only wait again.
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint64_t>((wake - now + 999) / 1000, 1'000'000)));
    }
    Present();  // the blink phase may have turned
  }
}

bool WindowHost::DrainEvents(bool deliver_keys) {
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
          typematic_.Stop();
          return ReleaseAll();
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          if (drawn_) Draw();
          return false;
        default:
          return false;
      }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (drawn_) Draw();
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
  last_down_repeat_ = ev.repeat != 0;
  // The keyboard repeats on its own clock (Typematic), not the window
  // system's.
  if (ev.repeat) return false;
  const PcKey key = window::PcKeyOf(ev.keysym.scancode);
  if (key == PcKey::Enter && (ev.keysym.mod & KMOD_ALT)) {
    ToggleFullscreen();
    return false;
  }
  // A key struck while the last lines are written (the credits line plays
  // on) is taken as the key that closes the window after them.
  if (ConsoleTextKept() && vga::ClosesLastScreen(key, window::ModsOf(ev.keysym.mod))) close_after_run_ = true;
  if (key == PcKey::None || !deliver_keys) return false;
  if (handler_installed_) {
    if (std::find(down_.begin(), down_.end(), key) == down_.end()) down_.push_back(key);
    DeliverKeyStroke(KeyStroke::Press(key));
    if (key == PcKey::Break) {
      // Ctrl-Break sends its make and break at once.
      down_.erase(std::find(down_.begin(), down_.end(), key));
      DeliverKeyStroke(KeyStroke::Release(key));
    }
    return true;
  }
  const KeyMods mods = window::ModsOf(ev.keysym.mod);
  const auto action = vga::OnKeyDown(key, mods);
  using Kind = vga::KeyDownAction::Kind;
  switch (action.kind) {
    case Kind::Nothing:
      return false;
    case Kind::Text:
      text_key_ = key;  // its character follows as text
      return false;
    case Kind::CtrlBreak: {
      typematic_.Stop();
      DeliverKeyStroke(KeyStroke::CtrlBreak(key));
      return true;
    }
    case Kind::Word: {
      const KeyStroke k = KeyStroke::Press(key, mods);
      DeliverKeyStroke(k);
      typematic_.Press(key, k, NowMicros());
      return true;
    }
  }
  return false;
}

bool WindowHost::KeyUpEvent(const SDL_KeyboardEvent& ev) {
  const PcKey key = window::PcKeyOf(ev.keysym.scancode);
  typematic_.Release(key);
  if (key == text_key_) text_key_ = PcKey::None;
  auto it = std::find(down_.begin(), down_.end(), key);
  if (it == down_.end()) return false;  // its press went elsewhere
  down_.erase(it);
  DeliverKeyStroke(KeyStroke::Release(key));
  return true;
}

bool WindowHost::TextEvent(const char* utf8, bool deliver_keys) {
  if (!deliver_keys || handler_installed_ || last_down_repeat_) return false;
  bool delivered = false;
  // The characters as UTF-8; those without a code page 437 byte are dropped.
  const std::string_view text = utf8;
  for (size_t i = 0; i < text.size();) {
    const char32_t u = NextUtf8(text, i);
    const auto ch = u < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(u)) : UnicodeToCp437(u);
    if (!ch || *ch < 0x20) continue;
    // The key that was struck gives the scan code, as on a PC with its
    // keyboard driver for the layout; text without a key (an input method)
    // takes the US key of the character, if any.
    const PcKey key = text_key_ != PcKey::None ? text_key_ : UsKeyFor(*ch).key;
    const KeyStroke k = KeyStroke::Typed(*ch, key);
    DeliverKeyStroke(k);
    if (text_key_ != PcKey::None) typematic_.Press(text_key_, k, NowMicros());
    delivered = true;
  }
  return delivered;
}

bool WindowHost::ReleaseAll() {
  const std::vector<PcKey> held = down_;
  down_.clear();
  for (PcKey key : held) DeliverKeyStroke(KeyStroke::Release(key));
  return !held.empty();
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
  if (drawn_) Draw();
}

void WindowHost::KeyboardHandlerChanged(bool installed) {
  handler_installed_ = installed;
  // A new handler starts with a clear table; one removed cares no more.
  down_.clear();
  typematic_.Stop();
}

void WindowHost::DiscardPendingInput() {
  // Typed keys go; releases are still seen, so no key stays down.
  SDL_PumpEvents();
  DrainEvents(false);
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
  typematic_.Stop();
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
        Draw();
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
    const int ms = CursorShown() ? static_cast<int>((NextBlink(now) - now + 999) / 1000) : -1;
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
