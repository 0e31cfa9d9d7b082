// The door host: a board's caller, over the byte-stream hosts' pieces.
//
// Life of a call: read the drop file, open the inbox, greet a telnet client
// (WILL ECHO, WILL SUPPRESS-GO-AHEAD), ask the client for its screen size
// the way boards do, then run the program. Frames go out through the
// terminal writer in its ANSI-BBS mode (raw code page 437, 16 colours with
// bold, never the last cell), the fade in a few coarse steps: a BBS
// client's palette can be neither asked nor set. Keys come through the
// telnet filter into the one input loop (hosts/ansi/stream_host.h), held
// keys with windows wide enough for a network's jitter. The call ends at
// once when the line drops, the caller's time runs out or they sit idle;
// the program writes its file only between waits, never half.
//
// No write waits for ever: a caller who takes no output for a minute (or
// the idle time, if shorter) has lost the line, the caller's time runs out
// while a write waits as at any other moment, and words on the way out are
// given up rather than waited for. The line is the board's: the door
// changes none of its flags or options, never shuts it down, and leaves it
// as it found it, however the call ends.
#include "hosts/door/door_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/ansi/console.h"
#include "hosts/ansi/escapes.h"
#include "hosts/ansi/stream_host.h"
#include "hosts/ansi/terminal_output.h"
#include "hosts/door/door_plain.h"
#include "hosts/door/door_screen.h"
#include "hosts/door/drop_file.h"
#include "hosts/door/inbox.h"
#include "hosts/door/telnet.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/pc.h"

namespace qbx::door {

namespace {

namespace esc = term::esc;

// How long the client has to report its screen size. Clients that answer
// do so within a round trip; ones that never will cost this much once.
constexpr uint64_t kSizeReplyUs = 3'000'000;

constexpr std::string_view kTimeUpText = "Your time on the board is up. Back to the board.";
constexpr std::string_view kIdleText = "No key for too long. Back to the board.";

// Held keys over a network: packets bunch and spread, so a repeat may come
// up to a quarter second after the one before and still be the same hold.
constexpr term::HeldKeySynthesizer::Tuning kNetworkTuning{250'000, 60'000, 300'000, 5'000};

Inbox g_inbox;
// The line, once the host has it: what every way out puts back.
const term::Console* g_console = nullptr;

// What every way out puts back: the line's flags, a console's modes; and
// what it leaves behind: no temporary file, no empty directory. Safe in a
// signal handler.
void LeaveLine(bool flush = false) {
  if (g_console) g_console->RestoreModes(flush);
  RemoveUnfinishedFile();
  g_inbox.Close();
}

void OnHangup(int sig) {
  // The board ended the call.
  LeaveLine();
  signal(sig, SIG_DFL);
  raise(sig);
}

class DoorHost final : public term::StreamHost {
 public:
  DoorHost(const term::Console& console, bool telnet, std::string board)
      : StreamHost(console, {.held_keys = kNetworkTuning, .ansi_bbs = true}), line_(telnet), board_(std::move(board)) {
    writer_.SetMode(term::ColorMode::AnsiBbs);
    writer_.SetCursorShapes(false);
  }

  // Takes the line: raw mode where it is a console, the limits of the
  // board's minutes and the idle time.
  void Open(uint64_t seconds_left, uint64_t idle_us);
  // Greets the client and learns its screen size; false if it is too small.
  bool Start();
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

  // Words on the way out: what the line takes at once; the rest is given
  // up rather than waited for.
  void SayNow(std::string_view text) const { console_.Offer(line_.Out(text)); }

 private:
  void Present() override;
  std::string_view Filter(std::string_view raw) override;
  void OnReply(const term::InputEvent& ev) override {
    if (ev.type == term::InputEvent::Type::CursorPosition && size_rows_ == 0)
      size_rows_ = ev.value, size_columns_ = ev.value2;
  }
  [[noreturn]] void LineGone() override {
    LeaveLine();
    ::_exit(kExitLineDropped);
  }
  [[noreturn]] void Idle() override { End(kExitIdle, kIdleText); }
  [[noreturn]] void TimeUp() override { End(kExitTimeUp, kTimeUpText); }
  [[noreturn]] void End(int code, std::string_view message);

  // Bytes for the caller's screen.
  void Send(std::string_view bytes) { SendWire(line_.Out(bytes)); }
  // Bytes as they go on the line.
  void SendWire(std::string_view wire);

