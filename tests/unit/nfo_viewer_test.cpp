// The info scroller on the scripted host, frame by frame, with raw make and
// break codes.
//
// Frames are counted from 1. Frame n draws, tests the keys, then waits for
// the retrace; a key struck during frame n's wait is seen by steps 12 to 14
// of frame n, moves the window in frame n+1 and shows in frame n+2.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/images.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "shell/program_flow.h"
#include "viewer/nfo_viewer.h"

namespace qbx {
namespace {

constexpr uint64_t kNoon = 12ULL * 3600 * 1'000'000;
constexpr uint64_t kDay = 86'400'000'000ULL;

// A picture whose row r starts with its number in three digits, so the
// tests never depend on the real art. It is taller than the info picture,
// so a run may set a larger row count to watch page steps without the clamp.
constexpr int kPictureRows = 120;

TextCell PictureCell(int column, int row) {
  if (column <= 3) {
    static constexpr int kPlace[3] = {100, 10, 1};
    return {static_cast<uint8_t>('0' + row / kPlace[column - 1] % 10), 0x0F};
  }
  return {static_cast<uint8_t>('a' + (row * 7 + column) % 26), static_cast<uint8_t>(row % 2 ? 0x07 : 0x08)};
}

const ScreenImage& Picture() {
  static const std::vector<TextCell> cells = [] {
    std::vector<TextCell> v;
    for (int r = 1; r <= kPictureRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) v.push_back(PictureCell(c, r));
    return v;
  }();
  static const ScreenImage image{cells.data(), kPictureRows};
  return image;
}

// The picture row at the top of the window when screen rows 2 to 25 show
// exactly 24 consecutive picture rows; 0 for a blank window, -1 otherwise.
int ShownTop() {
  const TextCell* first = VideoText[1];
  if (first[0].ch == ' ') return 0;
  const int top = (first[0].ch - '0') * 100 + (first[1].ch - '0') * 10 + (first[2].ch - '0');
  if (top < 1 || top + 23 > kPictureRows) return -1;
  for (int s = 2; s <= 25; ++s)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(VideoText[s - 1][c - 1] == PictureCell(c, top + s - 2))) return -1;
  return top;
}

// Expected top rows, frame after frame, as runs of (top, frames).
std::vector<int> Tops(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> v;
  for (auto [top, frames] : runs) v.insert(v.end(), static_cast<size_t>(frames), top);
  return v;
}

// One scripted machine, one or more viewer runs on it. Keys are scheduled
// by the frame of the run whose wait should deliver them.
class ViewerRun {
 public:
  explicit ViewerRun(uint64_t start_time_of_day = kNoon) : host(start_time_of_day) {
    PowerOn(host);
    host.on_wait = [this] { OnWait(); };
  }

  ViewerRun& At(int frame) {
    const uint64_t target = base_ + static_cast<uint64_t>(frame) - 1;
    host.AfterFrames(static_cast<int>(target - script_frame_));
    script_frame_ = target;
    return *this;
  }
  ViewerRun& Press(PcKey key) {
    host.Press(key);
    return *this;
  }
  ViewerRun& Release(PcKey key) {
    host.Release(key);
    return *this;
  }
  ViewerRun& After(double ms) {
    host.After(ms);
    return *this;
  }

  // Runs the viewer the way the main loop calls it (cleared screen, hidden
  // cursor) and returns the top row that each frame showed.
  std::vector<int> Run(int16_t line_count = 73) {
    ClearScreen();
    HideCursor();
    MoveCursor(7, 9);
    // Row 1 belongs to the caller: mark it to see that nothing writes it.
    for (int c = 0; c < kScreenColumns; ++c) VideoText[0][c] = {'#', 0x4E};
    row1_ = ScreenRow(1);
    cursor_ = Cursor();
    tops_.clear();
    first_wait_ = RetraceWaitCount();
    in_viewer_ = true;
    ViewerImage = &Picture();
    ViewerLineCount = line_count;
    bool returned = false;
    RunUntilEnd([&] {
      NfoViewer();
      returned = true;
    });
    in_viewer_ = false;
    EXPECT_TRUE(returned) << "the viewer was still running when the script ran dry";
    base_ = RetraceWaitCount();
    return tops_;
  }

  ScriptedHost host;

