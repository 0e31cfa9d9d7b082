// Held keys synthesized for terminals that report presses only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/ansi/held_keys.h"
#include "platform/pc_keyboard.h"

namespace qbx::term {
namespace {

using Action = KeyStroke::Action;
using H = HeldKeySynthesizer;

KeyStroke Key(PcKey key, Action action = Action::Press) { return KeyStroke::Of(key, kModNone, action); }

struct Timed {
  uint64_t at;
  KeyStroke key;
};

// Runs the key events through a synthesizer the way a host does (settling
// every deadline that falls before the next event), up to `end_us`.
std::vector<Timed> Synthesize(const std::vector<Timed>& in, uint64_t end_us) {
  H h;
  std::vector<Timed> out;
  auto settle = [&](uint64_t until) {
    while (auto d = h.Deadline()) {
      if (*d > until) break;
      std::vector<KeyStroke> keys;
      h.Flush(*d, keys);
      EXPECT_FALSE(keys.empty());
      for (const KeyStroke& k : keys) out.push_back({*d, k});
    }
  };
  for (const Timed& t : in) {
    settle(t.at);
    std::vector<KeyStroke> keys;
    h.OnKey(t.key, t.at, keys);
    for (const KeyStroke& k : keys) out.push_back({t.at, k});
  }
  settle(end_us);
  return out;
}

// Typematic: a press, the first repeat after `delay_us`, then one every
// `rate_us` until `last_us`.
std::vector<Timed> Hold(KeyStroke key, uint64_t start, uint64_t delay_us, uint64_t rate_us, uint64_t last_us) {
  std::vector<Timed> in = {{start, key}};
  for (uint64_t t = start + delay_us; t <= last_us; t += rate_us) in.push_back({t, key});
  return in;
}

TEST(HeldKeysTest, ATapIsHeldForOneFrame) {
  const auto out = Synthesize({{1'000, Key(PcKey::Up)}}, 1'000'000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key.action, Action::Press);
  EXPECT_EQ(out[0].at, 1'000u);
  EXPECT_EQ(out[1].key.action, Action::Release);
  EXPECT_EQ(out[1].key.scan, ScanCode(PcKey::Up));
  EXPECT_TRUE(out[1].key.e0);
  EXPECT_EQ(out[1].at, 1'000 + H::kFirstHoldUs);
}

TEST(HeldKeysTest, HoldingGivesAStepAPauseThenSteadyMotion) {
  // First repeat after 500 ms, then every 33 ms, let go after the repeat at
  // about 2 s.
  const auto in = Hold(Key(PcKey::Down), 0, 500'000, 33'000, 2'000'000);
  const uint64_t last = in.back().at;
  const auto out = Synthesize(in, 10'000'000);
  // The steps the keyboard handler sees: down at 0, up a frame later; down
  // at the first repeat, up a frame later (it could still be a second tap);
  // down from the second repeat until 1.5 intervals after the last.
  std::vector<std::pair<uint64_t, Action>> downs_ups;
  Action state = Action::Release;
  for (const Timed& t : out) {
    if (t.key.action == state) continue;  // further presses while down
    state = t.key.action;
    downs_ups.push_back({t.at, state});
  }
  const std::vector<std::pair<uint64_t, Action>> expect = {
      {0, Action::Press},
      {H::kFirstHoldUs, Action::Release},
      {500'000, Action::Press},
      {500'000 + H::kFirstHoldUs, Action::Release},
      {533'000, Action::Press},
      {last + 33'000 * 3 / 2, Action::Release},
  };
  EXPECT_EQ(downs_ups, expect);
  for (const Timed& t : out) EXPECT_NE(t.key.action, Action::Repeat);
}

TEST(HeldKeysTest, TheHoldAfterARepeatIsKeptWithinBounds) {
  for (auto [rate, hold] : {std::pair<uint64_t, uint64_t>{10'000, H::kMinRepeatHoldUs},
                            {40'000, 60'000},
                            {H::kRepeatGapUs, H::kMaxRepeatHoldUs}}) {
    const auto out = Synthesize({{0, Key(PcKey::Kp8)}, {rate, Key(PcKey::Kp8)}}, 10'000'000);
    ASSERT_EQ(out.back().key.action, Action::Release) << rate;
    EXPECT_EQ(out.back().at - rate, hold) << rate;
  }
  // Slower than any autorepeat: two taps.
  const auto out = Synthesize({{0, Key(PcKey::Kp8)}, {H::kRepeatGapUs + 1, Key(PcKey::Kp8)}}, 10'000'000);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].at - out[2].at, H::kFirstHoldUs);
}

TEST(HeldKeysTest, RepeatEventsBecomePresses) {
  const auto out = Synthesize({{0, Key(PcKey::PgUp)}, {30'000, Key(PcKey::PgUp, Action::Repeat)}}, 10'000'000);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2].key.action, Action::Press);
  EXPECT_EQ(out[2].key.scan, ScanCode(PcKey::PgUp));
  EXPECT_EQ(out[3].key.action, Action::Release);
}

TEST(HeldKeysTest, KeysAreHeldAndReleasedEachOnItsOwn) {
  // Grey Up and keypad Up are different keys; Down is held by repeats
  // while Up is tapped.
  auto in = Hold(Key(PcKey::Down), 0, 40'000, 40'000, 400'000);
  in.insert(in.begin() + 3, {100'000, Key(PcKey::Up)});
  in.insert(in.begin() + 4, {100'000, Key(PcKey::Kp8)});
  const auto out = Synthesize(in, 10'000'000);
  int up_grey = 0, up_pad = 0;
  std::vector<uint64_t> down_releases;
  for (const Timed& t : out) {
    if (t.key.action != Action::Release) continue;
    if (t.key.scan == ScanCode(PcKey::Up)) (t.key.e0 ? up_grey : up_pad) += 1;
    if (t.key.scan == ScanCode(PcKey::Down)) down_releases.push_back(t.at);
  }
  EXPECT_EQ(up_grey, 1);
  EXPECT_EQ(up_pad, 1);
  // Down: the first press alone, then held from the first repeat on.
  EXPECT_EQ(down_releases, (std::vector<uint64_t>{H::kFirstHoldUs, 400'000 + 60'000}));
}

// A terminal repeats only the key pressed last: Up pressed again soon after
// a Down is a new tap, held a frame, not a repeat of the Up before.
TEST(HeldKeysTest, AnotherKeyBetweenTwoPressesMakesTheSecondANewTap) {
  const auto out = Synthesize({{0, Key(PcKey::Up)}, {50'000, Key(PcKey::Down)}, {90'000, Key(PcKey::Up)}}, 1'000'000);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out.back().key.scan, ScanCode(PcKey::Up));
  EXPECT_EQ(out.back().key.action, Action::Release);
  EXPECT_EQ(out.back().at, 90'000 + H::kFirstHoldUs);
}

TEST(HeldKeysTest, RealReleasesPassAndStrayOnesAreIgnored) {
  const auto out = Synthesize({{0, Key(PcKey::Esc, Action::Release)},
                        {10, Key(PcKey::Up)},
                        {20, Key(PcKey::Up, Action::Release)},
                        {30, Key(PcKey::Up, Action::Release)}},
                       10'000'000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key.action, Action::Press);
  EXPECT_EQ(out[1].key.action, Action::Release);
  EXPECT_EQ(out[1].at, 20u);  // and no synthesized release after it
}

TEST(HeldKeysTest, ReleaseAllLetsGoOfEverythingAtOnce) {
  H h;
  std::vector<KeyStroke> out;
  h.OnKey(Key(PcKey::Up), 0, out);
  h.OnKey(Key(PcKey::PgDn), 10, out);
  out.clear();
  h.ReleaseAll(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].scan, ScanCode(PcKey::Up));
  EXPECT_EQ(out[1].scan, ScanCode(PcKey::PgDn));
  for (const KeyStroke& k : out) EXPECT_EQ(k.action, Action::Release);
  EXPECT_FALSE(h.Deadline());
  out.clear();
  h.Flush(10'000'000, out);
  EXPECT_TRUE(out.empty());
  // A press after the focus came back is a first press again.
  h.OnKey(Key(PcKey::Up), 20, out);
  ASSERT_TRUE(h.Deadline());
  EXPECT_EQ(*h.Deadline(), 20 + H::kFirstHoldUs);
}

}  // namespace
}  // namespace qbx::term
