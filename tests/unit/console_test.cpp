// The text console and the emulated PC's keyboard, on the scripted host.
#include <gtest/gtest.h>

#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"

namespace qbx {
namespace {

// Each test gets its own ScriptedHost, so the cursor, the text attribute, the keyboard queue and
// the virtual clock all start fresh.
class ConsoleTest : public ::testing::Test {
 protected:
  // PowerOn has to run before any console call, because every free function below works on the
  // machine it sets up.
  void SetUp() override { PowerOn(host); }
  ScriptedHost host;
};

TEST_F(ConsoleTest, StartsInMode3WithTheAttributeUnderTheCursor) {
  // 0x07 is grey on black. The cursor starts at column 1, row 1, and the bottom row starts as 80
  // spaces.
  EXPECT_EQ(TextAttribute, 0x07);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

TEST_F(ConsoleTest, WritingPastColumn80WrapsAndRow25Scrolls) {
  SetTextColor(0x0E);
  MoveCursor(79, 25);
  // VideoText is indexed from 0, row first. So [1][0] is row 2, column 1, and after one scroll its
  // 'S' should sit in [0][0].
  VideoText[0][0] = {'T', 0x07};
  VideoText[1][0] = {'S', 0x07};
  WriteText("abc");
  // "ab" filled columns 79-80 of the old row 25, which scrolled up to 24;
  // "c" opened the new row 25, blank in the current attribute.
  EXPECT_EQ(ScreenText(79, 24, 2), "ab");
  EXPECT_EQ(ScreenText(1, 25, 2), "c ");
  EXPECT_EQ(AttrAt(80, 25), 0x0E);
  EXPECT_EQ(VideoText[0][0].ch, 'S');
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCodesMoveTheCursorAndStoreNothing) {
  MoveCursor(10, 5);
  // Trace: 'x' goes to column 10 and the cursor moves to 11. Two backspaces bring it to 9, where
  // 'y' overwrites nothing and the cursor ends at 10. '\r' goes to column 1 and '\n' to row 6. The
  // bell leaves no cell.
  WriteText("x\b\by\r\n\a");
  EXPECT_EQ(ScreenText(8, 5, 3), " yx");  // two backspaces from column 11
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 6);
  MoveCursor(1, 6);
  // A backspace at column 1 stays on the same row instead of going back to the one above.
  WriteText("\b");
  EXPECT_EQ(CursorColumn(), 1);
  MoveCursor(1, 25);
  WriteLine("");
  EXPECT_EQ(CursorRow(), 25);  // the line feed on row 25 scrolled instead
}

TEST_F(ConsoleTest, SetTextColorAbove15SetsTheBlinkBit) {
  SetTextBackground(3);
  SetTextColor(0x1C);
  // Background 3 lands in bits 4-6 (0x30). Colour 0x1C is 16 or more, so it adds blink (0x80) and
  // keeps its low nibble 0x0C.
  EXPECT_EQ(TextAttribute, 0x80 | 0x30 | 0x0C);
  SetTextColor(7);
  // Colour 7 clears the blink bit but keeps the background, giving 0x37.
  EXPECT_EQ(TextAttribute, 0x37);
  SetTextBackground(9);  // only bits 0-2 count
  // 9 & 7 = 1, so the background becomes 0x10.
  EXPECT_EQ(TextAttribute, 0x17);
}

TEST_F(ConsoleTest, MoveCursorOffTheScreenLeavesTheCursor) {
  MoveCursor(5, 6);
  // Each pair is one step outside columns 1-80 or rows 1-25.
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    MoveCursor(c, r);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 6);
  }
}

