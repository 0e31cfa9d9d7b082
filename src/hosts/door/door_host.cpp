// The door host.
//
// Life of a call: read the drop file, make the caller's directory in the
// inbox, greet a telnet client (WILL ECHO, WILL SUPPRESS-GO-AHEAD), ask the
// client for its screen size the way boards do, then run the program. Every
// frame goes out through the terminal writer in its ANSI-BBS mode (raw code
// page 437, 16 colours with bold, never the last cell); the fade shows in a
// few coarse steps, since a BBS client's palette can be neither asked nor
// set. Keys come in through the telnet filter and the terminal's decoder;
// the viewer's held keys use the press-only fallback with windows wide
// enough for a network's jitter. The call ends at once when the line drops,
// the caller's time runs out or they sit idle: the program only writes its
// file between waits, so no file is ever half written.
//
// No write waits for ever: a caller who takes no output for a minute (or
// for the idle time, when that is shorter) has lost the line, and the
// caller's time runs out while a write waits as at any other moment; the
// words said on the way out are given up rather than waited for. The line
// is the board's: the door changes none of its flags or options, never
// shuts it down, and leaves it to the board as it found it, however the
// call ends.
#include "hosts/door/door_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/door/door_plain.h"
#include "hosts/door/door_screen.h"
#include "hosts/door/drop_file.h"
#include "hosts/door/inbox.h"
#include "hosts/door/telnet.h"
#include "hosts/real_clock.h"
#include "hosts/ansi/caller_line.h"
#include "hosts/ansi/held_keys.h"
#include "hosts/ansi/input_decoder.h"
#include "hosts/ansi/terminal_output.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace qbx::door {

namespace {

// How long the client has to report its screen size. Clients that answer
// do so within a round trip; ones that never will cost this much once.
constexpr uint64_t kSizeReplyUs = 3'000'000;

constexpr std::string_view kTimeUpText = "Your time on the board is up. Back to the board.";

// Held keys over a network: packets bunch and spread, so a repeat may come
// up to a quarter second after the one before and still be the same hold.
constexpr term::HeldKeySynthesizer::Tuning kNetworkTuning{250'000, 60'000, 300'000, 5'000};

Inbox g_inbox;
termios g_saved_termios;
int g_tty_fd = -1;
term::LineOutput g_line;

// What every way out puts back: the line's flags, a console's modes; and
// what it leaves behind: no temporary file, no empty directory. Safe in a
// signal handler.
void LeaveLine() {
  g_line.Restore();
  RemoveUnfinishedFile();
  g_inbox.Close();
  if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
}

void OnHangup(int sig) {
  // The board ended the call.
  LeaveLine();
  signal(sig, SIG_DFL);
  raise(sig);
}

class DoorHost final : public Host {
 public:
  DoorHost(int in, bool telnet, uint64_t seconds_left, uint64_t idle_us, std::string board)
      : in_(in), telnet_(telnet), board_(std::move(board)), synth_(kNetworkTuning) {
    origin_ns_ = MonotonicNanos();
    time_up_at_ = seconds_left ? seconds_left * 1'000'000ULL : kForever;
    idle_us_ = idle_us;
    idle_at_ = idle_us_ ? idle_us_ : kForever;
    limits_.stall_ms = term::CallerStallMs(idle_us / 1000);
    if (seconds_left) limits_.deadline_ms = term::MonotonicMs() + seconds_left * 1000;
    writer_.SetMode(term::ColorMode::AnsiBbs);
    writer_.SetCursorShapes(false);
    decoder_.AcceptAnsiBbsKeys();
  }

  // Greets the client and learns its screen size; false if it is too small.
  bool Start();

  uint64_t NowMicros() override { return (MonotonicNanos() - origin_ns_) / 1000; }
  uint64_t MicrosSinceMidnight() override { return LocalMicrosSinceMidnight(); }
  void Wait(uint64_t deadline) override;
  void DiscardPendingInput() override;
  void KeyboardHandlerChanged(bool installed) override {
    handler_installed_ = installed;
    synth_ = term::HeldKeySynthesizer(kNetworkTuning);
  }
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

  // Words on the way out: what the line takes at once; the rest is given
  // up rather than waited for.
  void SayNow(std::string_view text);

 private:
  void Present();
  // Bytes for the caller; telnet commands (`data` false) go unescaped.
  void Send(std::string_view bytes, bool data = true);
  std::string_view Wire(std::string_view bytes, bool data);
  // Reads what the caller sent; true if a key reached the emulated PC.
  bool ReadInput(bool deliver_keys);
  bool HandleEvents(uint64_t now, bool deliver_keys);
  bool SettleTimers(uint64_t now);
  uint64_t Wake(uint64_t deadline) const;
  [[noreturn]] void End(int code, std::string_view message);
  [[noreturn]] void LineDropped();

  int in_;
  bool telnet_;
  std::string board_;
  term::SendLimits limits_;
  uint64_t origin_ns_ = 0;
  uint64_t time_up_at_, idle_us_, idle_at_;
  uint64_t wait_deadline_ = kForever;
  bool handler_installed_ = false;
  int size_rows_ = 0, size_columns_ = 0;