 private:
  void OnWait() {
    if (!in_viewer_) return;
    // The wait of frame n is the n-th retrace wait of the run; a frame may
    // wait more than once while keys arrive, and shows the same each time.
    const auto frame = static_cast<size_t>(RetraceWaitCount() - first_wait_);
    ASSERT_GE(frame, 1u);
    const int top = ShownTop();
    if (tops_.size() < frame) {
      ASSERT_EQ(tops_.size() + 1, frame) << "a frame went by without a retrace wait";
      tops_.push_back(top);
    } else {
      EXPECT_EQ(tops_[frame - 1], top) << "frame " << frame << " changed the screen while it waited";
    }
    EXPECT_EQ(ScreenRow(1), row1_) << "frame " << frame << " wrote row 1";
    EXPECT_EQ(AttrAt(1, 1), 0x4E);
    EXPECT_EQ(Cursor().column, cursor_.column);
    EXPECT_EQ(Cursor().row, cursor_.row);
    EXPECT_EQ(Cursor().shape, cursor_.shape);
    EXPECT_TRUE(host.keyboard_handler_installed());
  }

  uint64_t base_ = 0;           // retrace waits before the next run
  uint64_t script_frame_ = 0;   // the frame the script's clock stands in
  uint64_t first_wait_ = 0;
  bool in_viewer_ = false;
  std::string row1_;
  CursorState cursor_{};
  std::vector<int> tops_;
};

struct ScrollCase {
  const char* name;
  std::function<void(ViewerRun&)> keys;  // must end with Esc
  std::vector<int> tops;                 // shown by frames 1, 2, ...
  int16_t line_count = 73;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, ShowsTheseRowsFrameByFrame) {
  ViewerRun run;
  GetParam().keys(run);
  EXPECT_EQ(run.Run(GetParam().line_count), GetParam().tops);
}

void Tap(ViewerRun& v, int frame, PcKey key) {
  v.At(frame).Press(key).At(frame + 1).Release(key);
}

// At noon the tick count stands at 786520 when the run starts and rises
// every 54925 us, once in 3.85 frames. A page key held from frame 1 steps in
// frame 2 (stamp 786520); step 13 of frame 16 is the first to read 786524,
// so the next step is in frame 17, shown from frame 18; that step's stamp is
// 786524 and frame 31 reads 786528, so the third step shows from frame 33.
const ScrollCase kScrollCases[] = {
    {"OpensAtTheTop", [](ViewerRun& v) { v.At(3).Press(PcKey::Esc); }, Tops({{1, 3}})},
    {"PgDnFromTheTopShowsRow26ThenClampsAt50",
     [](ViewerRun& v) {
       Tap(v, 1, PcKey::PgDn);
       Tap(v, 3, PcKey::PgDn);
       Tap(v, 5, PcKey::PgDn);
       v.At(7).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {26, 2}, {50, 3}})},
    {"EndShowsTheLast24RowsAndHomeTheFirst",
     [](ViewerRun& v) {
       Tap(v, 1, PcKey::End);
       Tap(v, 4, PcKey::Home);
       v.At(7).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {50, 3}, {1, 2}})},
    {"PgUpFrom50ShowsRow25ThenClampsAt1",
     [](ViewerRun& v) {
       Tap(v, 1, PcKey::End);
       Tap(v, 4, PcKey::PgUp);
       Tap(v, 7, PcKey::PgUp);
       v.At(10).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {50, 3}, {25, 3}, {1, 2}})},
    {"HeldUpAtTheTopChangesNothing", [](ViewerRun& v) { v.At(1).Press(PcKey::Kp8).At(10).Press(PcKey::Esc); },
     Tops({{1, 10}})},
    {"HeldDownAtTheBottomChangesNothing",
     [](ViewerRun& v) {
       Tap(v, 1, PcKey::End);
       v.At(3).Press(PcKey::Kp2).At(12).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {50, 10}})},
    {"HeldDownMovesOneRowAFrame",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp2).At(5).Release(PcKey::Kp2).At(8).Press(PcKey::Esc); },
     Tops({{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 3}})},
    {"UpAndDownTogetherCancel",
     [](ViewerRun& v) {
       v.At(1).Press(PcKey::Kp2).At(3).Press(PcKey::Kp8).At(6).Release(PcKey::Kp2).At(9).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {2, 1}, {3, 4}, {2, 1}, {1, 1}})},
    {"EndOverridesAHeldUp", [](ViewerRun& v) { v.At(1).Press(PcKey::Kp8).Press(PcKey::Kp1).At(5).Press(PcKey::Esc); },
     Tops({{1, 2}, {50, 3}})},
    {"HomeOverridesEnd",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp2).At(3).Press(PcKey::Kp1).Press(PcKey::Kp7).At(7).Press(PcKey::Esc); },
     Tops({{1, 2}, {2, 1}, {3, 1}, {1, 3}})},
    {"PgDnWinsOverPgUpWhenBothAreDown",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp9).Press(PcKey::Kp3).At(6).Press(PcKey::Esc); },
     Tops({{1, 2}, {26, 4}})},
    // A key the user pressed is never lost: a tap between two frames is
    // down for the frame after it and up for the one after that.
    {"AKeyPressedAndReleasedBetweenFramesIsSeenOnce",
     [](ViewerRun& v) {
       v.At(2).Press(PcKey::Kp2).After(5).Release(PcKey::Kp2);
       v.At(4).Press(PcKey::Kp3).After(5).Release(PcKey::Kp3);
       v.At(7).Press(PcKey::Esc);
     },
     Tops({{1, 3}, {2, 2}, {27, 2}})},
    // Taps that arrive together (a script's, a slow line's) are taken one
    // a frame, in order: eight taps, eight rows.
    {"EightTapsInOneBatchMoveEightRows",
     [](ViewerRun& v) {
       v.At(2);
       for (int i = 0; i < 8; ++i) v.Press(PcKey::Kp2).Release(PcKey::Kp2);
       v.At(22).Press(PcKey::Esc);
     },
     Tops({{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 5}})},
    {"EscLeavesAfterItsFrameWithOtherKeysHeld",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp2).At(4).Press(PcKey::Esc).Press(PcKey::Kp3); },
     Tops({{1, 2}, {2, 1}, {3, 1}})},
    {"GreyAndKeypadDownShareOneEntry",
     [](ViewerRun& v) {
       // Grey Down held, keypad Down pressed and released: the key reads up.
       v.At(1).Press(PcKey::Down).At(3).Press(PcKey::Kp2).At(4).Release(PcKey::Kp2).At(7).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {2, 1}, {3, 1}, {4, 3}})},
    {"AHeldPageKeyStepsAgainAfterFourTicks",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp3).At(34).Press(PcKey::Esc); },
     Tops({{1, 2}, {26, 15}, {51, 15}, {76, 2}}), kPictureRows},
    {"ReleasingBothPageKeysLetsTheNextPressStepAtOnce",
     [](ViewerRun& v) {
       v.At(1).Press(PcKey::Kp3).At(3).Press(PcKey::Kp9).At(4).Release(PcKey::Kp3);
       v.At(5).Release(PcKey::Kp9).At(6).Press(PcKey::Kp3).At(9).Press(PcKey::Esc);
     },
     Tops({{1, 2}, {26, 5}, {51, 2}}), kPictureRows},
    {"TheClampFollowsViewerLineCount",
     [](ViewerRun& v) { v.At(1).Press(PcKey::Kp1).At(4).Press(PcKey::Esc); }, Tops({{1, 2}, {7, 2}}), 30},
};

