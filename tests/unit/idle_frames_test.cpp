// Frames that change nothing, on the scripted host with
// sleeps_through_idle_frames on (as every real host runs): the info viewer
// at rest waits once for the next key instead of once a frame, and shows
// frame for frame what it shows when it wakes for every frame; the fade,
// which writes the DAC every frame, never rests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/images.h"
#include "display/palette.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "viewer/nfo_viewer.h"

namespace qbx {
namespace {

// A picture whose row r starts with its number in three digits.
constexpr int kPictureRows = 120;

const ScreenImage& Picture() {
  static const std::vector<TextCell> cells = [] {
    std::vector<TextCell> v;
    for (int r = 1; r <= kPictureRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) {
        static constexpr int kPlace[3] = {100, 10, 1};
        const auto ch = c <= 3 ? static_cast<uint8_t>('0' + r / kPlace[c - 1] % 10) : static_cast<uint8_t>('a' + c % 26);
        v.push_back({ch, static_cast<uint8_t>(r % 2 ? 0x07 : 0x1E)});
      }
    return v;
  }();
  static const ScreenImage image{cells.data(), kPictureRows};
  return image;
}

// The picture row shown on screen row 2.
int ShownTop() {
  const TextCell* row = VideoText[1];
  return (row[0].ch - '0') * 100 + (row[1].ch - '0') * 10 + (row[2].ch - '0');
}

// Keys by the frame whose wait delivers them (frame 1 is the viewer's
// first), on the script's clock.
class Script {
 public:
  explicit Script(ScriptedHost& host) : host_(host) {}
  Script& At(int frame) {
    host_.AfterFrames(frame - 1 - frame_);
    frame_ = frame - 1;
    return *this;
  }
  Script& After(double ms) {
    host_.After(ms);
    return *this;
  }
  Script& Press(PcKey key) {
    host_.Press(key);
    return *this;
  }
  Script& Release(PcKey key) {
    host_.Release(key);
    return *this;
  }
  Script& Tap(int frame, PcKey key) { return At(frame).Press(key).At(frame + 1).Release(key); }

