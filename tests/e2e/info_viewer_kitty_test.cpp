// The real program on a pseudo-terminal that speaks the kitty keyboard
// protocol: held keys in the info viewer come from press, repeat and
// release events, so a held arrow scrolls smoothly until it is let go.
//
// The test's terminal (tests/support) answers the program's queries, keeps
// the flag stack the program pushes and pops, and keeps a model of the
// screen from the program's output.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program_screen.h"
#include "pty_session.h"
#include "test_support.h"

namespace qbx {
namespace {

using test_support::BarItem;
using test_support::kGuardMs;
using test_support::PtySession;
using test_support::VtScreen;
using test_support::WindowTop;

// The program on a terminal that tells its palette and speaks the kitty
// keyboard protocol (a legacy terminal when `kitty` is false); with
// `nonblocking`, the tty is handed over with O_NONBLOCK set.
test_support::SessionOptions KittyTerminal(bool kitty = true, bool nonblocking = false) {
  return {.argv = {QBX_PROGRAM},
          .kind = {.tells_palette = true, .kitty_keyboard = kitty},
          .env = {{"TERM", "xterm-kitty"}, {"COLORTERM", "truecolor"}},
          .unset = {"TMUX"},
          .nonblocking = nonblocking};
}

// Kitty's encodings with event types: a press is the legacy form, a repeat
// and a release carry ":2" and ":3".
constexpr std::string_view kDownPress = "\x1b[B";
constexpr std::string_view kDownRepeat = "\x1b[1;1:2B";
constexpr std::string_view kDownRelease = "\x1b[1;1:3B";
constexpr std::string_view kUpPress = "\x1b[A";
constexpr std::string_view kUpRepeat = "\x1b[1;1:2A";
constexpr std::string_view kUpRelease = "\x1b[1;1:3A";
constexpr std::string_view kEscPress = "\x1b[27u";
constexpr std::string_view kEscRelease = "\x1b[27;1:3u";

TEST(InfoViewerKittyTest, AHeldArrowScrollsOneRowAFrameUntilItIsReleased) {
  test_support::TempWorkDir dir;
  PtySession term(KittyTerminal());
  ASSERT_TRUE(term.started());
  auto& screen = term.screen;

  // The title, then the menu.
  ASSERT_TRUE(term.ReadUntil([&] { return screen.At(0, 0).ch != U' ' || screen.Row(11) != std::u32string(80, U' '); }, kGuardMs))
      << "the title never appeared";
  term.Send("x");
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) == 1; }, kGuardMs)) << "no menu";
  EXPECT_EQ(screen.kitty_depth(), 0u) << "keyboard flags pushed outside the viewer";

  // Item 3: the viewer pushes flags that report releases.
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() > 0; }, kGuardMs))
      << "the info picture did not open with the keyboard flags pushed (if the picture differs, build every "
         "target: this test compares with the picture built into it):\n"
      << screen.Dump();
  EXPECT_NE(screen.kitty_flags() & 2, 0) << "no release events asked for";
  EXPECT_EQ(screen.Row(0), std::u32string(80, U' '));

  // Down pressed and held, with no repeats: a terminal that reports
  // releases keeps the key down, so the window runs to the end of the
  // picture, one row per frame.
  const int scrolls_before = screen.multi_scrolls;
  screen.single_scrolls = 0;
  std::vector<int> tops{1};
  auto note_top = [&] {
    const int top = WindowTop(screen);
    if (top != 0 && top != tops.back()) tops.push_back(top);
  };
  term.Send(kDownPress);
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 50; }, kGuardMs, note_top))
      << "a held Down stopped at row " << tops.back();
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_GT(tops[i], tops[i - 1]);
  EXPECT_EQ(screen.single_scrolls, 49) << "each frame should scroll the window by one row";
  EXPECT_EQ(screen.multi_scrolls, scrolls_before);
  term.Send(kDownRepeat);
  term.Send(kDownRelease);

  // Up held, with repeats on top that change nothing, then released: the
  // window stops where it is, well short of the top.
  screen.single_scrolls = 0;
  tops = {50};
  auto moving_up_to = [&](int row) {
    return [&screen, row] { return WindowTop(screen) != 0 && WindowTop(screen) <= row; };
  };
  term.Send(kUpPress);
  ASSERT_TRUE(term.ReadUntil(moving_up_to(46), kGuardMs, note_top));
  term.Send(kUpRepeat);
  term.Send(kUpRepeat);
  ASSERT_TRUE(term.ReadUntil(moving_up_to(42), kGuardMs, note_top));
  term.Send(kUpRelease);
  // A tap of Down after the release shows where the window stopped: it
  // moves back one row from there, and every row it showed was noted.
  term.Send(std::string(kDownPress) + std::string(kDownRelease));
  ASSERT_TRUE(term.ReadUntil([&] { return tops.size() > 1 && tops.back() > tops[tops.size() - 2]; }, kGuardMs, note_top))
      << "the tap of Down after the release did not show";
  const int stopped_at = tops[tops.size() - 2];
  EXPECT_GT(stopped_at, 1) << "the window went on after Up was released";
  EXPECT_LE(stopped_at, 42);
  EXPECT_EQ(tops.back(), stopped_at + 1) << "the tap moved the window by more than a row";
  for (size_t i = 1; i + 1 < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]);
  EXPECT_EQ(screen.single_scrolls, 50 - stopped_at + 1) << "each frame should scroll the window by one row";
  EXPECT_EQ(screen.multi_scrolls, scrolls_before);

  // Esc, held until the menu is back as a hand would hold it (pressed and
  // released between two frames it would not be seen at all): the menu
  // with the flags popped, and nothing typed in the viewer moved its bar.
  term.Send(kEscPress);
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, kGuardMs, note_top))
      << "no menu after Esc:\n" << screen.Dump();
  EXPECT_EQ(tops.back(), stopped_at + 1) << "the window moved with no key held";
  term.Send(kEscRelease);
  EXPECT_TRUE(term.ReadUntil([&] { return screen.kitty_depth() == 0; }, kGuardMs)) << "the keyboard flags were not popped";
  EXPECT_EQ(BarItem(screen), 1);

  term.Send("\x1b");
  EXPECT_EQ(test_support::ShellStatus(term.WaitExit(kGuardMs)), 0);
  std::string ignored;
  for (const auto& seq : screen.unknown()) ignored += " ESC " + seq;
  EXPECT_EQ(ignored, "") << "sequences the model does not know";
}

