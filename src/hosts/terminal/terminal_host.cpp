// The program's own host: the emulated PC in a real terminal.
//
// Life of a run: raw mode and the alternate screen at start, with queries
// for the kitty keyboard protocol and the terminal's palette sent at once
// and answered whenever the terminal likes (we never wait for them before
// drawing). Frames go out at every wait; input is read in the byte-stream
// hosts' one loop (hosts/ansi/stream_host.h). Every way out --
// quit, Ctrl-Break, a run-time error, any signal that ends a process,
// suspend -- writes one prebuilt teardown string and puts the saved termios
// back. Every byte in and out, and the termios, go through the console
// object (console.h), on the descriptors main() chose.
//
// For a caller from afar (RemoteCaller) the host also keeps the caller's
// limits: no output taken for too long ends the call as a lost line, no key
// for the idle time ends it too, and what it prints after the run never
// names a path on the server.
#include "hosts/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/ansi/caller_line.h"
#include "hosts/ansi/console.h"
#include "hosts/ansi/escapes.h"
#include "hosts/ansi/input_decoder.h"
#include "hosts/ansi/stream_host.h"
#include "hosts/ansi/terminal_output.h"
#include "hosts/terminal/terminal_caps.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace qbx {

namespace {

using term::ColorMode;
namespace esc = term::esc;

// ---------------------------------------------------------------- signal side
//
// Everything a signal handler touches: plain buffers published by index, so
// a handler only ever calls write(), tcsetattr(), signal() and raise().

struct Prebuilt {
  char bytes[2048];
  size_t length;
};

Prebuilt g_teardown[2];
std::atomic<int> g_teardown_index{-1};  // -1: the terminal is untouched
Prebuilt g_resume[2];
std::atomic<int> g_resume_index{-1};
std::atomic<bool> g_torn_down{false};
// The terminal's two ends, set once the host has them: the handlers write
// and restore through it.
const term::Console* g_console = nullptr;
int g_wake_pipe[2] = {-1, -1};
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;

// Signals that take the terminal down with them: every one whose default
// action ends the process, but for SIGXFSZ, which the file writer ignores
// to report a full disk itself, and those ignored when the program started.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void Publish(Prebuilt* pair, std::atomic<int>& index, std::string_view text) {
  const int next = index.load() == 0 ? 1 : 0;
  const size_t n = text.size() < sizeof pair[next].bytes ? text.size() : sizeof pair[next].bytes;
  std::memcpy(pair[next].bytes, text.data(), n);
  pair[next].length = n;
  index.store(next);
}

void WritePrebuilt(const Prebuilt* pair, const std::atomic<int>& index) {
  const int i = index.load();
  if (i >= 0) g_console->WriteBounded(pair[i].bytes, pair[i].length);
}

void Wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t w = write(g_wake_pipe[1], &byte, 1);
}

void RestoreTerminal() {
  if (g_teardown_index.load() < 0) return;
  WritePrebuilt(g_teardown, g_teardown_index);
  g_console->RestoreModes(/*flush=*/false);
}

// Whatever the program was doing -- even writing a frame to a terminal
// that reads nothing -- the terminal is restored and the process ends by
// the signal, as the shell expects (exit status 128 + signal).
void OnEndingSignal(int sig) {
  RemoveUnfinishedFile();
  if (!g_torn_down.exchange(true)) RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once we return
}

void OnStop(int) {
  const int saved_errno = errno;
  // A session leader's process group is orphaned: the kernel would drop
  // the stop, so there is nothing to step aside for.
  if (g_torn_down.load() || getsid(0) == getpid()) return;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
  // Continued: take the terminal back.
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigfillset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  g_console->EnterRawMode();
  WritePrebuilt(g_resume, g_resume_index);
  g_resumed = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  g_resumed = 1;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  Wake();
  errno = saved_errno;
}

