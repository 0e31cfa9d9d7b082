// Held keys for terminals that report presses only.
//
// Autorepeat is what tells a held key from a tap: the terminal sends the key
// again after the typematic delay (0.2-0.5 s), then every 20-50 ms. So a
// press is held for one frame (a tap moves the viewer one step), and a press
// that follows the previous one of the same key within kRepeatGapUs is a
// repeat: the key stays down for 1.5 repeat intervals, long enough to bridge
// to the next repeat, short enough that letting go stops at once. Holding
// therefore gives a step, the typematic pause, then steady motion, as on a
// PC.
#include <algorithm>

#include "hosts/ansi/held_keys.h"

namespace qbx::term {
namespace {

KeyStroke Release(uint8_t scan, bool e0) {
  KeyStroke k;
  k.action = KeyStroke::Action::Release;
  k.scan = scan;
  k.e0 = e0;
  return k;
}

}  // namespace

void HeldKeySynthesizer::OnKey(const KeyStroke& key, uint64_t now_us, std::vector<KeyStroke>& out) {
  auto it = std::find_if(held_.begin(), held_.end(),
                         [&](const Held& h) { return h.scan == key.scan && h.e0 == key.e0; });
  if (key.action == KeyStroke::Action::Release) {
    // A real release (some keys may report one): pass it on if the key is
    // down; a release with no press is ignored.
    if (it != held_.end()) {
      if (it->down) out.push_back(Release(key.scan, key.e0));
      held_.erase(it);
    }
    return;
  }
  // A terminal repeats only the key pressed last: a key already let go
  // repeats no more once another is pressed, and its next press is new.
  std::erase_if(held_, [&](const Held& h) { return !h.down && !(h.scan == key.scan && h.e0 == key.e0); });
  it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.scan == key.scan && h.e0 == key.e0; });
  const bool seen = it != held_.end();
  if (!seen) {
    held_.push_back({key.scan, key.e0, now_us, 0, 0, false});
    it = held_.end() - 1;
  }
  Held& h = *it;
  const uint64_t gap = now_us - std::min(now_us, h.last_us);
  uint64_t hold;
  if (seen && h.down && gap < tuning_.burst_us) {
    // Another tap of the same burst: the key goes up and down again. The
    // PC takes each change in a frame of its own, so every tap is seen.
    out.push_back(Release(key.scan, key.e0));
    hold = kFirstHoldUs;
  } else if (seen && gap <= tuning_.repeat_gap_us) {
    h.interval_us = gap;
    hold = std::clamp(gap * 3 / 2, tuning_.min_repeat_hold_us, tuning_.max_repeat_hold_us);
  } else if (key.action == KeyStroke::Action::Repeat) {
    hold = tuning_.max_repeat_hold_us;  // held, at a rate not yet seen
  } else {
    h.interval_us = 0;
    hold = kFirstHoldUs;
  }
  h.last_us = now_us;
  h.release_at_us = now_us + hold;
  h.down = true;
  KeyStroke press = key;
  press.action = KeyStroke::Action::Press;
  out.push_back(press);
}

void HeldKeySynthesizer::Flush(uint64_t now_us, std::vector<KeyStroke>& out) {
  for (;;) {
    auto due = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (it->down && it->release_at_us <= now_us && (due == held_.end() || it->release_at_us < due->release_at_us))
        due = it;
    if (due == held_.end()) break;
    due->down = false;
    out.push_back(Release(due->scan, due->e0));
  }
  // Forget keys released long enough ago that a new press is a new press.
  std::erase_if(held_, [&](const Held& h) { return !h.down && now_us - std::min(now_us, h.last_us) > tuning_.repeat_gap_us; });
}

void HeldKeySynthesizer::ReleaseAll(std::vector<KeyStroke>& out) {
  std::stable_sort(held_.begin(), held_.end(),
                   [](const Held& a, const Held& b) { return a.release_at_us < b.release_at_us; });
  for (const Held& h : held_)
    if (h.down) out.push_back(Release(h.scan, h.e0));
  held_.clear();
}

std::optional<uint64_t> HeldKeySynthesizer::Deadline() const {
  std::optional<uint64_t> first;
  for (const Held& h : held_)
    if (h.down && (!first || h.release_at_us < *first)) first = h.release_at_us;
  return first;
}

bool HeldKeySynthesizer::DeliverDue(uint64_t now_us, std::vector<KeyStroke>& scratch) {
  if (auto d = Deadline(); !d || *d > now_us) return false;
  scratch.clear();
  Flush(now_us, scratch);
  for (const auto& s : scratch) DeliverKeyStroke(s);
  return !scratch.empty();
}

}  // namespace qbx::term