  CallerBytes line_;
  std::string board_;
  int size_rows_ = 0, size_columns_ = 0;
  term::ScreenWriter writer_;
  Frame frame_, shown_;
  std::string out_, replies_;
};

void DoorHost::Open(uint64_t seconds_left, uint64_t idle_us) {
  console_.Open(/*suspend_key=*/false);
  g_console = &console_;
  // A sysop trying the door at a console: the tty in raw mode.
  console_.EnterRawMode();
  if (seconds_left) {
    SetTimeLimit(NowMicros() + seconds_left * 1'000'000);
    console_.SetDeadline(term::MonotonicMs() + seconds_left * 1000);
  }
  SetIdleLimit(idle_us);
  console_.SetStallLimit(term::CallerStallMs(idle_us / 1000));
}

void DoorHost::SendWire(std::string_view wire) {
  switch (console_.WriteAll(wire.data(), wire.size())) {
    case term::Sent::All:
      return;
    case term::Sent::Late:
      TimeUp();
    case term::Sent::Gone:     // EPIPE, ECONNRESET, ...
    case term::Sent::Stalled:  // no output taken for too long
      LineGone();
  }
}

std::string_view DoorHost::Filter(std::string_view raw) {
  replies_.clear();
  const std::string_view data = line_.In(raw, replies_);
  SendWire(replies_);
  return data;
}

bool DoorHost::Start() {
  SendWire(line_.Greeting());
  Send(SizeProbe());
  // The program is not on yet: keys typed now go.
  if (!AwaitReplies(NowMicros() + kSizeReplyUs, [this] { return size_rows_ != 0; })) LineGone();
  if (size_rows_ == 0) size_rows_ = kScreenRows, size_columns_ = kScreenColumns;  // no answer: assume the standard
  if (size_columns_ < kScreenColumns || size_rows_ < kScreenRows) {
    Send(std::string(esc::kSgrResetSpelled) + TooSmallMessage(size_columns_, size_rows_));
    return false;
  }
  return true;
}

void DoorHost::Present() {
  // A wait that changed nothing sends nothing and costs nothing.
  if (!CaptureFrame(frame_) && writer_.ShowsLastFrame()) return;
  shown_ = frame_;  // the capture keeps its colours for the next comparison
  CoarseFade(shown_);
  out_.clear();
  writer_.Render(shown_, out_);
  Send(out_);
}

void DoorHost::End(int code, std::string_view message) {
  // Below the picture, in plain colours; the board takes the line back.
  std::string text(esc::kSgrResetSpelled);
  esc::AppendCsi(text, kScreenRows, 1, 'H');
  esc::AppendAll(text, {esc::kEraseToLineEnd, message, esc::kCursorShow});
  SayNow(text);
  LeaveLine();
  ::_exit(code);
}

void DoorHost::Exit(int exit_code, ExitReason reason, std::string_view report) {
  Present();
  std::string tail(esc::kSgrResetSpelled);
  if (reason == ExitReason::Quit || reason == ExitReason::CtrlBreak) {
    // The exit lines (or the "^C" the console wrote) stay; the cursor goes
    // below them, as DOS leaves it.
    esc::AppendCsi(tail, static_cast<unsigned>(Cursor().row), 1, 'H');
  } else {
    esc::AppendAll(tail, {"\r\n", report, "\r\n"});
  }
  // Answers the inbox could not take: the caller hears that they are kept,
  // the sysop where.
  tail += KeptForCallerLine(board_, "\r\n");
  tail += esc::kCursorShow;
  Send(tail);
  if (const std::string line = RescueRecordLine("\n"); !line.empty()) std::fputs(line.c_str(), stderr);
  LeaveLine(/*flush=*/true);
  std::exit(exit_code);
}

bool ValidFd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

void CloseInbox() { g_inbox.Close(); }

}  // namespace

int RunDoor(const DoorOptions& options, const std::function<void(const Call&)>& program,
            const std::function<int(const Call&, LineChannel&)>& plain) {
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

  // A dropped line shows as EPIPE from write(), not as a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);

  // One line: the board's name cut to fit.
  const std::string board = drop.bbs_name.empty() ? std::string("the board") : drop.bbs_name.substr(0, 25);
  const bool telnet = options.telnet || drop.comm == CommType::Telnet;
  const uint64_t seconds_left = !options.drop_file.empty() ? static_cast<uint64_t>(drop.seconds_left) : 0;
  const auto idle_us = static_cast<uint64_t>(std::max(0.0, options.idle_minutes) * 60e6);
  static DoorHost host(term::Console(in, out), telnet, board);
  host.Open(seconds_left, idle_us);
  if (!options.drop_file.empty() && drop.seconds_left == 0) {
    host.SayNow("\r\nYour time on the board is up.\r\n");
    LeaveLine();
    return kExitTimeUp;
  }
  if (!drop.ansi || options.plain) {
    // A client that shows no ANSI: the questions as lines of text.
    const PlainCall call{.console = g_console,
                         .telnet = telnet,
                         .seconds_left = seconds_left,
                         .idle_us = idle_us,
                         .time_up_text = kTimeUpText,
                         .idle_text = kIdleText,
                         .leave = [] { LeaveLine(); }};
    RunPlainCall(call, [&](LineChannel& channel) { return plain(Call{drop.alias, board, &g_inbox}, channel); });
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