void InstallSignalHandlers() {
  struct sigaction sa{};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  auto take = [&sa](int sig) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  };
  for (int sig : kEndingSignals) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  // The file writer reports an over-large file itself.
  signal(SIGXFSZ, SIG_IGN);
}

// Suspending is held back while a frame is written, so the teardown and
// the frame's rest after the resume never split an escape sequence. The
// signals that end the process are not: the teardown begins with ESC,
// which ends any sequence cut short.
sigset_t WritingSignals() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTSTP);
  return s;
}

bool IsLinuxConsole() {
  const char* term = std::getenv("TERM");
  return term && std::strncmp(term, "linux", 5) == 0;
}

// ---------------------------------------------------------------- the host

class TerminalHost final : public term::StreamHost {
 public:
  TerminalHost(const term::Console& console, const RemoteCaller* caller) : StreamHost(console, {}) {
    if (caller) {
      remote_ = true;
      const auto idle_us = static_cast<uint64_t>(std::max(0.0, caller->idle_minutes) * 60e6);
      SetIdleLimit(idle_us);
      console_.SetStallLimit(term::CallerStallMs(idle_us / 1000));
    }
  }

  // Takes the terminal over; false (with a line on stderr) if it cannot.
  bool Start(ColorMode colors);

  void KeyboardHandlerChanged(bool installed) override;
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  void Present() override;
  void OnReply(const term::InputEvent& event) override;
  int WakeFd() const override { return g_wake_pipe[0]; }
  void OnWake() override {
    DrainWakePipe();
    if (TakeSignalFlags()) Present();
  }
  [[noreturn]] void LineGone() override { TerminalGone(); }
  // A caller from afar typed nothing for the idle time.
  [[noreturn]] void Idle() override;

  void Write(std::string_view bytes);
  void RebuildTeardown();
  void UpdateSize();
  // What the signal handlers noted (a resize, a resume); true if anything.
  bool TakeSignalFlags();
  void DrainWakePipe();
  void ShowSmallMessage();
  void UpdateKeyboardProtocol();
  // Puts the terminal back as it was found.
  void TearDown();
  // The terminal shows UTF-8 as separate bytes: draw in code page 437 if
  // that is what it speaks, else leave with a word on how to mend it.
  void NotUtf8();
  [[noreturn]] void TerminalGone();
  // A caller from afar: the line took nothing for too long.
  [[noreturn]] void LineStalled();

  bool remote_ = false;
  ColorMode base_mode_ = ColorMode::Indexed256;
  term::ScreenWriter writer_;
  Frame frame_;
  std::string out_;

  // What the terminal told us. The start-up queries end with a DA1 query;
  // its answer closes the probe, and every later query batch ends with one
  // too, so `fences_` counts answers still to come.
  bool probing_ = true;
  bool utf8_probe_ = false;  // the UTF-8 probe's position report is due
  int fences_ = 0;
  bool kitty_supported_ = false;
  bool kitty_pushed_ = false;
  uint16_t palette_replies_ = 0;
  uint16_t user_palette_[16][3]{};
  uint16_t teardown_palette_ = 0;
  bool teardown_cursor_shape_ = false;

  int columns_ = kScreenColumns, rows_ = kScreenRows;
  bool small_ = false;
  bool small_shown_ = false;
};

