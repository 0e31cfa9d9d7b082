/*
 * Turns terminal input bytes into tokens, one byte at a time, with a state machine. Feed hands
 * each byte to Byte, which switches on state_. It then keeps the byte in seq_, ends a token
 * through EndCsi, EndString or Emit, or drops what is pending and reads the byte afresh. Emit
 * stamps each token with the pending Alt prefix and the paste flag, then clears alt_, so one ESC
 * prefix marks one token. A UTF-8 character is decoded across calls in utf8_ and utf8_left_. Flush
 * settles what is pending once the owner decides no more bytes will come.
 */
#include "hosts/ansi/input_tokenizer.h"

#include <algorithm>

namespace qbx::term {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kDel = 0x7F;
// The bodies of the paste markers, CSI 200 ~ and CSI 201 ~.
constexpr int kPasteBeginParam = 200;
constexpr std::string_view kPasteEndBody = "201";

// Final bytes run from '@' to '~'. In the LinuxKey and SkipCsi states a final byte is swallowed
// with the broken sequence instead of being read again.
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// A byte that breaks off any sequence: a control code, DEL, or not ASCII.
bool Breaks(uint8_t b) { return b < 0x20 || b > 0x7E; }

}  // namespace

// Each ';' opens a new field and each ':' a new sub-field of the current one, and digits
// accumulate in the slot that `number` points at. Example: "1;2:3;;4" gives count 4 and fields
// {1}, {2,3}, {-1}, {4}. On any other character it returns false, leaving p with whatever was
// parsed before it.
bool ParseCsiParams(std::string_view s, CsiParams& p) {
  p = CsiParams{};
  if (s.empty()) return true;
  int skipped = -1;  // the number of a field or sub-field past those kept
  int* number = nullptr;
  // A new field (or a new sub-field of the last one) starts.
  auto next = [&](bool field) {
    if (field) ++p.count;
    const int f = p.count - 1;
    number = &skipped;
    // A field past kMaxFields is still counted, but its digits go to `skipped` and are lost.
    if (f >= CsiParams::kMaxFields) return;
    int& subs = p.sub_count[f];
    if (field) subs = 0;
    // Sub-fields past kMaxSub of a kept field are dropped the same way.
    if (subs == CsiParams::kMaxSub) return;
    number = &p.v[f][subs++];
  };
  // A non-empty body always has a first field, so ";" gives count 2 with both fields missing.
  next(true);
  *number = -1;
  for (char c : s) {
    if (c == ';' || c == ':') {
      next(c == ';');
      *number = -1;
    } else if (c >= '0' && c <= '9') {
      int& x = *number;
      if (x < 0) x = 0;
      // Digits past this bound are ignored, so a value never goes above 99,999,999 (9,999,999 × 10
      // + 9), well within int.
      if (x < 10'000'000) x = x * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

void InputTokenizer::Feed(std::string_view bytes, const TokenSink& sink) {
  for (char c : bytes) Byte(static_cast<uint8_t>(c), sink);
}

// Every token leaves through here. Clearing alt_ means the next token starts without the prefix.
void InputTokenizer::Emit(Token t, const TokenSink& sink) {
  t.alt = alt_;
  t.pasted = in_paste_;
  alt_ = false;
  sink(t);
}

// in_paste_ and after_cr_ are left alone, so dropping a broken sequence does not end a paste.
void InputTokenizer::Reset() {
  state_ = State::Ground;
  seq_.clear();
  alt_ = false;
}

// Example: ESC, or ESC plus one byte, is Escape, while ESC [ 1 is Sequence. A partial character
// that follows an Alt prefix counts as Escape, because alt_ adds one to PendingBytes. The skip
// states keep only two bytes, so they are tested by state rather than by size.
InputTokenizer::Waiting InputTokenizer::waiting() const {
  if (PendingBytes() == 0) return Waiting::Nothing;
  if (state_ == State::Utf8 && !alt_) return Waiting::Text;
  const bool skipping =
      state_ == State::SkipCsi || state_ == State::SkipString || state_ == State::SkipStringEsc;
  return PendingBytes() <= 2 && !skipping ? Waiting::Escape : Waiting::Sequence;
}

void InputTokenizer::Ground(uint8_t b, const TokenSink& sink) {
  // after_cr_ follows every byte that reaches Ground in a paste. CR LF gives one CR token, and CR
  // CR LF gives two.
  if (in_paste_) {
    const bool was_cr = after_cr_;
    after_cr_ = b == '\r';
    if (b == '\n' && was_cr) return;  // CR LF: one line end
  }
  if (b == kEsc) {
    // The ESC is kept so that PendingBytes counts it.
    seq_.assign(1, static_cast<char>(b));
    state_ = State::Esc;
    return;
  }
  if (b < 0x20 || b == kDel) return Emit({.kind = Token::Kind::Control, .ch = b}, sink);
  if (b < 0x80) return Emit({.kind = Token::Kind::Text, .ch = b}, sink);
  if (cp437_text_) return Emit({.kind = Token::Kind::Text, .cp437 = true, .ch = b}, sink);
  // The first byte of a character: its length, and where the second byte
  // must lie (no overlong forms, surrogates or code points past U+10FFFF).
  utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
  // Example: 0xE0 needs two more bytes and a second byte in 0xA0-0xBF, so E0 80 80 is refused at
  // its second byte.
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_left_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_left_ = 2;
    if (b == 0xE0) utf8_lo_ = 0xA0;
    if (b == 0xED) utf8_hi_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_left_ = 3;
    if (b == 0xF0) utf8_lo_ = 0x90;
    if (b == 0xF4) utf8_hi_ = 0x8F;
  } else {
    return Emit({.kind = Token::Kind::Text, .ch = 0}, sink);  // a stray or impossible byte
  }
  // Keeps the lead byte's payload bits: 0xFF >> 3 = 0x1F for a two-byte character, 0x0F for three
  // bytes, 0x07 for four.
  utf8_ = b & (0xFF >> (utf8_left_ + 2));
  seq_.assign(1, static_cast<char>(b));
  state_ = State::Utf8;
}

void InputTokenizer::Keep(uint8_t b, State next) {
  seq_.push_back(static_cast<char>(b));
  state_ = next;
}

void InputTokenizer::Overflow(State skip, uint8_t b, const TokenSink& sink) {
  seq_.resize(2);  // the introducer, for PendingBytes()
  // The overflow token comes out without Alt, and the byte that overflowed is read again in the
  // skip state.
  alt_ = false;
  state_ = skip;
  Byte(b, sink);
}

void InputTokenizer::Byte(uint8_t b, const TokenSink& sink) {
  switch (state_) {
    case State::Ground:
      return Ground(b, sink);

    case State::Esc:
      // The CSI and SS3 introducers are checked before the paste test, so pasted arrow keys and
      // the paste end marker still parse.
      if (b == '[') {
        Keep(b, State::CsiEntry);
        return;
      }
      if (b == 'O') {
        Keep(b, State::Ss3);
        return;
      }
      if (in_paste_) {  // a pasted ESC: a token of its own, the byte read afresh
        Reset();
        Emit({.kind = Token::Kind::Esc}, sink);
        return Byte(b, sink);
      }
      // string_kind_ becomes the kind of the token that EndString and the skip states emit.
      switch (b) {
        case ']': string_kind_ = Token::Kind::Osc; break;
        case 'P': string_kind_ = Token::Kind::Dcs; break;
        case '_': string_kind_ = Token::Kind::Apc; break;
        case '^': string_kind_ = Token::Kind::Pm; break;
        case 'X': string_kind_ = Token::Kind::Sos; break;
        case kEsc:
          Keep(b, State::EscEsc);
          return;
        default:
          // Alt + the key of this byte.
          seq_.clear();
          state_ = State::Ground;
          alt_ = true;
          return Ground(b, sink);
      }
      Keep(b, State::String);
      return;

    case State::EscEsc:
      // ESC ESC [ turns into ESC [ with alt_ set, so the CSI token carries Alt.
      if (b == '[' || b == 'O') {
        alt_ = true;
        seq_.assign(1, static_cast<char>(kEsc));
        state_ = State::Esc;
        return Byte(b, sink);
      }
      // The first ESC was the Esc key; the second starts afresh.
      seq_.assign(1, static_cast<char>(kEsc));
      state_ = State::Esc;
      Emit({.kind = Token::Kind::Esc}, sink);
      return Byte(b, sink);

    case State::CsiEntry:
      // Any other byte starts an ordinary CSI body and is handed to the Csi state.
      if (b == '[') {
        Keep(b, State::LinuxKey);
        return;
      }
      state_ = State::Csi;
      return Byte(b, sink);

    case State::LinuxKey:
      if (b >= 'A' && b <= 'E') {
        seq_.clear();
        state_ = State::Ground;
        return Emit({.kind = Token::Kind::LinuxFunction, .ch = b}, sink);
      }
      // A byte other than A-E ends the sequence; a final byte is swallowed, and any other byte is
      // read again.
      Reset();
      if (!IsFinal(b)) Byte(b, sink);
      return;

    case State::Csi:
      // seq_ includes ESC [, so a kept body is at most kMaxSequenceBytes - 2 bytes.
      if (seq_.size() >= kMaxSequenceBytes) return Overflow(State::SkipCsi, b, sink);
      if (IsFinal(b)) return EndCsi(static_cast<char>(b), sink);
      // ESC [ 2 $ ends with final '$' and body "2". ESC [ $ and ESC [ ? 2 $ do not, because the
      // body must be non-empty and all digits.
      if (b == '$' && seq_.size() > 2 &&
          std::all_of(seq_.begin() + 2, seq_.end(), [](char d) { return d >= '0' && d <= '9'; }))
        return EndCsi('$', sink);  // rxvt's Shift form
      if (Breaks(b)) {
        Reset();
        return Byte(b, sink);
      }
      seq_.push_back(static_cast<char>(b));
      return;

    case State::Ss3:
      // The size limit is checked before the final byte too, so an SS3 that reaches kMaxSs3Bytes
      // is dropped and its last byte is read again as ordinary input.
      if (seq_.size() < kMaxSs3Bytes && ((b >= '0' && b <= '9') || b == ';' || b == ':')) {
        seq_.push_back(static_cast<char>(b));
        return;
      }
      if (seq_.size() < kMaxSs3Bytes && IsFinal(b)) {
        Token t{.kind = Token::Kind::Ss3, .final = static_cast<char>(b)};
        // The body is copied out because seq_ is cleared before Emit and t.body only views it. The
        // copy outlives Emit, which is as long as the view must stay valid.
        const std::string body = seq_.substr(2);
        t.body = body;
        seq_.clear();
        state_ = State::Ground;
        return Emit(t, sink);
      }
      Reset();
      return Byte(b, sink);

    case State::String:
      if (seq_.size() >= kMaxSequenceBytes) return Overflow(State::SkipString, b, sink);
      // BEL ends a string of any kind, not only OSC.
      if (b == kBel) return EndString(sink);
      if (b == kEsc) {
        Keep(b, State::StringEsc);
        return;
      }
      // Other control codes abandon the string and are read afresh.
      if (b < 0x20 || b == kDel) {
        Reset();
        return Byte(b, sink);
      }
      seq_.push_back(static_cast<char>(b));
      return;

    case State::StringEsc:
      if (b == '\\') {
        // Removes the kept ESC so that the body stops before ST.
        seq_.pop_back();
        return EndString(sink);
      }
      // Broken off by a new sequence: the ESC starts it.
      Reset();
      Byte(kEsc, sink);
      return Byte(b, sink);

    case State::Utf8: {
      // seq_.size() == 1 means this is the second byte, the only one limited by the lead byte's
      // narrowed range; later bytes may be any of 0x80-0xBF.
      const uint8_t lo = seq_.size() == 1 ? utf8_lo_ : 0x80, hi = seq_.size() == 1 ? utf8_hi_ : 0xBF;
      if (b < lo || b > hi) {  // broken: what came is dropped, this byte read afresh
        seq_.clear();
        state_ = State::Ground;
        Emit({.kind = Token::Kind::Text, .ch = 0}, sink);
        return Byte(b, sink);
      }
      // Example: for C3 A9, utf8_ starts as 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      seq_.push_back(static_cast<char>(b));
      if (--utf8_left_ > 0) return;
      seq_.clear();
      state_ = State::Ground;
      return Emit({.kind = Token::Kind::Text, .ch = utf8_}, sink);
    }

    case State::SkipCsi:
      if (b >= 0x20 && b <= 0x3F) return;  // parameters and intermediates
      // Any other byte ends the skip with one overflow Csi token. A final byte belongs to the
      // sequence and is dropped; anything else is read again.
      seq_.clear();
      state_ = State::Ground;
      Emit({.kind = Token::Kind::Csi, .overflow = true}, sink);
      if (!IsFinal(b)) Byte(b, sink);
      return;

    case State::SkipString:
      if (b == kEsc) {
        Keep(b, State::SkipStringEsc);
        return;
      }
      // A control code or DEL ends the skipped string with an overflow token.
      if (b < 0x20 || b == kDel) {
        seq_.clear();
        state_ = State::Ground;
        Emit({.kind = string_kind_, .overflow = true}, sink);
        if (b != kBel) Byte(b, sink);  // BEL ends a string; other codes are keys
      }
      return;

    case State::SkipStringEsc:
      seq_.clear();
      state_ = State::Ground;
      Emit({.kind = string_kind_, .overflow = true}, sink);
      if (b != '\\') {  // not ST: a new sequence
        Byte(kEsc, sink);
        Byte(b, sink);
      }
      return;
  }
}

// The end marker is only recognized inside a paste, and only as the exact body "201". The begin
// marker is any body whose first field is 200. A begin marker inside a paste passes through as an
// ordinary Csi token.
void InputTokenizer::EndCsi(char final, const TokenSink& sink) {
  const std::string body = seq_.substr(2);
  seq_.clear();
  state_ = State::Ground;
  Token t{.kind = Token::Kind::Csi, .final = final};
  t.body = body;
  if (final == '~') {
    CsiParams p;
    if (in_paste_ && body == kPasteEndBody) {
      // Cleared before Emit so that PasteEnd is not marked pasted.
      in_paste_ = false;
      return Emit({.kind = Token::Kind::PasteEnd}, sink);
    }
    if (!in_paste_ && ParseCsiParams(body, p) && p.Get(0, 0) == kPasteBeginParam) {
      // With alt_ cleared, PasteBegin carries no Alt, and it is emitted before in_paste_ is set so
      // it is not marked pasted.
      alt_ = false;
      Emit({.kind = Token::Kind::PasteBegin}, sink);
      in_paste_ = true;
      after_cr_ = false;
      return;
    }
  }
  Emit(t, sink);
}

void InputTokenizer::EndString(const TokenSink& sink) {
  const std::string body = seq_.substr(2);
  seq_.clear();
  state_ = State::Ground;
  Token t{.kind = string_kind_};
  t.body = body;
  Emit(t, sink);
}

// Only a pending ESC or a partial character yields tokens. ESC ESC gives two Esc tokens, the
// second marked alone; a partial character gives Text 0 with any Alt prefix. Unfinished CSI, SS3
// and strings vanish.
void InputTokenizer::Flush(const TokenSink& sink) {
  const State state = state_;
  const bool alt = alt_;
  seq_.clear();
  state_ = State::Ground;
  switch (state) {
    case State::Esc:
      Emit({.kind = Token::Kind::Esc, .alone = true}, sink);
      break;
    case State::EscEsc:
      Emit({.kind = Token::Kind::Esc}, sink);
      Emit({.kind = Token::Kind::Esc, .alone = true}, sink);
      break;
    case State::Utf8:
      alt_ = alt;
      Emit({.kind = Token::Kind::Text, .ch = 0}, sink);
      break;
    default:  // an unfinished sequence: dropped
      break;
  }
  alt_ = false;
}

}  // namespace qbx::term
