// Random terminal input through the decoder and the held-key fallback, as
// a terminal's (UTF-8) or as a BBS caller's (code page 437, its own keys).
//
// The input is split into reads of random length at random times. Checked:
// - nothing crashes, and what is held back never exceeds the sequence limit;
// - every event is well formed, and no read makes more events than bytes;
// - where no time passes, the splits change nothing: the events equal those
//   of the whole input decoded in one read;
// - the held-key fallback only releases keys that are down, and lets go of
//   every key in time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hosts/ansi/held_keys.h"
#include "hosts/ansi/input_decoder.h"
#include "fuzz_check.h"

using qbx::KeyStroke;
using qbx::term::HeldKeySynthesizer;
using qbx::term::InputDecoder;
using qbx::term::InputEvent;

namespace {

void CheckEvent(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Key: {
      const KeyStroke& k = e.key;
      CHECK(k.action == KeyStroke::Action::Press || k.action == KeyStroke::Action::Repeat ||
            k.action == KeyStroke::Action::Release);
      CHECK(k.scan < 0x80);
      // A BIOS word: a character, or 0 and an extended code. Only Ctrl-Break
      // has none.
      CHECK(k.ascii != 0 || k.bios_scan != 0 || k.ctrl_break);
      if (k.ctrl_break) CHECK(k.action != KeyStroke::Action::Release);
      break;
    }
    case InputEvent::Type::FocusIn:
    case InputEvent::Type::FocusOut:
      break;
    case InputEvent::Type::KittyFlags:
    case InputEvent::Type::DeviceAttributes:
      CHECK(e.value >= 0);
      break;
    case InputEvent::Type::CursorPosition:
      CHECK(e.value >= 0 && e.value2 >= 0);
      break;
    case InputEvent::Type::PaletteColor:
      CHECK(e.value >= 0 && e.value <= 255);
      break;
    default:
      CHECK(false);
  }
}

bool Same(const InputEvent& a, const InputEvent& b) {
  return a.type == b.type && a.key.action == b.key.action && a.key.ascii == b.key.ascii &&
         a.key.bios_scan == b.key.bios_scan && a.key.scan == b.key.scan && a.key.e0 == b.key.e0 &&
         a.key.ctrl_break == b.key.ctrl_break && a.value == b.value && a.value2 == b.value2 &&
         a.rgb[0] == b.rgb[0] && a.rgb[1] == b.rgb[1] && a.rgb[2] == b.rgb[2];
}

void CheckDecoder(const InputDecoder& d, uint64_t now) {
  CHECK(d.PendingBytes() <= InputDecoder::kMaxSequenceBytes + 1);
  CHECK(d.Deadline().has_value() == (d.PendingBytes() > 0 || d.InPaste()));
  if (auto deadline = d.Deadline()) CHECK(*deadline > now);
}

// Keeps the held-key fallback honest: which keys it holds down.
struct HeldModel {
  HeldKeySynthesizer synth;
  std::map<int, int> down;  // (scan, e0) -> 1 while down

  void Take(const std::vector<KeyStroke>& keys) {
    for (const KeyStroke& k : keys) {
      const int id = k.scan | (k.e0 ? 0x100 : 0);
      CHECK(k.action != KeyStroke::Action::Repeat);
      if (k.action == KeyStroke::Action::Release) {
        CHECK(down[id] == 1);
        down[id] = 0;
      } else {
        down[id] = 1;
      }
    }
  }
  void Settle(uint64_t until) {
    while (auto d = synth.Deadline()) {
      if (*d > until) break;
      std::vector<KeyStroke> out;
      synth.Flush(*d, out);
      CHECK(!out.empty());
      Take(out);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const bool ansi_bbs = fdp.ConsumeBool();
  auto make = [ansi_bbs] {
    InputDecoder decoder;
    if (ansi_bbs) decoder.AcceptAnsiBbs();
    return decoder;
  };
  // The plan of reads comes first, the bytes after it.
  struct Read {
    size_t length;
    uint64_t step_us;
  };
  std::vector<Read> plan(fdp.ConsumeIntegralInRange<size_t>(1, 32));
  for (Read& r : plan) {
    r.length = fdp.ConsumeIntegralInRange<size_t>(0, 64);
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: r.step_us = 0; break;
      case 1: r.step_us = fdp.ConsumeIntegralInRange<uint64_t>(0, 2 * InputDecoder::kEscTimeoutUs); break;
      case 2: r.step_us = fdp.ConsumeIntegralInRange<uint64_t>(0, 2 * InputDecoder::kSequenceTimeoutUs); break;
      default: r.step_us = fdp.ConsumeIntegralInRange<uint64_t>(0, 2'000'000); break;
    }
  }
  const std::string bytes = fdp.ConsumeRemainingBytesAsString();

  // The whole input in one read.
  std::vector<InputEvent> whole;
  {
    InputDecoder d = make();
    d.Feed(bytes, 0, whole);
    CheckDecoder(d, 0);
    d.Flush(0, whole);
    CHECK(d.PendingBytes() == 0);
    CHECK(whole.size() <= bytes.size());
    for (const InputEvent& e : whole) CheckEvent(e);
  }

  // The same bytes in the planned pieces, at one instant: the same events.
  {
    InputDecoder d = make();
    std::vector<InputEvent> split;
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
      const size_t n = i < plan.size() ? std::min(plan[i].length, bytes.size() - at) : bytes.size() - at;
      d.Feed(std::string_view(bytes).substr(at, n), 0, split);
      CheckDecoder(d, 0);
      at += n;
    }
    d.Flush(0, split);
    CHECK(split.size() == whole.size());
    for (size_t i = 0; i < split.size(); ++i) CHECK(Same(split[i], whole[i]));
  }

  // The pieces spread out in time, as a host would see them, with the keys
  // going on through the held-key fallback.
  {
    InputDecoder d = make();
    HeldModel held;
    uint64_t now = 1'000;
    size_t at = 0;
    size_t events = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
      const Read r = i < plan.size() ? plan[i] : Read{bytes.size() - at, 0};
      const uint64_t next = now + r.step_us;
      // The host settles what falls due before the next read.
      std::vector<InputEvent> out;
      if (auto deadline = d.Deadline(); deadline && *deadline <= next) {
        d.Flush(*deadline, out);
        CHECK(d.PendingBytes() == 0);
      }
      held.Settle(next);
      now = next;
      const size_t n = std::min(r.length, bytes.size() - at);
      d.Feed(std::string_view(bytes).substr(at, n), now, out);
      CheckDecoder(d, now);
      at += n;
      events += out.size();
      CHECK(events <= at);
      for (const InputEvent& e : out) {
        CheckEvent(e);
        if (e.type == InputEvent::Type::FocusOut) {
          std::vector<KeyStroke> released;
          held.synth.ReleaseAll(released);
          held.Take(released);
        } else if (e.type == InputEvent::Type::Key) {
          std::vector<KeyStroke> keys;
          held.synth.OnKey(e.key, now, keys);
          CHECK(keys.size() <= 1);
          held.Take(keys);
        }
      }
    }
    std::vector<InputEvent> out;
    d.Flush(now + InputDecoder::kSequenceTimeoutUs, out);
    for (const InputEvent& e : out) CheckEvent(e);
    // Nothing stays held once the keys stop.
    held.Settle(now + 10'000'000);
    CHECK(!held.synth.Deadline());
    for (const auto& [id, is_down] : held.down) CHECK(is_down == 0);
  }
  return 0;
}