  TelnetFilter filter_;
  term::InputDecoder decoder_;
  term::HeldKeySynthesizer synth_;
  term::ScreenWriter writer_;
  Frame frame_, shown_;
  std::vector<term::InputEvent> events_;
  std::vector<KeyStroke> strokes_;
  std::string out_, wire_;
};

std::string_view DoorHost::Wire(std::string_view bytes, bool data) {
  if (!telnet_ || !data) return bytes;
  wire_.clear();
  TelnetFilter::Escape(bytes, wire_);
  return wire_;
}

void DoorHost::Send(std::string_view bytes, bool data) {
  switch (g_line.Send(Wire(bytes, data), limits_)) {
    case term::Sent::All:
      return;
    case term::Sent::Late:
      End(kExitTimeUp, kTimeUpText);
    case term::Sent::Gone:     // EPIPE, ECONNRESET, ...
    case term::Sent::Stalled:  // no output taken for too long
      LineDropped();
  }
}

void DoorHost::SayNow(std::string_view text) { g_line.Send(Wire(text, true), {.deadline_ms = term::MonotonicMs()}); }

bool DoorHost::Start() {
  if (telnet_) Send(TelnetFilter::Greeting(), false);
  Send(kSizeProbe);
  const uint64_t until = NowMicros() + kSizeReplyUs;
  while (size_rows_ == 0) {
    const uint64_t now = NowMicros();
    if (now >= until) break;
    pollfd p{in_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>((until - now + 999) / 1000));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ReadInput(false);  // the program is not on yet: keys typed now go
  }
  if (size_rows_ == 0) size_rows_ = kScreenRows, size_columns_ = kScreenColumns;  // no answer: assume the standard
  if (size_columns_ < kScreenColumns || size_rows_ < kScreenRows) {
    Send("\x1b[0m" + TooSmallMessage(size_columns_, size_rows_));
    return false;
  }
  return true;
}

void DoorHost::Present() {
  CaptureFrame(frame_);
  shown_ = frame_;  // the capture keeps its colours for the next comparison
  CoarseFade(shown_);
  out_.clear();
  writer_.Render(shown_, out_);
  Send(out_);
}

uint64_t DoorHost::Wake(uint64_t deadline) const {
  uint64_t wake = std::min({deadline, time_up_at_, idle_at_});
  if (auto d = decoder_.Deadline(); d && *d < wake) wake = *d;
  if (handler_installed_)
    if (auto d = synth_.Deadline(); d && *d < wake) wake = *d;
  return wake;
}

void DoorHost::Wait(uint64_t deadline) {
  wait_deadline_ = deadline;
  Present();
  for (bool first = true;; first = false) {
    const uint64_t now = NowMicros();
    if (now >= time_up_at_) End(kExitTimeUp, kTimeUpText);
    if (now >= idle_at_) End(kExitIdle, "No key for too long. Back to the board.");
    if (SettleTimers(std::min(now, deadline)) || (now >= deadline && !first)) return;
    const uint64_t wake = Wake(deadline);
    int timeout_ms = -1;
    if (wake != kForever) timeout_ms = static_cast<int>(std::min<uint64_t>((wake - std::min(wake, now) + 999) / 1000, 60'000));
    pollfd p{in_, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno != EINTR) LineDropped();
    if (n > 0 && ReadInput(true)) return;
  }
}

bool DoorHost::ReadInput(bool deliver_keys) {
  char buf[4096];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n == 0) LineDropped();
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    LineDropped();
  }
  std::string data, replies;
  if (telnet_) {
    filter_.Feed(std::string_view(buf, static_cast<size_t>(n)), data, replies);
    Send(replies, false);
  } else {
    data.assign(buf, static_cast<size_t>(n));
  }
  if (data.empty()) return false;
  const uint64_t now = NowMicros();
  if (idle_us_) idle_at_ = now + idle_us_;
  // The caller's client types code page 437; the decoder reads UTF-8.
  std::string utf8;
  for (unsigned char c : data) {
    if (c < 0x80)
      utf8.push_back(static_cast<char>(c));
    else
      AppendUtf8(utf8, Cp437ToUnicode(c));
  }
  events_.clear();
  decoder_.Feed(utf8, now, events_);
  return HandleEvents(now, deliver_keys);
}

bool DoorHost::HandleEvents(uint64_t now, bool deliver_keys) {
  bool delivered = false;
  const std::vector<term::InputEvent> events = events_;
  for (const auto& ev : events) {
    if (ev.type == term::InputEvent::Type::CursorPosition) {
      if (size_rows_ == 0) size_rows_ = ev.value, size_columns_ = ev.value2;
      continue;
    }
    if (ev.type != term::InputEvent::Type::Key || !deliver_keys) continue;
    if (!handler_installed_) {
      DeliverKeyStroke(ev.key);
      delivered = true;
      continue;
    }
    strokes_.clear();
    synth_.OnKey(ev.key, std::min(now, wait_deadline_), strokes_);
    for (const auto& s : strokes_) DeliverKeyStroke(s);
    delivered |= !strokes_.empty();
  }
  return delivered;
}

bool DoorHost::SettleTimers(uint64_t now) {
  bool delivered = false;
  if (decoder_.FlushDue(now, events_)) delivered |= HandleEvents(now, true);
  if (handler_installed_) delivered |= synth_.DeliverDue(now, strokes_);
  return delivered;
}

void DoorHost::DiscardPendingInput() {
  for (;;) {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ReadInput(false);
  }
}

void DoorHost::End(int code, std::string_view message) {
  // Below the picture, in plain colours; the board takes the line back.
  SayNow("\x1b[0m\x1b[25;1H\x1b[K" + std::string(message) + "\x1b[?25h");
  LeaveLine();
  ::_exit(code);
}

void DoorHost::LineDropped() {
  LeaveLine();
  ::_exit(kExitLineDropped);
}

void DoorHost::Exit(int exit_code, ExitReason reason, std::string_view report) {
  Present();
  std::string tail = "\x1b[0m";
  if (reason == ExitReason::Quit || reason == ExitReason::CtrlBreak) {
    // The exit lines (or the "^C" the console wrote) stay; the cursor goes
    // below them, as DOS leaves it.
    tail += "\x1b[" + std::to_string(Cursor().row) + ";1H";
  } else {
    tail += "\r\n";
    tail += report;
    tail += "\r\n";
  }
  // Answers the inbox could not take: the caller hears that they are kept,
  // the sysop where.
  tail += KeptForCallerLine(board_, "\r\n");
  tail += "\x1b[?25h";
  Send(tail);
  if (const std::string line = RescueRecordLine("\n"); !line.empty()) std::fputs(line.c_str(), stderr);
  LeaveLine();
  if (g_tty_fd >= 0) tcflush(g_tty_fd, TCIFLUSH);
  std::exit(exit_code);
}

bool ValidFd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

void CloseInbox() { g_inbox.Close(); }

}  // namespace

