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

#include "hosts/ansi/input_tokenizer.h"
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

// The key mapper: the key strokes and replies one token means, appended to
// `out`. True when the token shows that a paste's end marker went missing
// (a key that is not text inside a paste): the paste is over. With
// `ansi_bbs_keys`, the keys of ANSI-BBS clients too (CSI K End, CSI @ Ins,
// CSI V PgUp, CSI U PgDn).
bool MapToken(const Token& token, std::vector<InputEvent>& out, bool ansi_bbs_keys = false);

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
  static constexpr size_t kMaxSequenceBytes = InputTokenizer::kMaxSequenceBytes;

  // Decodes `bytes` that arrived at `now_us`, appending events to `out`.
  void Feed(std::string_view bytes, uint64_t now_us, std::vector<InputEvent>& out);
  // Settles what is pending once Deadline() has passed with no more bytes:
  // a lone ESC becomes the Esc key; an unfinished sequence is dropped; a
  // paste that paused for kPasteTimeoutUs is over.
  void Flush(uint64_t now_us, std::vector<InputEvent>& out);
  // When Flush() must be called if no bytes arrive, if anything is pending
  // or a paste is open.
  std::optional<uint64_t> Deadline() const;
  // Flush() into a cleared `out` if Deadline() has come by `now_us`;
  // whether it had.
  bool FlushDue(uint64_t now_us, std::vector<InputEvent>& out);
  // Bytes held back as the beginning of an unfinished sequence or character
  // (at most kMaxSequenceBytes + 1).
  size_t PendingBytes() const { return tokenizer_.PendingBytes(); }
  // Inside a bracketed paste whose end marker has not come yet.
  bool InPaste() const { return tokenizer_.in_paste(); }
  // Reads the keys of ANSI-BBS clients as well (MapToken), and their text
  // as code page 437, a byte a character: for a BBS caller, never for a
  // terminal.
  void AcceptAnsiBbs() {
    ansi_bbs_keys_ = true;
    tokenizer_.SetCp437Text(true);
  }

 private:
  InputTokenizer tokenizer_;
  bool ansi_bbs_keys_ = false;
  uint64_t last_byte_us_ = 0;  // when the last byte arrived
};

}  // namespace qbx::term
