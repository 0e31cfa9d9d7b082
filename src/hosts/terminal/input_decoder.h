// Terminal input: bytes from the terminal in, key strokes for the emulated
// PC (and the terminal's replies to our queries) out.
//
// Pure functions of their input: time is passed in, nothing is read or
// written here, so every decision (a lone Esc, a held key's release) is
// testable without sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc.h"

namespace qbx::term {

struct InputEvent {
  enum class Type : uint8_t {
    Key,               // `key` is a key event for the emulated PC
    FocusIn,           // CSI I
    FocusOut,          // CSI O
    KittyFlags,        // reply CSI ? flags u; `value` = flags
    DeviceAttributes,  // reply to DA1 (CSI ? ... c)
    PaletteColor,      // reply OSC 4 ; index ; rgb:R/G/B; `value` = index, `rgb` 16-bit
    CursorPosition,    // reply CSI row ; column R; `value` = row, `value2` = column
  };
  Type type = Type::Key;
  KeyStroke key{};
  int value = 0;
  int value2 = 0;
  uint16_t rgb[3] = {0, 0, 0};
};

// Decodes legacy xterm sequences (CSI and SS3 forms), the kitty keyboard
// protocol (CSI ... u and the event types press/repeat/release), UTF-8 text
// (mapped to code page 437; characters without a code page 437 byte are
// dropped) and the terminal's replies. Ctrl-C arrives as a key with
// ctrl_break set. Unknown or malformed sequences are swallowed whole.
// Alt+key (ESC prefix or the kitty Alt bit) gives the BIOS Alt code (0 and a
// code) or nothing; a bracketed paste is typed as keys. input_decoder.cpp
// lists how each ambiguous form is read.
class InputDecoder {
 public:
  // How long a bare ESC waits for the rest of a sequence before it counts
  // as the Esc key.
  static constexpr uint64_t kEscTimeoutUs = 25'000;
  // How long a sequence already under way (ESC and two or more bytes) waits
  // for its end before it is dropped: the terminal sent it, and the rest may
  // come in a later read on a slow link.
  static constexpr uint64_t kSequenceTimeoutUs = 100'000;
  // How long the first bytes of a UTF-8 character wait for the rest. Only a
  // character can follow, so waiting long costs nothing, and a character
  // split across two reads of a slow link still arrives.
  static constexpr uint64_t kTextTimeoutUs = 1'000'000;
  // How long a bracketed paste may pause before it counts as over: its end
  // marker went missing, and what comes next is typed as keys again.
  static constexpr uint64_t kPasteTimeoutUs = 1'000'000;
  // The longest sequence kept while waiting for its end. The rest of a
  // longer one (a CSI with a long parameter list, a long OSC or DCS string)
  // is skipped up to its end without being kept: none of it is typed.
  static constexpr size_t kMaxSequenceBytes = 256;

  // Decodes `bytes` that arrived at `now_us`, appending events to `out`.
  void Feed(std::string_view bytes, uint64_t now_us, std::vector<InputEvent>& out);
  // Settles what is pending once Deadline() has passed with no more bytes:
  // a lone ESC becomes the Esc key; an unfinished sequence is dropped; a
  // paste that paused for kPasteTimeoutUs is over.
  void Flush(uint64_t now_us, std::vector<InputEvent>& out);
  // When Flush() must be called if no bytes arrive, if anything is pending
  // or a paste is open.
  std::optional<uint64_t> Deadline() const;
  // Bytes held back as the beginning of an unfinished sequence or character
  // (at most kMaxSequenceBytes + 1).
  size_t PendingBytes() const { return pending_.size(); }
  // Inside a bracketed paste whose end marker has not come yet.
  bool InPaste() const { return in_paste_; }

 private:
  // A sequence past kMaxSequenceBytes whose rest is being skipped; while
  // one is, pending_ starts with its two opening bytes.
  enum class Skip : uint8_t { None, Csi, String };

  void Run(std::string_view bytes, bool final, std::vector<InputEvent>& out);
  size_t SkipRest(std::string_view bytes, bool final);

  std::string pending_;
  uint64_t pending_since_ = 0;  // when the last byte arrived
  bool in_paste_ = false;       // between CSI 200~ and CSI 201~
  bool paste_after_cr_ = false;  // a CR LF in a paste is one Enter
  Skip skipping_ = Skip::None;
};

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
    // e.g. in one packet) are that many taps: each holds the key one more
    // frame. 0: off, they count as autorepeat.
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

using qbx::Cp437ToUnicode;
using qbx::UnicodeToCp437;

}  // namespace qbx::term
