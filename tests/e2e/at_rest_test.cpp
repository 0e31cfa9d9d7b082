// The real program at rest wakes for nothing: in the info screen (a loop
// on the retrace), in a form and at the menu, on a terminal (one that
// reports key releases and one that does not) and for a board's caller,
// the process is not scheduled once while nobody types -- where it woke
// every frame, half a second held 35 wake-ups. A key after the rest is
// seen at once, and the info screen scrolls by it.
//
// Wake-ups are the process's context switches (/proc/PID/status): a
// process asleep in poll() has none, however busy the machine is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "display/images.h"
#include "platform/cp437.h"
#include "pty_session.h"
#include "test_support.h"
#include "vt_screen.h"

namespace qbx {
namespace {

using test_support::PtySession;
using test_support::VtScreen;

// Half a second: 35 frames of the PC's 70 Hz.
constexpr int kSpanMs = 500;
// A settled program wakes not at all; a few are allowed for what may still
// have been on its way when the span began.
constexpr long kWakeUpsAllowed = 2;

// Times the process has been switched to, all its threads, voluntarily or not.
long WakeUps(pid_t pid) {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

char32_t Glyph(uint8_t cp437) { return cp437 == 0x00 || cp437 == 0xFF ? U' ' : Cp437ToUnicode(cp437); }

// The top picture row of the info screen's window, 0 if it shows none.
int WindowTop(const VtScreen& screen) {
  for (int top = 1; top + 23 <= NfoImage.rows; ++top) {
    bool match = true;
    for (int s = 2; s <= 25 && match; ++s)
      for (int c = 1; c <= kScreenColumns && match; ++c)
        match = screen.At(c - 1, s - 1).ch == Glyph(NfoImage.At(c, top + s - 2).ch);
    if (match) return top;
  }
  return 0;
}

bool Shows(const VtScreen& screen, std::u32string_view text) {
  for (int r = 0; r < screen.rows(); ++r)
    if (screen.Row(r).find(text) != std::u32string::npos) return true;
  return false;
}

// ---------------------------------------------------------------- terminal

struct TerminalCase {
  const char* name;
  bool kitty;  // reports key releases
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalAtRest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalAtRest, WakesForNothingInTheInfoScreenAFormAndTheMenu) {
  test_support::TempWorkDir dir;
  PtySession term({.argv = {std::string(QBX_PROGRAM)},
                   .kind = {.tells_palette = true, .kitty_keyboard = GetParam().kitty},
                   .env = {{"TERM", GetParam().kitty ? "xterm-kitty" : "xterm-256color"}, {"COLORTERM", "truecolor"}},
                   .unset = {"TMUX"}});
  ASSERT_TRUE(term.started());
  auto& screen = term.screen;
  // Nothing comes and nothing is sent while the program rests.
  auto expect_rest = [&](const char* where) {
    term.ReadUntilQuiet(300);
    const size_t bytes = term.output().size();
    const long before = WakeUps(term.pid());
    term.ReadFor(kSpanMs);
    EXPECT_LE(WakeUps(term.pid()) - before, kWakeUpsAllowed) << "woke at rest " << where;
    EXPECT_EQ(term.output().size(), bytes) << "drew at rest " << where;
  };

  ASSERT_TRUE(term.ReadUntil([&] { return screen.printed() > 1000; }, 10000)) << "no title";
  term.Send(" ");
  ASSERT_TRUE(term.ReadUntil([&] { return Shows(screen, U"apply for artist"); }, 10000)) << "no menu";
  expect_rest("at the menu");

  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 1; }, 10000)) << "no info screen:\n" << screen.Dump();
  expect_rest("in the info screen");

