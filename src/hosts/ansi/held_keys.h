// The held-key fallback, for terminals that report no key releases.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc.h"

namespace qbx::term {

// Held keys where the terminal reports no releases: a press or repeat marks
// the key held, and it is released by itself after a short window (about a
// frame after a first press, then about 1.5 times the observed repeat
// interval, kept within 40-150 ms). One tap moves one step; holding gives a
// pause, then steady motion.
class HeldKeySynthesizer {
 public:
  // A first press is held for one frame, so the viewer sees it exactly once.
  static constexpr uint64_t kFirstHoldUs = kMicrosPerFrame;
  // A press of the same key this soon after the last one is an autorepeat.
  static constexpr uint64_t kRepeatGapUs = 100'000;
  // The hold after a repeat: 1.5 times the repeat interval, within these.
  static constexpr uint64_t kMinRepeatHoldUs = 40'000;
  static constexpr uint64_t kMaxRepeatHoldUs = 150'000;

  // The windows above, replaceable for a slower link.
  struct Tuning {
    uint64_t repeat_gap_us = kRepeatGapUs;
    uint64_t min_repeat_hold_us = kMinRepeatHoldUs;
    uint64_t max_repeat_hold_us = kMaxRepeatHoldUs;
    // Presses of one key that arrive together (within this of each other,
    // e.g. in one packet) are that many taps: the key goes up before each
    // again (the PC takes one change a frame). 0: off, they count as
    // autorepeat.
    uint64_t burst_us = 0;
  };
  HeldKeySynthesizer() = default;
  explicit HeldKeySynthesizer(const Tuning& tuning) : tuning_(tuning) {}

  // Passes `key` on to `out` (a repeat of a held key becomes a press for the
  // keyboard handler) and notes it as held.
  void OnKey(const KeyStroke& key, uint64_t now_us, std::vector<KeyStroke>& out);
  // Emits the releases whose window has passed.
  void Flush(uint64_t now_us, std::vector<KeyStroke>& out);
  // Releases every held key at once (focus lost, handler removed).
  void ReleaseAll(std::vector<KeyStroke>& out);
  std::optional<uint64_t> Deadline() const;
  // Delivers to the PC the releases due by `now_us` (`scratch` is reused);
  // whether there were any.
  bool DeliverDue(uint64_t now_us, std::vector<KeyStroke>& scratch);

 private:
  struct Held {
    uint8_t scan;
    bool e0;
    uint64_t last_us;
    uint64_t interval_us;  // observed repeat interval, 0 before the first repeat
    uint64_t release_at_us;
    bool down;  // released entries stay a while to tell a repeat from a new press
  };
  std::vector<Held> held_;
  Tuning tuning_;
};

}  // namespace qbx::term