// From the start to the info viewer, its picture at the top; in a kitty
// terminal with the keyboard flags pushed.
void OpenViewer(PtySession& term, bool kitty) {
  auto& screen = term.screen;
  ASSERT_TRUE(term.ReadUntil([&] { return screen.Row(11) != std::u32string(80, U' '); }, kGuardMs)) << "no title";
  term.Send("x");
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) == 1; }, kGuardMs)) << "no menu";
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() == (kitty ? 1u : 0u); }, kGuardMs))
      << screen.Dump();
}

// A tap whose press and release come in one read (a key typed by a
// machine, or batched by ssh) is down for one frame: Down moves the window
// one row and no more (every window shown until Esc, tapped the same way,
// leaves is noted), Esc leaves.
TEST(InfoViewerKittyTest, ATapWhosePressAndReleaseArriveInOneReadIsSeen) {
  test_support::TempWorkDir dir;
  PtySession term(KittyTerminal());
  ASSERT_TRUE(term.started());
  ASSERT_NO_FATAL_FAILURE(OpenViewer(term, true));
  auto& screen = term.screen;
  std::vector<int> tops{1};
  auto note_top = [&] {
    const int top = WindowTop(screen);
    if (top != 0 && top != tops.back()) tops.push_back(top);
  };
  term.Send("\x1b[1;1B\x1b[1;1:3B");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 2; }, kGuardMs, note_top))
      << "the tap was lost:\n" << screen.Dump();
  term.Send(std::string(kEscPress) + std::string(kEscRelease));
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, kGuardMs, note_top))
      << "Esc was lost:\n" << screen.Dump();
  EXPECT_EQ(tops, (std::vector<int>{1, 2})) << "the tap moved more than one row";
  EXPECT_TRUE(term.ReadUntil([&] { return screen.kitty_depth() == 0; }, kGuardMs)) << "the keyboard flags were not popped";
}