  // A tap after the rest moves the window one row, and it rests again.
  term.Send(GetParam().kitty ? "\x1b[B\x1b[1;1:3B" : "\x1b[B");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 2; }, 10000)) << "Down did not scroll:\n" << screen.Dump();
  expect_rest("in the info screen after a row's scroll");
  EXPECT_EQ(WindowTop(screen), 2);

  term.Send(GetParam().kitty ? "\x1b[27u\x1b[27;1:3u" : "\x1b");
  ASSERT_TRUE(term.ReadUntil([&] { return Shows(screen, U"apply for artist"); }, 10000)) << "Esc did not leave";
  term.Send("\r");
  ASSERT_TRUE(term.ReadUntil([&] { return Shows(screen, U"handle"); }, 10000)) << "no artist form:\n" << screen.Dump();
  expect_rest("in the artist form");
}

INSTANTIATE_TEST_SUITE_P(AtRest, TerminalAtRest,
                         ::testing::Values(TerminalCase{"Legacy", false}, TerminalCase{"KittyKeyboard", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- door

// A board's caller on one end of a socket pair, the door on the other;
// the caller's screen decodes code page 437 and answers the size probe.
class DoorCall {
 public:
  explicit DoorCall(const std::filesystem::path& dir) : screen_(80, 25, {.utf8 = false}) {
    const std::filesystem::path drop = dir / "door32.sys";
    std::ofstream(drop, std::ios::binary) << "0\r\n0\r\n2400\r\nTest BBS\r\n1\r\nCaller\r\n\r\n10\r\n30\r\n1\r\n1\r\n";
    std::filesystem::create_directory(dir / "inbox");
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    const std::string program = std::string(QBX_PROGRAM);
    const std::string drop_path = drop, inbox = dir / "inbox";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 0);
      dup2(fds[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(program.c_str(), program.c_str(), "--door", drop_path.c_str(), "--inbox", inbox.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~DoorCall() {
    if (fd_ >= 0) close(fd_);  // the line drops: the door ends
    if (pid_ > 0) {
      for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) poll(nullptr, 0, 10);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  const VtScreen& screen() const { return screen_; }
  size_t received() const { return received_; }
  void Send(std::string_view bytes) { [[maybe_unused]] ssize_t n = write(fd_, bytes.data(), bytes.size()); }
  // Reads for `ms`, or until `done` holds.
  bool ReadUntil(const std::function<bool()>& done, int ms) {
    const uint64_t end = test_support::NowUs() + static_cast<uint64_t>(ms) * 1000;
    for (;;) {
      if (done && done()) return true;
      const uint64_t now = test_support::NowUs();
      if (now >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>((end - now + 999) / 1000)) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return done && done();
      received_ += static_cast<size_t>(n);
      screen_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      Send(screen_.TakeReplies());
    }
  }
  void ReadUntilQuiet(int quiet_ms) {
    for (size_t before = received_ + 1; before != received_;) {
      before = received_;
      ReadUntil({}, quiet_ms);
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  VtScreen screen_;
  size_t received_ = 0;
};

TEST(DoorAtRest, WakesForNothingInTheInfoScreen) {
  test_support::TempWorkDir dir;
  DoorCall call(dir.path());
  ASSERT_GT(call.pid(), 0);
  ASSERT_TRUE(call.ReadUntil([&] { return call.screen().printed() > 1000; }, 10000)) << "no title";
  call.ReadUntilQuiet(300);
  call.Send(" ");
  ASSERT_TRUE(call.ReadUntil([&] { return Shows(call.screen(), U"apply for artist"); }, 10000)) << "no menu";
  call.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(call.ReadUntil([&] { return WindowTop(call.screen()) == 1; }, 10000))
      << "no info screen:\n" << call.screen().Dump();

  call.ReadUntilQuiet(300);
  const size_t bytes = call.received();
  const long before = WakeUps(call.pid());
  call.ReadUntil({}, kSpanMs);
  EXPECT_LE(WakeUps(call.pid()) - before, kWakeUpsAllowed) << "woke at rest in the info screen";
  EXPECT_EQ(call.received(), bytes) << "sent at rest";

  call.Send("\x1b[B");
  EXPECT_TRUE(call.ReadUntil([&] { return WindowTop(call.screen()) == 2; }, 10000))
      << "Down did not scroll after the rest:\n" << call.screen().Dump();
}

}  // namespace
}  // namespace qbx