TEST_F(ConsoleTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
  host.Press(PcKey::Down).Type("a");
  EXPECT_EQ(ReadKeyChar(), 0);
  EXPECT_TRUE(KeyWaiting());  // the pending scan code counts
  EXPECT_EQ(ReadKeyChar(), ExtendedCode(PcKey::Down));
  EXPECT_EQ(ReadKeyChar(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, KeyWaitingConsumesNothing) {
  host.Type("q");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyChar(), 'q');
}

TEST_F(ConsoleTest, ReadKeyCharWaitsForAKeyThatComesLater) {
  // The key arrives at 250 ms of virtual time. ReadKeyChar blocks by advancing the host clock to
  // that moment.
  host.After(250).Type("z");
  EXPECT_EQ(ReadKeyChar(), 'z');
  EXPECT_EQ(host.NowMicros(), 250'000u);
}

TEST_F(ConsoleTest, DelayMsTakesVirtualTime) {
  DelayMs(100);
  EXPECT_EQ(host.NowMicros(), 100'000u);
}

TEST_F(ConsoleTest, CtrlBreakAtAReadPrintsCaretCAndEndsWith255) {
  host.CtrlBreak();
  MoveCursor(1, 3);
  // The Ctrl+Break is already pending, so the read inside the lambda ends the program. RunUntilEnd
  // reports the end.
  auto end = RunUntilEnd([] { ReadKeyChar(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 255);
  EXPECT_EQ(end->reason, ExitReason::CtrlBreak);
  EXPECT_EQ(ScreenText(1, 3, 2), "^C");
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(ConsoleTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(Cursor().shape, 0xFFFF);
  EXPECT_FALSE(Cursor().visible());
  ShowCursor();
  EXPECT_EQ(Cursor().shape, 0x0607);
  EXPECT_TRUE(Cursor().visible());
}

TEST_F(ConsoleTest, ResetTextModeClearsTheScreenAndKeepsTheDac) {
  WriteText("hello");
  // Port 0x3C8 sets the DAC write index. The three writes to 0x3C9 that follow fill red, green and
  // blue of entry 7.
  PortOut(0x3C8, 7);
  PortOut(0x3C9, 1);
  PortOut(0x3C9, 2);
  PortOut(0x3C9, 3);
  ResetTextMode();
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(DacTable()[7], (DacEntry{1, 2, 3}));
}

TEST(DacPorts, StandardPaletteAndAutoIncrementingIndexes) {
  ScriptedHost host;
  PowerOn(host);
  // Text colour 6 (brown) shows entry 14h: red 42, green 21, blue 0.
  EXPECT_EQ(AttributePalette()[6], 0x14);
  // Port 0x3C7 sets the read index. Each third read from 0x3C9 moves it to the next entry.
  PortOut(0x3C7, 0x14);
  EXPECT_EQ(PortIn(0x3C9), 42);
  EXPECT_EQ(PortIn(0x3C9), 21);
  EXPECT_EQ(PortIn(0x3C9), 0);
  // The read index moved on to 15h (rgbRGB 010101): red 42.
  EXPECT_EQ(PortIn(0x3C9), 42);
  // Six bytes from index 255: the first three fill entry 255, and the last three wrap round to
  // entry 0.
  PortOut(0x3C8, 255);
  for (int v : {63, 62, 61, 1, 2, 3}) PortOut(0x3C9, static_cast<uint8_t>(v));
  EXPECT_EQ(DacTable()[255], (DacEntry{63, 62, 61}));
  EXPECT_EQ(DacTable()[0], (DacEntry{1, 2, 3}));  // the write index wrapped
}

TEST(Ticks, CountFromLocalMidnightAndWrapAtTheEndOfTheDay) {
  ScriptedHost host(86'400'000'000ULL - 1'000'000);  // one second before midnight
  PowerOn(host);
  // After DelayMs(1500) the clock is 0.5 s past midnight, and 0.5 × 18.2 gives 9 ticks.
  EXPECT_EQ(BiosTickCount(), kTicksPerDay - 19);  // 18.2 ticks a second
  DelayMs(1500);
  EXPECT_EQ(BiosTickCount(), 9u);
}

TEST(Retrace, ReturnsAtTheStartOfTheNextFrame) {
  ScriptedHost host;
  PowerOn(host);
  // The host starts at time 0, so the first wait ends at one frame and the second a frame later.
  // Both are counted.
  WaitVerticalRetrace();
  EXPECT_EQ(host.NowMicros(), kMicrosPerFrame);
  WaitVerticalRetrace();
  EXPECT_EQ(host.NowMicros(), 2 * kMicrosPerFrame);
  EXPECT_EQ(RetraceWaitCount(), 2u);
}

}  // namespace
}  // namespace qbx