// A bracketed paste whose end marker never comes ends at the next key that
// is not text: kitty's Esc leaves the viewer, a legacy Down scrolls it.
TEST(InfoViewerKittyTest, AKeyEndsAPasteWhoseEndWentMissing) {
  for (bool kitty : {true, false}) {
    SCOPED_TRACE(kitty ? "kitty terminal" : "legacy terminal");
    test_support::TempWorkDir dir;
    PtySession term(KittyTerminal(kitty));
    ASSERT_TRUE(term.started());
    ASSERT_NO_FATAL_FAILURE(OpenViewer(term, kitty));
    auto& screen = term.screen;
    term.Send("\x1b[200~pasted text");
    term.ReadFor(100);
    if (kitty) {
      term.Send(kEscPress);
      ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, kGuardMs)) << "Esc did not leave:\n" << screen.Dump();
      term.Send(kEscRelease);
    } else {
      term.Send(kDownPress);
      ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 2; }, kGuardMs)) << "Down was lost:\n" << screen.Dump();
      term.Send("\x1b");
      ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, kGuardMs)) << "Esc did not leave:\n" << screen.Dump();
    }
  }
}

// A tty left in non-blocking mode whose terminal reads nothing for a second
// while the program repaints (a resize storm): no output is lost, so the
// screen ends as it should, and a signal afterwards restores the terminal.
// The storm comes at the menu; a move of the bar down and back after it
// shows the menu again, drawn after everything the storm made the program
// draw.
TEST(TerminalStallTest, ANonBlockingTtyThatStallsForASecondEndsWithTheRightScreen) {
  test_support::TempWorkDir dir;
  PtySession term(KittyTerminal(/*kitty=*/false, /*nonblocking=*/true));
  ASSERT_TRUE(term.started());
  auto& screen = term.screen;
  const auto menu_with_bar_on = [&](int item) {
    return [&screen, &term, item] { return BarItem(screen) == item && test_support::FrameWhole(term.output()); };
  };
  ASSERT_TRUE(term.ReadUntil("\x1b[2J", kGuardMs)) << "no first frame";
  term.Send("x");
  ASSERT_TRUE(term.ReadUntil(menu_with_bar_on(1), kGuardMs)) << "no menu";
  const std::string menu = test_support::Cells(screen);
  for (int i = 0; i < 20; ++i) {
    term.Resize(i % 2 ? kScreenColumns : 100, i % 2 ? kScreenRows : 30);
    poll(nullptr, 0, 50);
  }
  term.Send(kDownPress);
  ASSERT_TRUE(term.ReadUntil(menu_with_bar_on(2), kGuardMs)) << "Down after the storm did not show:\n" << screen.Dump();
  term.Send(kUpPress);
  ASSERT_TRUE(term.ReadUntil(menu_with_bar_on(1), kGuardMs)) << "Up after the storm did not show:\n" << screen.Dump();
  EXPECT_TRUE(test_support::Cells(screen) == menu) << "the menu is not as it was:\n" << screen.Dump();
  term.Signal(SIGTERM);
  EXPECT_EQ(test_support::ShellStatus(term.WaitExit(kGuardMs)), 128 + SIGTERM);
  EXPECT_TRUE(term.output().ends_with("\x1b[?25h\x1b[?1049l")) << "the teardown is not whole";
}

}  // namespace
}  // namespace qbx
