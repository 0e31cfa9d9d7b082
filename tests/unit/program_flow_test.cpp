// The whole run: intro, main loop and exit sequence, on the scripted host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "display/images.h"
#include "display/palette.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "test_support.h"
#include "shell/program_flow.h"

namespace qbx {
namespace {

using test_support::Palette;
using test_support::ReadDac;

// The item the menu's bar is on, or 0 when the menu is not on the screen.
int MenuSelection() {
  static const char* const kItemLines[4] = {" apply for artist", " apply for board ", " view quilbex nfo",
                                            " quit this shit  "};
  int selected = 0;
  for (int i = 1; i <= 4; ++i) {
    if (ScreenText(54, 18 + i, 17) != kItemLines[i - 1]) return 0;
    if (AttrAt(54, 18 + i) == 0x38) selected = i;
  }
  return selected;
}

// The fade is 88 frames; keys meant for the menu come well after it.
constexpr int kAfterFade = 100;

class ProgramFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn(host);
    power_on_dac = ReadDac();
  }

  std::optional<ProgramEnded> Run() {
    return RunUntilEnd([] { RunProgram(); });
  }

  // The bar positions the menu showed while it waited, each run of equal
  // ones counted once.
  void RecordMenuBars() {
    host.on_wait = [this] {
      const int bar = MenuSelection();
      if (bar != 0 && (bars.empty() || bars.back() != bar)) bars.push_back(bar);
    };
  }

  ScriptedHost host;
  Palette power_on_dac;
  std::vector<int> bars;
};

TEST_F(ProgramFlowTest, TheTitleRisesFromBlackAndAKeyDuringTheFadeWaitsForItsEnd) {
  // A key struck at once: the fade still runs all its frames, and the key
  // ends the intro afterwards.
  host.Type("x").AfterFrames(kAfterFade).Type("\x1b");
  bool saw_first_wait = false;
  uint64_t retraces_at_menu = 0;
  uint32_t dac_writes_at_menu = 0;
  Palette dac_at_menu{};
  host.on_wait = [&] {
    if (!saw_first_wait) {
      saw_first_wait = true;
      // The first retrace wait of the fade: the title is already up, under
      // a palette that is black from entry 60 on.
      EXPECT_EQ(RetraceWaitCount(), 1u);
      EXPECT_FALSE(Cursor().visible());
      for (int row = 1; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col)
          ASSERT_EQ(VideoText[row - 1][col - 1], TitleImage.At(col, row)) << col << "," << row;
      EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
      const Palette dac = ReadDac();
      EXPECT_EQ(dac[0], power_on_dac[0]);
      for (int i = 60; i < 256; ++i) ASSERT_EQ(dac[i], (DacEntry{0, 0, 0})) << i;
    }
    if (retraces_at_menu == 0 && MenuSelection() != 0) {
      retraces_at_menu = RetraceWaitCount();
      dac_writes_at_menu = DacGeneration();
      dac_at_menu = ReadDac();
    }
  };
  auto end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(retraces_at_menu, 88u);
  // Black-out, then 22 passes over entries 1..255; entry 0 never.
  EXPECT_EQ(dac_writes_at_menu, 255u * 23);
  EXPECT_EQ(dac_at_menu, power_on_dac);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(SavedPalette[i].red, power_on_dac[i].red);
    EXPECT_EQ(SavedPalette[i].green, power_on_dac[i].green);
    EXPECT_EQ(SavedPalette[i].blue, power_on_dac[i].blue);
  }
  // Nothing after the menu touches the palette, the exit included.
  EXPECT_EQ(DacGeneration(), dac_writes_at_menu);
  EXPECT_EQ(ReadDac(), power_on_dac);
}

TEST_F(ProgramFlowTest, AnExtendedKeyThatEndsTheIntroMovesTheMenu) {
  // Down ends the intro with its 0; its scan code is the menu's first key.
  // Two more Downs then land on item 4, so Enter quits; had the first Down
  // been lost, Enter would open the info screen instead.
  host.Press(PcKey::Down).AfterFrames(kAfterFade).Press(PcKey::Down).After(50).Press(PcKey::Down).After(50).Type(
      "\r");
  RecordMenuBars();
  auto end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->reason, ExitReason::Quit);
  EXPECT_EQ(bars, (std::vector<int>{2, 3, 4}));
}

