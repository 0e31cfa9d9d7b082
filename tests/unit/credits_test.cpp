// The animated credits line, on the scripted host.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "shell/credits.h"

namespace qbx {
namespace {

constexpr int kColumn = 4, kRow = 6;
constexpr uint8_t kBackground = 0x10;  // blue, kept under the whole line

// What one step left on the screen.
struct Frame {
  std::string text;            // the 20 cells from the start column
  std::vector<uint8_t> attrs;  // their attributes
  int cursor_column;
  // The foregrounds of the first `count` cells.
  std::vector<uint8_t> Colours(int count) const {
    std::vector<uint8_t> c;
    for (int j = 0; j < count; ++j) c.push_back(attrs[j] & 0x0F);
    return c;
  }
};

class CreditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn(host);
    SetTextBackground(1);
    SetTextColor(14);
    MoveCursor(kColumn, kRow);
  }

  // Runs WaveWrite and returns the frame of every step. A step ends with
  // DelayMs(100) and then a key poll; the poll's wait comes at the same
  // time as the next step's delay, so the last wait at each 100 ms mark is
  // the one that shows the step just drawn.
  std::vector<Frame> Wave(const std::string& text) {
    std::map<uint64_t, Frame> at;
    host.on_wait = [&] {
      Frame f;
      f.text = ScreenText(kColumn, kRow, 20);
      for (int c = 0; c < 20; ++c) f.attrs.push_back(AttrAt(kColumn + c, kRow));
      f.cursor_column = CursorColumn();
      at[host.NowMicros()] = f;
    };
    const uint64_t start = host.NowMicros();
    WaveWrite(text);
    host.on_wait = nullptr;
    // n + 1 steps, 100 ms each, and nothing else takes time.
    EXPECT_EQ(host.NowMicros() - start, (text.size() + 1) * 100'000);
    std::vector<Frame> frames;
    for (size_t s = 0; s <= text.size(); ++s) frames.push_back(at.at(start + s * 100'000));
    return frames;
  }

  ScriptedHost host;
};

// The colour of character j in step i, counted from 1: the wave's newest
// cell first, dark grey behind it.
uint8_t WaveColour(int i, int j) {
  constexpr uint8_t kWave[6] = {11, 9, 1, 9, 11, 15};
  return j > i - 6 ? kWave[i - j] : 8;
}

TEST_F(CreditsTest, TheWaveRunsAlongTheGrowingLine) {
  const std::string text = "\xFE" " Code by : mrk";  // 15 characters
  const int n = static_cast<int>(text.size());
  const std::vector<Frame> frames = Wave(text);
  ASSERT_EQ(frames.size(), 16u);
  for (int i = 7; i <= n + 7; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Frame& f = frames[i - 7];
    const int shown = std::min(i, n);
    EXPECT_EQ(f.text, text.substr(0, shown) + std::string(20 - shown, ' '));
    for (int j = 1; j <= shown; ++j) EXPECT_EQ(f.attrs[j - 1], kBackground | WaveColour(i, j)) << "char " << j;
    EXPECT_EQ(f.cursor_column, kColumn + shown);  // behind the last character written
  }
  // The same, spelled out where the wave starts and where it leaves.
  EXPECT_EQ(frames[0].Colours(8), (std::vector<uint8_t>{8, 15, 11, 9, 1, 9, 11, 7}));
  EXPECT_EQ(frames[n + 5 - 7].Colours(n).back(), 15);  // step n + 5: only the last one still lit
  EXPECT_EQ(frames[n + 5 - 7].Colours(n - 1), std::vector<uint8_t>(n - 1, 8));
  for (int i : {n + 6, n + 7}) EXPECT_EQ(frames[i - 7].Colours(n), std::vector<uint8_t>(n, 8));

  // At rest: all dark grey on the background it found, the cursor on the
  // next row.
  EXPECT_EQ(ScreenText(kColumn, kRow, n + 1), text + " ");
  for (int j = 0; j < n; ++j) EXPECT_EQ(AttrAt(kColumn + j, kRow), kBackground | 8);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), kRow + 1);
  EXPECT_EQ(TextAttribute, kBackground | 8);
}

TEST_F(CreditsTest, AShortTextIsWholeInTheFirstStep) {
  const std::vector<Frame> frames = Wave("abc");
  ASSERT_EQ(frames.size(), 4u);
  // Characters 4 to 7 of the wave fall beyond the end and write nothing.
  EXPECT_EQ(frames[0].text.substr(0, 4), "abc ");
  EXPECT_EQ(frames[0].Colours(3), (std::vector<uint8_t>{8, 15, 11}));
  EXPECT_EQ(frames[0].cursor_column, kColumn + 3);
  EXPECT_EQ(frames[1].Colours(3), (std::vector<uint8_t>{8, 8, 15}));
  EXPECT_EQ(frames[3].Colours(3), (std::vector<uint8_t>{8, 8, 8}));
  EXPECT_EQ(CursorRow(), kRow + 1);
}

TEST_F(CreditsTest, AnEmptyTextTakesOneStepThenEndsTheLine) {
  const std::vector<Frame> frames = Wave("");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(ScreenRow(kRow), std::string(80, ' '));
  EXPECT_EQ(AttrAt(kColumn, kRow), 0x07);  // nothing written
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), kRow + 1);
}

TEST_F(CreditsTest, KeysAreDroppedOnePerStepAndDoNotHurryTheLine) {
  struct Case {
    const char* name;
    bool letters_first;  // "ab" before the Down key
    std::string text;
    std::vector<uint8_t> left;  // the codes still waiting afterwards
  };
  const Case cases[] = {
      // 3 steps take "a", "b" and the 0 of Down; its scan code stays.
      {"three steps", true, "xy", {ExtendedCode(PcKey::Down), 'c', 'd'}},
      // 2 steps: the extended key takes both.
      {"an extended key takes two steps", false, "x", {'c', 'd'}},
      // 7 steps, more than there are codes.
      {"all taken", true, "123456", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.letters_first) host.Type("ab");
    host.Press(PcKey::Down).Type("cd");
    const std::vector<Frame> frames = Wave(c.text);  // also checks the time taken
    EXPECT_EQ(frames.size(), c.text.size() + 1);
    std::vector<uint8_t> left;
    while (KeyWaiting()) left.push_back(ReadKeyChar());
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(ScreenText(kColumn, kRow, static_cast<int>(c.text.size())), c.text);
  }
}

}  // namespace
}  // namespace qbx