bool TerminalHost::Start(ColorMode colors) {
  if (!console_.Open() || pipe(g_wake_pipe) != 0) {
    std::fprintf(stderr, "quilbex-apply: cannot set up the terminal: %s\n", std::strerror(errno));
    return false;
  }
  for (int fd : g_wake_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_console = &console_;

  base_mode_ = colors;
  // Room for a whole repaint in 24-bit colour at once: the frames are
  // written into it without growing it step by step.
  out_.reserve(16 * 1024);
  writer_.SetMode(base_mode_);
  writer_.SetCursorShapes(!IsLinuxConsole());
  UpdateSize();

  const sigset_t writing = WritingSignals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &writing, &old);
  RebuildTeardown();
  InstallSignalHandlers();
  console_.EnterRawMode();

  // The alternate screen, focus reports, bracketed paste (a paste is typed
  // as text, never as commands), then the questions: is there a kitty
  // keyboard protocol, what is the palette; DA1 closes the batch.
  std::string init;
  esc::AppendAll(init, {esc::kAltScreenOn, esc::kFocusReportsOn, esc::kBracketedPasteOn, esc::kKittyQuery});
  if (!IsLinuxConsole())
    for (int i = 0; i < 16; ++i) esc::AppendPaletteQuery(init, i);
  // Does the terminal decode UTF-8? A two-byte character (é, C3h A9h, both
  // printable in the 8-bit sets) moves the cursor one column there and two
  // elsewhere; the position report tells which. The first frame repaints
  // the cell, and nothing waits for the answer.
  esc::AppendAll(init, {esc::kCursorHome, "\xc3\xa9", esc::kCursorPositionQuery, esc::kDeviceAttributesQuery});
  utf8_probe_ = true;
  fences_ = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  Write(init);
  return true;
}

void TerminalHost::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  const sigset_t writing = WritingSignals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &writing, &old);
  const term::Sent sent = console_.WriteAll(bytes.data(), bytes.size());
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (sent == term::Sent::Stalled) LineStalled();
  if (sent != term::Sent::All) TerminalGone();
}

void TerminalHost::RebuildTeardown() {
  // Close any frame, margins and colours off, keyboard flags popped while
  // still on the alternate screen, focus reports and bracketed paste off,
  // the user's palette, the terminal's own cursor shape, the cursor, the
  // normal screen.
  std::string t;
  esc::AppendAll(t, {esc::kSyncEnd, esc::kMarginsOff, esc::kSgrReset});
  if (kitty_pushed_) t += esc::kKittyPop;
  esc::AppendAll(t, {esc::kFocusReportsOff, esc::kBracketedPasteOff});
  const uint16_t touched = writer_.touched_palette();
  for (int i = 0; i < 16; ++i)
    if (touched & (1u << i)) esc::AppendPaletteSet(t, i, user_palette_[i], 4);  // as the terminal told it
  teardown_cursor_shape_ = writer_.touched_cursor_shape();
  if (teardown_cursor_shape_) t += esc::kCursorShapeDefault;
  esc::AppendAll(t, {esc::kCursorShow, esc::kAltScreenOff});
  teardown_palette_ = touched;
  Publish(g_teardown, g_teardown_index, t);

  std::string r;
  esc::AppendAll(r, {esc::kAltScreenOn, esc::kFocusReportsOn, esc::kBracketedPasteOn});
  if (kitty_pushed_) r += esc::kKittyPush;
  Publish(g_resume, g_resume_index, r);
}

void TerminalHost::UpdateSize() {
  console_.WindowSize(columns_, rows_);  // kept as they were if it tells none
  small_ = columns_ < kScreenColumns || rows_ < kScreenRows;
  small_shown_ = false;
  if (!small_) writer_.SetTerminalSize(columns_, rows_);
  writer_.Invalidate();  // a resize may have clipped or reflowed the picture
}