INSTANTIATE_TEST_SUITE_P(NfoViewer, ScrollTest, ::testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NfoViewerTest, APageKeyHeldAcrossMidnightWaitsForBothKeysToBeReleased) {
  // 0.1 s before midnight: the stamp of the first step is 1573038, and from
  // frame 8 on the count starts again from 0, never passing the stamp.
  ViewerRun run(kDay - 100'000);
  run.At(1).Press(PcKey::Kp3);
  run.At(40).Press(PcKey::Kp9);   // both down: the latch stays
  run.At(45).Release(PcKey::Kp3);  // PgUp still down: the latch stays
  run.At(50).Release(PcKey::Kp9);  // both up: the latch clears at once
  run.At(52).Press(PcKey::Kp3);
  run.At(56).Press(PcKey::Esc);
  EXPECT_EQ(run.Run(kPictureRows), Tops({{1, 2}, {26, 51}, {51, 3}}));
}

TEST(NfoViewerTest, LeavesABlankScreenColour8AndNoKeysBehind) {
  ViewerRun run;
  // Typed before the viewer opened and never read.
  run.host.Type("ab").Press(PcKey::Down);
  ASSERT_TRUE(KeyWaiting());
  // Inside the viewer: ordinary keys go to KeyDown only.
  run.At(2);
  run.host.Press(PcKey::Up);
  run.host.Type("x\r");
  run.At(3).Press(PcKey::Esc);
  // Released after the viewer has gone: nothing reaches the buffer.
  run.At(6).Release(PcKey::Esc).Release(PcKey::Up);
  const uint64_t discards = run.host.discards();

  const auto tops = run.Run();
  EXPECT_EQ(tops, Tops({{1, 3}}));

  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(ScreenRow(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(AttrAt(40, 1), 0x07);
  EXPECT_EQ(TextAttribute & 0x0F, 8);
  EXPECT_FALSE(KeyboardHandlerInstalled());
  EXPECT_FALSE(run.host.keyboard_handler_installed());
  EXPECT_GT(run.host.discards(), discards);
  EXPECT_EQ(ViewerLineCount, 74);
  DelayMs(100);
  EXPECT_TRUE(run.host.script_done());
  EXPECT_FALSE(KeyWaiting());
}

TEST(NfoViewerTest, EveryRunOpensAtTheTopWithKeysUp) {
  ViewerRun run;
  // Left at the bottom with End and Down still held at Esc.
  run.At(1).Press(PcKey::Kp1).Press(PcKey::Kp2).At(4).Press(PcKey::Esc);
  EXPECT_EQ(run.Run(), Tops({{1, 2}, {50, 2}}));
  EXPECT_EQ(KeyDown[ScanCode(PcKey::End)], 1);  // the table outlives the handler

  // The caller sets the count afresh, so the clamp is the same again.
  run.At(1).Press(PcKey::Kp3).At(3).Press(PcKey::Kp1).At(6).Press(PcKey::Esc);
  EXPECT_EQ(run.Run(), Tops({{1, 2}, {26, 2}, {50, 2}}));
  EXPECT_EQ(ViewerLineCount, 74);
}

// Screen rows 2 to 25 show rows top to top + 23 of `image`.
bool WindowShows(const ScreenImage& image, int top) {
  for (int s = 2; s <= 25; ++s)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(VideoText[s - 1][c - 1] == image.At(c, top + s - 2))) return false;
  return true;
}

// The menu picture with its four items, the bar on `item`.
bool MenuShows(int item) {
  for (int r = 1; r <= 18; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(VideoText[r - 1][c - 1] == MenuImage.At(c, r))) return false;
  static const char* const kItems[4] = {" apply for artist", " apply for board ", " view quilbex nfo",
                                        " quit this shit  "};
  for (int i = 1; i <= 4; ++i) {
    if (ScreenText(54, 18 + i, 17) != kItems[i - 1]) return false;
    if ((AttrAt(54, 18 + i) == 0x38) != (i == item)) return false;
  }
  return true;
}

TEST(NfoViewerInTheRunTest, MenuItem3ScrollsTheInfoPictureAndLeavesNothingForTheMenu) {
  ScriptedHost host;
  PowerOn(host);
  host.Type("x").AfterFrames(100).Press(PcKey::Down).After(50).Press(PcKey::Down).After(50).Type("\r");
  // In the viewer: keys that would act at the menu, then End, then Esc.
  host.AfterFrames(10).Type("\r1").Press(PcKey::Down).After(1).Release(PcKey::Down);
  host.AfterFrames(10).Press(PcKey::Kp1).AfterFrames(5).Press(PcKey::Esc).After(30).Release(PcKey::Esc).Release(PcKey::Kp1);
  // At the menu again: quit.
  host.After(1000).Type("\x1b");

  std::vector<std::string> seen;  // what each wait showed, runs counted once
  auto note = [&](std::string what) {
    if (seen.empty() || seen.back() != what) seen.push_back(std::move(what));
  };
  host.on_wait = [&] {
    if (host.keyboard_handler_installed()) {
      EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
      EXPECT_FALSE(Cursor().visible());
      note(WindowShows(NfoImage, 1) ? "info top" : WindowShows(NfoImage, 50) ? "info end" : "info other");
    } else {
      for (int item = 1; item <= 4; ++item)
        if (MenuShows(item)) note("menu " + std::to_string(item));
    }
  };
  const auto end = RunUntilEnd([] { RunProgram(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->reason, ExitReason::Quit);
  // The tap of Down in the viewer moves it a row; nothing typed there
  // reaches the menu.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"menu 1", "menu 2", "menu 3", "info top", "info other", "info end", "menu 1"}));
  EXPECT_EQ(ViewerImage, &NfoImage);
  EXPECT_EQ(ViewerLineCount, 74);
}

}  // namespace
}  // namespace qbx
