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

#include "display/images.h"
#include "platform/cp437.h"
#include "pty_session.h"
#include "test_support.h"

namespace qbx {
namespace {

using test_support::PtySession;
using test_support::VtScreen;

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

char32_t Glyph(uint8_t cp437) { return cp437 == 0x00 || cp437 == 0xFF ? U' ' : Cp437ToUnicode(cp437); }

// The top image row of the viewer's window, or 0 when screen rows 2 to 25
// are not a window on the info picture.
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

bool RowHas(const VtScreen& screen, int row, std::u32string_view text) {
  return screen.Row(row - 1).find(text) != std::u32string::npos;
}

// The menu item whose line stands out in background from the other three,
// 0 when the menu is not whole on the screen or no single bar stands out.
int BarItem(const VtScreen& screen) {
  static constexpr std::u32string_view kItems[4] = {U"apply for artist", U"apply for board", U"view quilbex nfo",
                                                    U"quit this shit"};
  for (int i = 0; i < 4; ++i)
    if (!RowHas(screen, 19 + i, kItems[i])) return 0;
  test_support::VtColour bg[5];
  for (int j = 1; j <= 4; ++j) bg[j] = screen.At(55, 17 + j).bg;
  for (int i = 1; i <= 4; ++i) {
    const int a = i == 1 ? 2 : 1;  // one of the others
    bool bar = true;
    for (int j = 1; j <= 4; ++j)
      if (j != i) bar = bar && bg[j] != bg[i] && bg[j] == bg[a];
    if (bar) return i;
  }
  return 0;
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
  ASSERT_TRUE(term.ReadUntil([&] { return screen.At(0, 0).ch != U' ' || screen.Row(11) != std::u32string(80, U' '); }, 10000))
      << "the title never appeared";
  term.Send("x");
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) == 1; }, 10000)) << "no menu";
  EXPECT_EQ(screen.kitty_depth(), 0u) << "keyboard flags pushed outside the viewer";

  // Item 3: the viewer pushes flags that report releases.
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() > 0; }, 10000))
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
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 50; }, 10000, note_top))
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
  ASSERT_TRUE(term.ReadUntil(moving_up_to(46), 10000, note_top));
  term.Send(kUpRepeat);
  term.Send(kUpRepeat);
  ASSERT_TRUE(term.ReadUntil(moving_up_to(42), 10000, note_top));
  term.Send(kUpRelease);
  term.ReadFor(300, note_top);
  const int stopped_at = WindowTop(screen);
  EXPECT_GT(stopped_at, 1) << "the window went on after Up was released";
  EXPECT_LE(stopped_at, 42);
  term.ReadFor(300);
  EXPECT_EQ(WindowTop(screen), stopped_at) << "the window moved with no key held";
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]);
  EXPECT_EQ(screen.single_scrolls, 50 - stopped_at) << "each frame should scroll the window by one row";
  EXPECT_EQ(screen.multi_scrolls, scrolls_before);

  // Esc, held until the menu is back as a hand would hold it (pressed and
  // released between two frames it would not be seen at all): the menu
  // with the flags popped, and nothing typed in the viewer moved its bar.
  term.Send(kEscPress);
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, 10000)) << "no menu after Esc:\n" << screen.Dump();
  term.Send(kEscRelease);
  term.ReadFor(200);
  EXPECT_EQ(screen.kitty_depth(), 0u) << "the keyboard flags were not popped";
  EXPECT_EQ(BarItem(screen), 1);

  term.Send("\x1b");
  EXPECT_EQ(test_support::ShellStatus(term.WaitExit(10000)), 0);
  std::string ignored;
  for (const auto& seq : screen.unknown()) ignored += " ESC " + seq;
  EXPECT_EQ(ignored, "") << "sequences the model does not know";
}

// From the start to the info viewer, its picture at the top; in a kitty
// terminal with the keyboard flags pushed.
void OpenViewer(PtySession& term, bool kitty) {
  auto& screen = term.screen;
  ASSERT_TRUE(term.ReadUntil([&] { return screen.Row(11) != std::u32string(80, U' '); }, 10000)) << "no title";
  term.Send("x");
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) == 1; }, 10000)) << "no menu";
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() == (kitty ? 1u : 0u); }, 10000))
      << screen.Dump();
  term.ReadFor(100);
}

// A tap whose press and release come in one read (a key typed by a
// machine, or batched by ssh) is down for one frame: Down moves the window
// one row, Esc leaves.
TEST(InfoViewerKittyTest, ATapWhosePressAndReleaseArriveInOneReadIsSeen) {
  test_support::TempWorkDir dir;
  PtySession term(KittyTerminal());
  ASSERT_TRUE(term.started());
  ASSERT_NO_FATAL_FAILURE(OpenViewer(term, true));
  auto& screen = term.screen;
  term.Send("\x1b[1;1B\x1b[1;1:3B");
  ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 2; }, 3000)) << "the tap was lost:\n" << screen.Dump();
  term.ReadFor(300);
  EXPECT_EQ(WindowTop(screen), 2) << "the tap moved more than one row";
  term.Send(std::string(kEscPress) + std::string(kEscRelease));
  ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, 3000)) << "Esc was lost:\n" << screen.Dump();
  EXPECT_EQ(screen.kitty_depth(), 0u);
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
      ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, 3000)) << "Esc did not leave:\n" << screen.Dump();
      term.Send(kEscRelease);
    } else {
      term.Send(kDownPress);
      ASSERT_TRUE(term.ReadUntil([&] { return WindowTop(screen) == 2; }, 3000)) << "Down was lost:\n" << screen.Dump();
      term.Send("\x1b");
      ASSERT_TRUE(term.ReadUntil([&] { return BarItem(screen) != 0; }, 3000)) << "Esc did not leave:\n" << screen.Dump();
    }
  }
}

// The screen as a string: glyphs and backgrounds.
std::string Cells(const VtScreen& screen) {
  std::string out = screen.Dump();
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) {
      const test_support::VtColour& bg = screen.At(c, r).bg;
      out += std::string(1, bg.kind) + std::to_string(bg.v) + "|";
    }
  return out;
}

// A tty left in non-blocking mode whose terminal reads nothing for a second
// while the program repaints (a resize storm): no output is lost, so the
// title ends as it was, and a signal afterwards restores the terminal.
TEST(TerminalStallTest, ANonBlockingTtyThatStallsForASecondEndsWithTheRightScreen) {
  test_support::TempWorkDir dir;
  PtySession term(KittyTerminal(/*kitty=*/false, /*nonblocking=*/true));
  ASSERT_TRUE(term.started());
  auto& screen = term.screen;
  ASSERT_TRUE(term.ReadUntil([&] { return screen.Row(11) != std::u32string(80, U' '); }, 10000)) << "no title";
  term.ReadUntilQuiet(500);  // the fade is over
  const std::string title = Cells(screen);
  for (int i = 0; i < 20; ++i) {
    term.Resize(i % 2 ? kScreenColumns : 100, i % 2 ? kScreenRows : 30);
    poll(nullptr, 0, 50);
  }
  term.ReadUntilQuiet(500);
  EXPECT_EQ(Cells(screen), title) << screen.Dump();
  term.Signal(SIGTERM);
  EXPECT_EQ(test_support::ShellStatus(term.WaitExit(10000)), 128 + SIGTERM);
  EXPECT_TRUE(term.output().ends_with("\x1b[?25h\x1b[?1049l")) << "the teardown is not whole";
}

}  // namespace
}  // namespace qbx
