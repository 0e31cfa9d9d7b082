// The main menu, on the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/images.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "shell/main_menu.h"

namespace qbx {
namespace {

// A key word as the BIOS hands it over. Extended keys carry 0 in ascii and their code in scan;
// Enter and Esc carry their character.
struct BiosKey {
  uint8_t ascii, scan;
};
constexpr BiosKey kDown{0, ExtendedCode(PcKey::Down)}, kUp{0, ExtendedCode(PcKey::Up)}, kF1{0, ExtendedCode(PcKey::F1)};
constexpr BiosKey kEnter{13, ExtendedCode(PcKey::Enter)}, kEsc{27, ExtendedCode(PcKey::Esc)};
constexpr BiosKey kLetterP{'P', ScanCode(PcKey::P)}, kLetterH{'H', ScanCode(PcKey::H)}, kLetterX{'x', ScanCode(PcKey::X)};

// Each item is 17 columns of text starting at column 54, on rows 19 to 22, with item i on row 18 +
// i.
const char* const kItemLines[4] = {" apply for artist", " apply for board ", " view quilbex nfo",
                                   " quit this shit  "};

// The item the bar is on, or 0 when rows 19-22 do not show the menu list.
int SelectedItem() {
  int selected = 0;
  for (int i = 1; i <= 4; ++i) {
    // Any row that differs returns 0 at once, so a screen without the full list counts as no
    // selection.
    if (ScreenText(54, 18 + i, 17) != kItemLines[i - 1]) return 0;
    // Attribute 0x38 marks the bar; if several rows had it, the last would win.
    if (AttrAt(54, 18 + i) == 0x38) selected = i;
  }
  return selected;
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host); }

  MenuChoice RunMenu(const std::vector<BiosKey>& keys) {
    // All keys are queued before the menu runs, so it reads them one after another.
    for (const BiosKey& k : keys) host.Key(k.ascii, k.scan);
    return MainMenu();
  }

  ScriptedHost host;
};

struct MenuCase {
  const char* name;
  std::vector<BiosKey> keys;
  MenuChoice result;
};

TEST_F(MainMenuTest, KeysChooseTheItem) {
  // Item moves wrap in 1 to 4. In "mixed", P, P goes 1→2→3, H goes back to 2, and Down returns to
  // 3. Esc picks 4 from any item.
  const MenuCase cases[] = {
      {"enter at once", {kEnter}, 1},
      {"down", {kDown, kEnter}, 2},
      {"down twice", {kDown, kDown, kEnter}, 3},
      {"down wraps from 4 to 1", {kDown, kDown, kDown, kDown, kEnter}, 1},
      {"up wraps from 1 to 4", {kUp, kEnter}, 4},
      {"up from 4", {kUp, kUp, kEnter}, 3},
      {"letter P acts as down", {kLetterP, kEnter}, 2},
      {"letter H acts as up", {kLetterH, kEnter}, 4},
      {"mixed", {kLetterP, kLetterP, kLetterH, kDown, kEnter}, 3},
      {"other keys change nothing", {kLetterX, kF1, kEnter}, 1},
      {"esc on 1", {kEsc}, 4},
      {"esc on 2", {kDown, kEsc}, 4},
      {"esc on 3", {kDown, kDown, kEsc}, 4},
      {"esc on 4", {kUp, kEsc}, 4},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh PowerOn, with only its own keys queued.
    PowerOn(host);
    EXPECT_EQ(RunMenu(c.keys), c.result);
    EXPECT_TRUE(host.script_done());  // the menu read every key and no more
  }
}

TEST_F(MainMenuTest, DrawsTheListOverTheMenuPicture) {
  ClearScreen();
  std::vector<int> bars;
  bool checked_layout = false;
  // Runs before each key is read. Every call records the bar, while only the first checks the full
  // layout.
  host.on_wait = [&] {
    bars.push_back(SelectedItem());
    if (checked_layout) return;
    checked_layout = true;
    EXPECT_FALSE(Cursor().visible());
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col) {
        // The list area is skipped here, since the menu draws its items over the picture there.
        if (row >= 19 && row <= 22 && col >= 54 && col <= 70) continue;
        ASSERT_EQ(VideoText[row - 1][col - 1], MenuImage.At(col, row)) << col << "," << row;
      }
    }
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    for (int i = 1; i <= 4; ++i) {
      for (int col = 54; col <= 70; ++col) EXPECT_EQ(AttrAt(col, 18 + i), i == 1 ? 0x38 : 0x07);
    }
  };
  // Spaced out, so that the menu waits, and shows its bar, before each key.
  for (BiosKey k : {kDown, kUp, kUp, kEnter}) host.After(10).Key(k.ascii, k.scan);
  // Down goes 1→2, Up 2→1, Up wraps 1→4, and Enter returns 4.
  EXPECT_EQ(MainMenu(), 4);
  // One wait per key word: the scan code of an extended key follows its 0
  // without a wait, so the 0's own redraw is never seen on its own.
  EXPECT_EQ(bars, (std::vector<int>{1, 2, 1, 4}));
  // The menu leaves colour 0x08 set and the cursor hidden.
  EXPECT_EQ(TextAttribute, 0x08);
  EXPECT_FALSE(Cursor().visible());
}

TEST_F(MainMenuTest, EveryCodeRedrawsTheList) {
  bool scribbled = false;
  int after_scribble = -1;
  host.on_wait = [&] {
    if (!scribbled) {
      scribbled = true;
      // At the first wait, '#' is written into column 60 of rows 19 to 22, breaking the item text.
      // After F1, which moves nothing, the next wait must see item 1 drawn whole again.
      for (int i = 1; i <= 4; ++i) VideoText[18 + i - 1][60 - 1] = {'#', 0x4F};
      return;
    }
    if (after_scribble < 0) after_scribble = SelectedItem();
  };
  host.After(10).Key(kF1.ascii, kF1.scan).After(10).Key(kEnter.ascii, kEnter.scan);
  EXPECT_EQ(MainMenu(), 1);
  EXPECT_EQ(after_scribble, 1);  // redrawn whole, selection unchanged
}

TEST_F(MainMenuTest, EveryCallStartsOnItem1) {
  // The first call ends on item 3. The second call, given only Enter, must still open with the bar
  // on item 1 and return 1.
  host.Key(kDown.ascii, kDown.scan).Key(kDown.ascii, kDown.scan).Key(kEnter.ascii, kEnter.scan);
  EXPECT_EQ(MainMenu(), 3);
  int first_bar = -1;
  host.on_wait = [&] {
    if (first_bar < 0) first_bar = SelectedItem();
  };
  host.Key(kEnter.ascii, kEnter.scan);
  EXPECT_EQ(MainMenu(), 1);
  EXPECT_EQ(first_bar, 1);
}

}  // namespace
}  // namespace qbx