TEST_F(ProgramFlowTest, QuittingLeavesTheThreeExitLinesInDarkGrey) {
  host.Type("x").AfterFrames(kAfterFade).Press(PcKey::Up).After(50).Type("\r");
  bool cursor_shown_during_credits = false;
  host.on_wait = [&] {
    if (ScreenText(1, 1, 2) == "\xFE ") cursor_shown_during_credits |= Cursor().visible();
  };
  auto end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(end->reason, ExitReason::Quit);

  const std::string lines[3] = {std::string(kExitUploadText), std::string(kExitEmailText),
                                std::string(kCreditsText)};
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string& line = lines[row - 1];
    EXPECT_EQ(ScreenRow(row), line + std::string(80 - line.size(), ' '));
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(col, row), 0x08) << col;
  }
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
  EXPECT_EQ(AttrAt(1, 25), 0x08);  // the screen was cleared in dark grey
  EXPECT_FALSE(cursor_shown_during_credits);
  EXPECT_TRUE(Cursor().visible());
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(TextAttribute, 0x07);
}

// Ctrl-Break while the credits line grows ends the run with 255 and "^C"
// after the characters drawn so far; the exit lines above stay, and the
// host is told the console's text is what the run leaves. Ctrl-Break at
// the menu leaves no such text.
TEST_F(ProgramFlowTest, CtrlBreakDuringTheCreditsKeepsTheExitLinesAndEndsWithCaretC) {
  host.Type("x").AfterFrames(kAfterFade).Type("\x1b").After(1000).CtrlBreak();
  auto end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 255);
  EXPECT_EQ(end->reason, ExitReason::CtrlBreak);
  EXPECT_TRUE(ConsoleTextKept());
  EXPECT_EQ(ScreenText(1, 1, static_cast<int>(kExitUploadText.size())), kExitUploadText);
  EXPECT_EQ(ScreenText(1, 2, static_cast<int>(kExitEmailText.size())), kExitEmailText);
  const std::string credits = ScreenRow(3);
  const size_t caret = credits.find("^C");
  ASSERT_NE(caret, std::string::npos) << credits;
  EXPECT_GT(caret, 7u);
  EXPECT_LT(caret, kCreditsText.size());
  EXPECT_EQ(credits.substr(0, caret), kCreditsText.substr(0, caret));
  EXPECT_EQ(CursorRow(), 4);

  PowerOn(host);
  EXPECT_FALSE(ConsoleTextKept());
  host.Type("x").AfterFrames(kAfterFade).CtrlBreak();
  end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->reason, ExitReason::CtrlBreak);
  EXPECT_FALSE(ConsoleTextKept());
}

TEST_F(ProgramFlowTest, TheExitTextsKeepTheirShape) {
  // The bullet and a blank, then the fixed wording; all fit on one row.
  EXPECT_TRUE(kExitUploadText.starts_with("\xFE Don't forget to upload your applyform to : "));
  EXPECT_TRUE(kExitEmailText.starts_with("\xFE Or email it to : "));
  EXPECT_TRUE(kCreditsText.starts_with("\xFE Code by : "));
  for (std::string_view t : {kExitUploadText, kExitEmailText, kCreditsText}) EXPECT_LE(t.size(), 80u);
}

TEST_F(ProgramFlowTest, TheMenuComesBackOnItem1AfterAnActivity) {
  // Item 3, the info screen: Esc held for a few frames leaves it. Then
  // Esc at the menu quits.
  host.Type("x").AfterFrames(kAfterFade).Press(PcKey::Down).After(50).Press(PcKey::Down).After(50).Type("\r");
  host.AfterFrames(20).Press(PcKey::Esc).AfterFrames(5).Release(PcKey::Esc);
  host.After(1000).Type("\x1b");
  RecordMenuBars();
  bool cursor_shown_in_viewer = false;
  auto watch_viewer = host.on_wait;
  host.on_wait = [&] {
    watch_viewer();
    if (host.keyboard_handler_installed()) cursor_shown_in_viewer |= Cursor().visible();
  };
  auto end = Run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->reason, ExitReason::Quit);
  // Back from the viewer, the bar is on item 1 again.
  EXPECT_EQ(bars, (std::vector<int>{1, 2, 3, 1}));
  EXPECT_FALSE(cursor_shown_in_viewer);
}

}  // namespace
}  // namespace qbx