void TerminalHost::DrainWakePipe() {
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

bool TerminalHost::TakeSignalFlags() {
  bool changed = false;
  if (g_resized) {
    g_resized = 0;
    UpdateSize();
    changed = true;
  }
  if (g_resumed) {
    g_resumed = 0;
    // Back from a suspend: the screen and the palette are the user's again.
    writer_.Invalidate();
    writer_.ForgetPalette();
    small_shown_ = false;
    UpdateSize();
    changed = true;
  }
  return changed;
}

void TerminalHost::ShowSmallMessage() {
  const std::string size = std::to_string(columns_) + " x " + std::to_string(rows_);
  const std::string lines[] = {"The terminal is too small.", "quilbex-apply needs 80 x 25;",
                               "this one is " + size + "."};
  std::string out;
  esc::AppendAll(out, {esc::kSyncBegin, esc::kMarginsOff, esc::kSgrReset, esc::kEraseScreen, esc::kCursorHide});
  const int first = rows_ > 3 ? (rows_ - 3) / 2 + 1 : 1;
  for (int i = 0; i < 3 && first + i <= rows_; ++i) {
    const std::string text = lines[i].substr(0, static_cast<size_t>(columns_));
    const int col = (columns_ - static_cast<int>(text.size())) / 2 + 1;
    esc::AppendCsi(out, static_cast<unsigned>(first + i), static_cast<unsigned>(col), 'H');  // CUP
    out += text;
  }
  out += esc::kSyncEnd;
  Write(out);
  small_shown_ = true;
}

void TerminalHost::Present() {
  // A resize or a resume noted by the handlers counts from this frame on;
  // their byte in the wake pipe is read when poll finds it there.
  TakeSignalFlags();
  if (small_) {
    if (!small_shown_) ShowSmallMessage();
    return;
  }
  // A frame that changed nothing, on a terminal that shows the last one,
  // costs nothing.
  if (!CaptureFrame(frame_) && writer_.ShowsLastFrame()) return;
  out_.clear();
  writer_.Render(frame_, out_);
  // The teardown must restore any palette entry (and the cursor's shape)
  // before the frame that changes it goes out.
  if (writer_.touched_palette() != teardown_palette_ || writer_.touched_cursor_shape() != teardown_cursor_shape_)
    RebuildTeardown();
  Write(out_);
}

void TerminalHost::OnReply(const term::InputEvent& ev) {
  switch (ev.type) {
    case term::InputEvent::Type::KittyFlags:
      if (probing_)
        kitty_supported_ = true;
      else if (kitty_pushed_)
        SetKeyEvents((ev.value & 2) != 0);  // some terminals take only some flags
      break;
    case term::InputEvent::Type::DeviceAttributes:
      if (fences_ > 0) --fences_;
      if (probing_) {
        probing_ = false;
        // A terminal that told us its whole palette takes OSC 4: the
        // fade then costs a few palette entries per frame.
        if (palette_replies_ == 0xFFFF) writer_.SetMode(ColorMode::TerminalPalette);
        UpdateKeyboardProtocol();
      }
      break;
    case term::InputEvent::Type::PaletteColor:
      if (probing_ && ev.value >= 0 && ev.value < 16) {
        for (int c = 0; c < 3; ++c) user_palette_[ev.value][c] = ev.rgb[c];
        palette_replies_ |= static_cast<uint16_t>(1u << ev.value);
      }
      break;
    case term::InputEvent::Type::CursorPosition:
      if (utf8_probe_) {
        utf8_probe_ = false;
        if (ev.value == 1 && ev.value2 >= 3) NotUtf8();
      }
      break;
    default:
      break;
  }
}

void TerminalHost::UpdateKeyboardProtocol() {
  const bool want = handler_installed() && kitty_supported_;
  if (want && !kitty_pushed_) {
    // Presses, repeats and releases, every key as an escape code; then ask
    // which flags the terminal really took.
    kitty_pushed_ = true;
    SetKeyEvents(true);
    RebuildTeardown();
    std::string push;
    esc::AppendAll(push, {esc::kKittyPush, esc::kKittyQuery, esc::kDeviceAttributesQuery});
    Write(push);
    ++fences_;
  } else if (!want && kitty_pushed_) {
    kitty_pushed_ = false;
    SetKeyEvents(false);
    Write(esc::kKittyPop);
    RebuildTeardown();
  }
}

void TerminalHost::KeyboardHandlerChanged(bool installed) {
  StreamHost::KeyboardHandlerChanged(installed);
  UpdateKeyboardProtocol();
}

void TerminalHost::TearDown() {
  utf8_probe_ = false;  // whatever it says now, we are leaving
  // Answers still on their way would otherwise reach the shell as text.
  AwaitReplies(NowMicros() + 200'000, [this] { return fences_ == 0; });
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  g_torn_down.store(true);
  WritePrebuilt(g_teardown, g_teardown_index);
  // Keys typed for the program must not run as shell commands.
  console_.RestoreModes(/*flush=*/true);
}

void TerminalHost::NotUtf8() {
  setlocale(LC_CTYPE, "");
  const std::string_view charset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, "C");
  if (charset == "IBM437" || charset == "CP437" || charset == "437") {
    writer_.SetGlyphEncoding(term::GlyphEncoding::Cp437);
    return;
  }
  TearDown();
  std::fprintf(stderr,
               "quilbex-apply: this terminal does not decode UTF-8 (the locale's character set is %.*s); "
               "start it with a UTF-8 locale, for example LANG=C.UTF-8, or set its encoding to UTF-8\n",
               static_cast<int>(charset.size()), charset.data());
  std::exit(1);
}

void TerminalHost::Exit(int exit_code, ExitReason reason, std::string_view report) {
  CaptureFrame(frame_);
  TearDown();

  std::string text;
  if (reason == ExitReason::Quit || ConsoleTextKept()) {
    // What DOS leaves on the screen: the rows above the cursor (with "^C"
    // among them when Ctrl-Break cut the last lines short).
    const ColorMode mode = base_mode_ == ColorMode::TerminalPalette ? ColorMode::TrueColor : base_mode_;
    text = term::ExitText(frame_, frame_.cursor_row - 1, mode, writer_.glyphs());
  } else {
    text.assign(report);
    text += "\r\n";
  }
  // A caller from afar hears whether the answers were kept, never where.
  text += remote_ ? KeptForCallerLine("the group's server", "\r\n") : FileRecordLines("\r\n");
  console_.WriteBounded(text.data(), text.size());
  std::exit(exit_code);
}

void TerminalHost::Idle() {
  TearDown();
  constexpr std::string_view kText = "No key for too long: the call ends.\r\n";
  console_.WriteBounded(kText.data(), kText.size());
  std::exit(term::kExitIdle);
}

void TerminalHost::LineStalled() {
  // The caller took nothing for too long: the teardown goes out as far as
  // the line takes it, and the call ends as a lost line.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  RemoveUnfinishedFile();
  if (!g_torn_down.exchange(true)) RestoreTerminal();
  std::_Exit(term::kExitLineDropped);
}

void TerminalHost::TerminalGone() {
  // The terminal hung up: restore what can be restored and end as a
  // hangup would. No signal may cut the restore short.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  RemoveUnfinishedFile();
  if (!g_torn_down.exchange(true)) RestoreTerminal();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &hup, nullptr);
  std::_Exit(129);
}

}  // namespace

int RunInTerminal(int in_fd, int out_fd, const std::function<void()>& program, const RemoteCaller* caller) {
  // Where the full screen cannot be, the plain mode can: the user at this
  // machine is told of it (a caller from afar cannot choose it).
  const char* plain = caller ? "" : "; quilbex-apply --plain asks the questions line by line instead";
  const term::Console console(in_fd, out_fd);
  if (!console.IsTerminal()) {
    std::fprintf(stderr, "quilbex-apply: standard input and output must be a terminal%s\n", plain);
    return 1;
  }
  const term::TerminalCaps caps = term::ReadTerminalCaps(std::getenv("TERM"), std::getenv("COLORTERM"));
  if (!caps.usable) {
    std::fprintf(stderr, "quilbex-apply: %s%s\n", caps.problem.c_str(), plain);
    return 1;
  }
  static TerminalHost host(console, caller);
  if (!host.Start(caps.colors)) return 1;
  PowerOn(host);
  program();
  host.Exit(0, ExitReason::Quit, {});
}

}  // namespace qbx
