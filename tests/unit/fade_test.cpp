// The palette black-out and the 22-step fade, on the scripted host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "display/palette.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "test_support.h"

namespace qbx {
namespace {

using test_support::Palette;
using test_support::ReadDac;

// Puts `p` into the DAC through the ports, entry 0 included.
void LoadDac(const Palette& p) {
  for (int i = 0; i < 256; ++i) SetRGB(static_cast<uint8_t>(i), p[i].red, p[i].green, p[i].blue);
}

void SetSavedPalette(const Palette& p) {
  for (int i = 0; i < 256; ++i) SavedPalette[i] = {p[i].red, p[i].green, p[i].blue};
}

// The palette after `steps` fade steps from `start`: each component rises by
// 3 a step and is held at (or pulled down to) its saved value.
Palette FadedAfter(const Palette& start, const Palette& saved, int steps) {
  Palette p = start;
  for (int k = 0; k < steps; ++k) {
    for (int j = 1; j < 256; ++j) {
      auto up = [](uint8_t v, uint8_t s) { return static_cast<uint8_t>(std::min(v + 3, int{s})); };
      p[j] = {up(p[j].red, saved[j].red), up(p[j].green, saved[j].green), up(p[j].blue, saved[j].blue)};
    }
  }
  return p;
}

// A saved palette with the components the fade must treat specially: 0,
// 62 and 63 in every entry's mix, and a spread of others.
Palette MixedPalette() {
  Palette p;
  for (int i = 0; i < 256; ++i) {
    const uint8_t spread = static_cast<uint8_t>((i * 37) % 64);
    switch (i % 4) {
      case 0: p[i] = {62, 0, 63}; break;
      case 1: p[i] = {spread, 62, 0}; break;
      case 2: p[i] = {0, 63, spread}; break;
      default: p[i] = {spread, spread, 62}; break;
    }
  }
  p[0] = {5, 10, 15};
  return p;
}

class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host); }

  // Runs FadeIn and checks the DAC at every retrace wait. The wait before
  // entry 60b of step k sees entries below 60b already at step k and the rest
  // still at step k - 1, so the writes go out in the four batches per step.
  void RunFadeCheckingEveryWait(const Palette& start, const Palette& saved) {
    std::vector<Palette> after_step(23);
    for (int k = 0; k <= 22; ++k) after_step[k] = FadedAfter(start, saved, k);
    const uint64_t waits_before = RetraceWaitCount();
    int checked = 0;
    host.on_wait = [&] {
      const int w = static_cast<int>(RetraceWaitCount() - waits_before);  // 1..88
      const int step = (w - 1) / 4 + 1;
      const int batch_end = ((w - 1) % 4 + 1) * 60;
      const Palette dac = ReadDac();
      for (int j = 0; j < 256; ++j) {
        const DacEntry& want = j < batch_end ? after_step[step][j] : after_step[step - 1][j];
        ASSERT_EQ(dac[j], want) << "wait " << w << " entry " << j;
      }
      ++checked;
    };
    FadeIn();
    host.on_wait = nullptr;
    EXPECT_EQ(RetraceWaitCount() - waits_before, 88u);
    EXPECT_EQ(checked, 88);
    EXPECT_EQ(ReadDac(), after_step[22]);
  }

  ScriptedHost host;
};

TEST_F(FadeTest, BlackOutBlackensEverythingButEntry0) {
  const Palette before = ReadDac();
  const uint32_t writes_before = DacGeneration();
  BlackOut();
  const Palette after = ReadDac();
  EXPECT_EQ(after[0], before[0]);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(after[i], (DacEntry{0, 0, 0})) << i;
  EXPECT_EQ(DacGeneration() - writes_before, 255u);  // one write per entry, none for 0
}

TEST_F(FadeTest, FromBlackEachStepRisesBy3UpToTheSavedValue) {
  const Palette saved = MixedPalette();
  LoadDac(saved);
  SetSavedPalette(saved);
  BlackOut();
  Palette start = ReadDac();
  RunFadeCheckingEveryWait(start, saved);
  EXPECT_EQ(ReadDac(), saved);
}

TEST_F(FadeTest, ASaved62Goes0To60Then62AndASaved0StaysBlack) {
  const Palette saved = MixedPalette();  // entry 200: red 62, green 0, blue 63
  LoadDac(saved);
  SetSavedPalette(saved);
  BlackOut();
  // Entry 200 goes out between a step's third and fourth waits, so the first
  // wait of the next step sees the value that step left.
  std::vector<DacEntry> seen;
  const uint64_t waits_before = RetraceWaitCount();
  host.on_wait = [&] {
    if ((RetraceWaitCount() - waits_before) % 4 == 1 && RetraceWaitCount() - waits_before > 1)
      seen.push_back(DacTable()[200]);
  };
  FadeIn();
  host.on_wait = nullptr;
  seen.push_back(DacTable()[200]);
  ASSERT_EQ(seen.size(), 22u);
  for (int k = 1; k <= 22; ++k) {
    const DacEntry want{static_cast<uint8_t>(k <= 20 ? 3 * k : 62), 0, static_cast<uint8_t>(std::min(3 * k, 63))};
    EXPECT_EQ(seen[k - 1], want) << "after step " << k;
  }
}

TEST_F(FadeTest, FromANonBlackPaletteNothingMovesMoreThan3OrPastSaved) {
  const Palette saved = MixedPalette();
  Palette start;
  for (int i = 0; i < 256; ++i) {
    // Below, at and above the saved values, by up to 63.
    const auto v = static_cast<uint8_t>((i * 11) % 64);
    start[i] = {v, static_cast<uint8_t>(63 - v), saved[i].blue};
  }
  LoadDac(start);
  SetSavedPalette(saved);
  RunFadeCheckingEveryWait(start, saved);
  EXPECT_EQ(ReadDac()[0], start[0]);  // never written

  // Spelled out for one entry: red starts above its saved value and drops to
  // it at once, green climbs by 3, blue starts at its saved value and stays.
  ASSERT_EQ(start[2], (DacEntry{22, 41, 10}));
  ASSERT_EQ(saved[2], (DacEntry{0, 63, 10}));
  EXPECT_EQ(FadedAfter(start, saved, 1)[2], (DacEntry{0, 44, 10}));
}

TEST_F(FadeTest, Entry0IsNeverWritten) {
  const Palette saved = MixedPalette();
  LoadDac(saved);
  SetSavedPalette(saved);
  const uint32_t writes_before = DacGeneration();
  BlackOut();
  FadeIn();
  EXPECT_EQ(DacTable()[0], saved[0]);
  EXPECT_EQ(DacGeneration() - writes_before, 255u * 23);  // 1..255 once per pass
}

}  // namespace
}  // namespace qbx