 private:
  ScriptedHost& host_;
  int frame_ = 0;
};

struct ViewerRun {
  std::vector<int> tops;  // the top row each frame showed, frame 1 first
  uint64_t waits = 0;     // the host's waits while the viewer ran
  uint64_t end_us = 0;    // the clock when it left
  bool left = false;      // it left (Esc), rather than waiting on for a key
};

// Runs the viewer on a host that sleeps through idle frames or not, with
// keys that repeat by themselves (a terminal's) or bare presses (a
// window's, which the PC's typematic repeats).
ViewerRun RunViewer(bool sleeps, bool typematic, const std::function<void(Script&)>& keys, int16_t line_count = 73) {
  ScriptedHost host;
  host.sleeps_through_idle_frames = sleeps;
  host.input_repeats = !typematic;
  PowerOn(host);
  ClearScreen();
  HideCursor();
  Script script(host);
  keys(script);

  ViewerRun run;
  const uint64_t first = RetraceWaitCount();
  host.on_wait = [&] {
    // Frame n is the n-th retrace wait; frames slept through showed what
    // the frame before them showed.
    const auto frame = static_cast<size_t>(RetraceWaitCount() - first);
    if (frame == 0) return;
    const int shown = run.tops.empty() ? 0 : run.tops.back();
    while (run.tops.size() + 1 < frame) run.tops.push_back(shown);
    if (run.tops.size() < frame) run.tops.push_back(ShownTop());
    EXPECT_EQ(run.tops[frame - 1], ShownTop()) << "frame " << frame << " changed while it waited";
  };
  ViewerImage = &Picture();
  ViewerLineCount = line_count;
  const uint64_t waits_before = host.waits();
  RunUntilEnd([&] {
    NfoViewer();
    run.left = true;
  });
  // The frames slept through last, up to the one it left after.
  while (run.tops.size() < RetraceWaitCount() - first) run.tops.push_back(run.tops.back());
  run.waits = host.waits() - waits_before;
  run.end_us = host.NowMicros();
  return run;
}

struct Case {
  const char* name;
  std::function<void(Script&)> keys;  // must end with Esc
  bool typematic = false;
  int16_t line_count = 73;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SleepingViewer : public ::testing::TestWithParam<Case> {};

// However long it rests between keys, the viewer sleeping through idle
// frames shows the same rows in the same frames and leaves in the same
// frame as the viewer woken for every frame.
TEST_P(SleepingViewer, ShowsWhatItShowsAwakeFrameForFrame) {
  const Case& c = GetParam();
  const ViewerRun awake = RunViewer(false, c.typematic, c.keys, c.line_count);
  const ViewerRun asleep = RunViewer(true, c.typematic, c.keys, c.line_count);
  ASSERT_TRUE(awake.left);
  ASSERT_TRUE(asleep.left);
  size_t first = 0;
  while (first < asleep.tops.size() && first < awake.tops.size() && asleep.tops[first] == awake.tops[first]) ++first;
  EXPECT_EQ(asleep.tops, awake.tops) << "from frame " << first + 1 << " on: asleep "
                                     << (first < asleep.tops.size() ? asleep.tops[first] : -1) << ", awake "
                                     << (first < awake.tops.size() ? awake.tops[first] : -1) << "; frames "
                                     << asleep.tops.size() << " and " << awake.tops.size();
  EXPECT_EQ(asleep.end_us, awake.end_us);
  EXPECT_LE(asleep.waits, awake.waits);
}

const Case kCases[] = {
    {"TapDownThenRest", [](Script& s) { s.Tap(3, PcKey::Kp2).At(400).Press(PcKey::Esc); }},
    {"HoldDownForAWhile", [](Script& s) { s.At(2).Press(PcKey::Kp2).At(9).Release(PcKey::Kp2).At(300).Press(PcKey::Esc); }},
    // The step a page key makes shows a frame after the frame that saw it.
    {"TapPgDnThenRest", [](Script& s) { s.Tap(5, PcKey::Kp3).At(200).Press(PcKey::Esc); }},
    {"QuickTapOfPgDnThenRest",
     [](Script& s) { s.At(5).Press(PcKey::Kp3).After(2).Release(PcKey::Kp3).At(200).Press(PcKey::Esc); }},
    {"TapsInOneBatch",
     [](Script& s) {
       s.At(150);
       for (int i = 0; i < 5; ++i) s.Press(PcKey::Kp2).Release(PcKey::Kp2);
       s.At(600).Press(PcKey::Esc);
     }},
    {"ATapReadWithItsPressAfterARest",
     [](Script& s) { s.At(500).Press(PcKey::Kp2).After(2).Release(PcKey::Kp2).At(900).Press(PcKey::Esc); }},
    {"HeldPageKeyRepeatsOnTheTickCount",
     [](Script& s) { s.At(20).Press(PcKey::Kp3).At(60).Release(PcKey::Kp3).At(700).Press(PcKey::Esc); }, false,
     kPictureRows},
    {"EndThenHomeAfterRests",
     [](Script& s) { s.Tap(100, PcKey::Kp1).Tap(400, PcKey::Kp7).At(800).Press(PcKey::Esc); }},
    {"HeldDownAtTheBottomAndReleased",
     [](Script& s) { s.Tap(2, PcKey::Kp1).At(10).Press(PcKey::Kp2).At(40).Release(PcKey::Kp2).At(300).Press(PcKey::Esc); }},
    {"UpAndDownTogether",
     [](Script& s) {
       s.At(50).Press(PcKey::Kp2).At(55).Press(PcKey::Kp8).At(70).Release(PcKey::Kp2).At(72).Release(PcKey::Kp8);
       s.At(400).Press(PcKey::Esc);
     }},
    {"TypematicHeldDown",
     [](Script& s) { s.At(30).Press(PcKey::Down).At(130).Release(PcKey::Down).At(500).Press(PcKey::Esc); }, true},
    {"TypematicTaps",
     [](Script& s) { s.Tap(30, PcKey::Down).Tap(300, PcKey::PgDn).At(600).Press(PcKey::Esc); }, true},
};

INSTANTIATE_TEST_SUITE_P(IdleFrames, SleepingViewer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdleFramesTest, TheViewerAtRestWaitsOnceForTheNextKeyNotOnceAFrame) {
  // Ten seconds between a tap and Esc: 700 frames.
  auto keys = [](Script& s) { s.Tap(3, PcKey::Kp2).At(703).Press(PcKey::Esc); };
  const ViewerRun awake = RunViewer(false, false, keys);
  const ViewerRun asleep = RunViewer(true, false, keys);
  ASSERT_TRUE(asleep.left);
  EXPECT_GE(awake.waits, 700u);
  EXPECT_LT(asleep.waits, 20u);
  // The frame count went on all the same.
  EXPECT_EQ(asleep.tops.size(), awake.tops.size());
  EXPECT_EQ(asleep.tops.size(), 703u);
}

TEST(IdleFramesTest, WithNoKeyToComeTheViewerWaitsForOne) {
  // The script runs dry: the scripted host ends the run where a real host
  // would sleep until a key, which it does a few frames in rather than at
  // its idle limit, a minute of frames later.
  const ViewerRun run = RunViewer(true, false, [](Script& s) { s.Tap(2, PcKey::Kp2); });
  EXPECT_FALSE(run.left);
  EXPECT_LT(run.waits, 15u);
  EXPECT_LT(run.end_us, 10 * kMicrosPerFrame);
}

TEST(IdleFramesTest, TheFadeWritesTheDacEveryFrameAndNeverSleeps) {
  for (bool sleeps : {false, true}) {
    SCOPED_TRACE(sleeps ? "sleeping through idle frames" : "awake every frame");
    ScriptedHost host;
    host.sleeps_through_idle_frames = sleeps;
    PowerOn(host);
    for (int i = 0; i < 256; ++i) GetRGB(static_cast<uint8_t>(i), SavedPalette[i].red, SavedPalette[i].green, SavedPalette[i].blue);
    BlackOut();
    const uint64_t waits = RetraceWaitCount();
    RunUntilEnd(FadeIn);
    EXPECT_EQ(RetraceWaitCount() - waits, 88u);
    EXPECT_EQ(host.NowMicros(), 88 * kMicrosPerFrame);
    for (int i = 0; i < 256; ++i) {
      uint8_t r, g, b;
      GetRGB(static_cast<uint8_t>(i), r, g, b);
      EXPECT_EQ(r, SavedPalette[i].red);
      EXPECT_EQ(g, SavedPalette[i].green);
      EXPECT_EQ(b, SavedPalette[i].blue);
    }
  }
}

}  // namespace
}  // namespace qbx
