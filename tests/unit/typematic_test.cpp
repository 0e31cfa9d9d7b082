// The PC keyboard's own timing: the typematic repeat, and a key going down
// or up at most once a frame while a keyboard handler is installed.
#include "platform/typematic.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx {
namespace {

TEST(Typematic, RepeatsAfterHalfASecondThenAboutElevenASecond) {
  Typematic t;
  EXPECT_FALSE(t.Deadline());
  const KeyStroke down = KeyStroke::Press(PcKey::Down);
  t.Press(down, 1'000'000);
  EXPECT_EQ(t.stroke().action, KeyStroke::Action::Repeat);
  EXPECT_EQ(t.stroke().word(), down.word());
  EXPECT_EQ(t.TakeDue(1'499'999), 0);
  EXPECT_EQ(t.TakeDue(1'500'000), 1);
  EXPECT_EQ(*t.Deadline(), 1'500'000 + Typematic::kPeriodUs);
  // One second of holding after the delay: 10 or 11 repeats.
  int repeats = 0;
  for (uint64_t now = 1'500'001; now <= 2'500'000; now += 1000) repeats += t.TakeDue(now);
  EXPECT_GE(repeats, 10);
  EXPECT_LE(repeats, 11);
}

TEST(Typematic, OnlyTheLastKeyRepeatsAndOnlyUntilItsRelease) {
  Typematic t;
  t.Press(KeyStroke::Press(PcKey::A), 0);
  t.Press(KeyStroke::Press(PcKey::B), 100'000);
  t.Release(KeyStroke::Release(PcKey::A));  // the older key: B goes on
  EXPECT_EQ(t.TakeDue(600'000), 1);
  EXPECT_EQ(t.stroke().word(), KeyStroke::Press(PcKey::B).word());
  t.Release(KeyStroke::Release(PcKey::B));
  EXPECT_FALSE(t.Deadline());
  EXPECT_EQ(t.TakeDue(5'000'000), 0);
  // A character with no key behind it (an input method's) never repeats.
  t.Press(KeyStroke::Word(0x82, 0x12), 0);
  EXPECT_FALSE(t.Deadline());
}

TEST(Typematic, AStallGivesAFewRepeatsNotAFlood) {
  Typematic t;
  t.Press(KeyStroke::Press(PcKey::Down), 0);
  EXPECT_EQ(t.TakeDue(10'000'000), 3);
  EXPECT_GT(*t.Deadline(), 10'000'000u);
}

std::vector<uint16_t> DrainBiosBuffer() {
  std::vector<uint16_t> words;
  while (BiosKeyAvailable()) words.push_back(BiosReadKey());
  return words;
}

// A host of bare presses and releases: the PC repeats the held key itself,
// into the BIOS buffer, until its release; a terminal's keys are left as
// they come.
TEST(PcKeyboard, TheTypematicRepeatsAHeldKeyForAHostOfBarePresses) {
  for (bool repeats_itself : {false, true}) {
    SCOPED_TRACE(repeats_itself ? "input that repeats itself" : "bare presses");
    ScriptedHost host;
    host.input_repeats = repeats_itself;
    host.Press(PcKey::Down).After(1500).Release(PcKey::Down);
    PowerOn(host);
    DelayMs(3000);
    const std::vector<uint16_t> words = DrainBiosBuffer();
    // The press, then repeats at 0.5 s and every 91.7 ms until 1.5 s.
    const size_t expected = repeats_itself ? 1 : 12;
    EXPECT_EQ(words.size(), expected);
    for (uint16_t w : words) EXPECT_EQ(w, KeyStroke::Press(PcKey::Down).word());
  }
}

// The window lost the focus: the keys held for the handler go up, and the
// typematic stops.
TEST(PcKeyboard, ReleaseHeldKeysLetsEveryKeyTheHandlerSawGoUp) {
  ScriptedHost host;
  host.input_repeats = false;
  PowerOn(host);
  InstallKeyboardHandler();
  DeliverKeyStroke(KeyStroke::Press(PcKey::Up));
  DeliverKeyStroke(KeyStroke::Press(PcKey::PgDn));
  EXPECT_EQ(KeyDown[0x48], 1);
  EXPECT_EQ(KeyDown[0x51], 1);
  WaitVerticalRetrace();  // the releases may come a frame after the presses
  ReleaseHeldKeys();
  EXPECT_EQ(KeyDown[0x48], 0);
  EXPECT_EQ(KeyDown[0x51], 0);
  DelayMs(1000);  // no repeat brings a key back
  EXPECT_EQ(KeyDown[0x51], 0);
  RemoveKeyboardHandler();
}

// While the handler is installed a key changes at most once a frame: a
// press and its release in the same frame reach the handler a frame apart,
// and a second tap of the key waits for the frame after that release; the
// keys behind them wait their turn, in order.
TEST(PcKeyboard, AKeyGoesDownOrUpAtMostOnceAFrame) {
  ScriptedHost host;
  PowerOn(host);
  InstallKeyboardHandler();
  for (int tap = 0; tap < 2; ++tap) {
    DeliverKeyStroke(KeyStroke::Press(PcKey::Down));
    DeliverKeyStroke(KeyStroke::Release(PcKey::Down));
  }
  DeliverKeyStroke(KeyStroke::Press(PcKey::Esc));
  std::vector<std::pair<int, int>> seen;  // Down, Esc in each frame
  for (int frame = 0; frame < 6; ++frame) {
    seen.emplace_back(KeyDown[0x50], KeyDown[0x01]);
    WaitVerticalRetrace();
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 1}}));
  RemoveKeyboardHandler();
}

}  // namespace
}  // namespace qbx