int RunDoor(const DoorOptions& options, const std::function<void(const Call&)>& program,
            const std::function<int(const Call&, plain::LineChannel&)>& plain) {
  DropFile drop;
  std::string error;
  if (!options.drop_file.empty() && !ReadDropFile(options.drop_file, drop, error)) {
    std::fprintf(stderr, "quilbex-apply: %s\n", error.c_str());
    return kExitCannotStart;
  }
  if (options.inbox.empty()) {
    std::fputs("quilbex-apply: --door and --telnet need --inbox DIR, where applications go\n", stderr);
    return kExitCannotStart;
  }
  int in = STDIN_FILENO, out = STDOUT_FILENO;
  if (drop.handle >= 0) {
    if (!ValidFd(drop.handle)) {
      std::fprintf(stderr, "quilbex-apply: %s: the comm handle %d is not open in this process\n",
                   options.drop_file.c_str(), drop.handle);
      return kExitCannotStart;
    }
    in = out = drop.handle;
  }
  if (!g_inbox.Open(options.inbox, drop.node, error)) {
    std::fprintf(stderr, "quilbex-apply: %s\n", error.c_str());
    return kExitCannotStart;
  }
  std::atexit(CloseInbox);
  const bool telnet = options.telnet || drop.comm == CommType::Telnet;

  // A dropped line shows as EPIPE from write(), not as a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  g_line.Open(out);
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);

  // A sysop trying the door at a console: the tty in raw mode.
  if (isatty(in) && tcgetattr(in, &g_saved_termios) == 0) {
    termios raw = g_saved_termios;
    cfmakeraw(&raw);
    g_tty_fd = in;
    tcsetattr(in, TCSANOW, &raw);
  }

  // One line: the board's name cut to fit.
  const std::string board = drop.bbs_name.empty() ? std::string("the board") : drop.bbs_name.substr(0, 25);
  static DoorHost host(in, telnet, !options.drop_file.empty() ? static_cast<uint64_t>(drop.seconds_left) : 0,
                       static_cast<uint64_t>(std::max(0.0, options.idle_minutes) * 60e6), board);
  if (!options.drop_file.empty() && drop.seconds_left == 0) {
    host.SayNow("\r\nYour time on the board is up.\r\n");
    LeaveLine();
    return kExitTimeUp;
  }
  if (!drop.ansi || options.plain) {
    // A client that shows no ANSI: the questions as lines of text.
    const PlainCall call{.in = in,
                         .line = &g_line,
                         .telnet = telnet,
                         .seconds_left = !options.drop_file.empty() ? static_cast<uint64_t>(drop.seconds_left) : 0,
                         .idle_us = static_cast<uint64_t>(std::max(0.0, options.idle_minutes) * 60e6),
                         .time_up_text = kTimeUpText,
                         .idle_text = "No key for too long. Back to the board.",
                         .leave = LeaveLine};
    RunPlainCall(call, [&](plain::LineChannel& channel) { return plain(Call{drop.alias, board, &g_inbox}, channel); });
  }
  if (!host.Start()) {
    LeaveLine();
    return kExitClientCannotShow;
  }
  PowerOn(host);
  program({drop.alias, board, &g_inbox});
  host.Exit(0, ExitReason::Quit, {});
}

}  // namespace qbx::door
