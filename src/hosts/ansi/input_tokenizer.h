// Terminal input, first step: bytes in, tokens out -- text, control codes,
// and the escape sequences (CSI, SS3, OSC, DCS, APC, PM, SOS) -- with no
// idea yet of keys. The key mapper (input_decoder.cpp) makes keys and
// replies of the tokens.
//
// Resumable: bytes go in as they arrive, a byte at a time if need be, and
// any split of the input gives the same tokens. Only what a token needs is
// kept (a sequence's body, at most kMaxSequenceBytes); a longer sequence is
// skipped to its end without being kept and comes out as one token marked
// `overflow`. Time is not read here: the owner calls Flush() when a pause
// has settled what is pending (a lone ESC, an unfinished sequence).
//
// The lexical rules of terminal input, each decided here once:
//   ESC x             Alt+x ("meta sends escape"): the token of x, `alt` set
//   ESC ESC [ / ESC ESC O   Alt + a CSI or SS3 sequence; ESC ESC before
//                     anything else is a lone ESC, then the next
//   ESC [ [ A-E       the Linux console's F1-F5
//   ESC [ ... n $     rxvt's Shift form of a numbered key ($ as the final)
//   broken sequences  a byte that cannot belong to the sequence under way
//                     (a control code, a new ESC) drops what came so far and
//                     is read afresh
//   ESC [ 200 ~ ... ESC [ 201 ~   a bracketed paste: inside, every token is
//                     `pasted`; an ESC that starts no CSI or SS3 is a token
//                     of its own (the mapper drops it), and LF right after CR
//                     is no token (CR LF is one line end)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qbx::term {

struct Token {
  enum class Kind : uint8_t {
    Text,           // `ch`: a character; 0 for bytes that are no UTF-8
    Control,        // `ch`: a C0 control code or DEL
    Esc,            // an ESC that starts nothing; `alone` if nothing followed in time
    Csi,            // ESC [ `body` `final`; body holds any private marker and intermediates
    Ss3,            // ESC O `body` `final`
    LinuxFunction,  // ESC [ [ `ch`: the Linux console's F1-F5 (A-E)
    Osc,            // ESC ] `body` (BEL or ST)
    Dcs,            // ESC P `body` ST
    Apc,            // ESC _ `body` ST
    Pm,             // ESC ^ `body` ST
    Sos,            // ESC X `body` ST
    PasteBegin,     // ESC [ 200 ~
    PasteEnd,       // ESC [ 201 ~ inside a paste
  };
  Kind kind = Kind::Text;
  bool alt = false;       // after an ESC prefix
  bool pasted = false;    // inside a bracketed paste
  bool alone = false;     // Esc: settled by Flush, no byte followed
  bool overflow = false;  // longer than kMaxSequenceBytes: skipped, `body` empty
  bool cp437 = false;     // Text: `ch` is a code page 437 byte (eight-bit input), not Unicode
  char32_t ch = 0;
  char final = 0;
  std::string_view body{};  // valid while the token is being handled
};

using TokenSink = std::function<void(const Token&)>;

// The parameters of a CSI or SS3 body: fields split by ';', sub-fields by
// ':'. A missing number is -1. Any number of fields may come (a terminal's
// device attributes list one per feature: xterm's has twelve); the first
// kMaxFields are kept, with their first kMaxSub sub-fields, and `count`
// tells how many fields there were.
struct CsiParams {
  static constexpr int kMaxFields = 8;
  static constexpr int kMaxSub = 8;
  int count = 0;                   // fields in the body, kept or not
  int sub_count[kMaxFields] = {};  // sub-fields kept of each kept field
  int v[kMaxFields][kMaxSub] = {};

  int Get(int field, int sub = 0, int fallback = -1) const {
    if (field >= count || field >= kMaxFields || sub >= sub_count[field]) return fallback;
    return v[field][sub] < 0 ? fallback : v[field][sub];
  }
  bool Empty() const { return count == 0 || (count == 1 && sub_count[0] == 1 && v[0][0] < 0); }
};

// Parses "1;2:3;;4". False when anything else is in there (a private
// marker, intermediates).
bool ParseCsiParams(std::string_view s, CsiParams& p);

class InputTokenizer {
 public:
  // The longest sequence kept while waiting for its end.
  static constexpr size_t kMaxSequenceBytes = 256;
  // The longest SS3 sequence: ESC O, a modifier, a final byte.
  static constexpr size_t kMaxSs3Bytes = 16;

  // What is pending waits for more bytes, and how long that may be.
  enum class Waiting : uint8_t {
    Nothing,
    Escape,    // an ESC, or ESC and one byte: the user's Esc key, settled quickly
    Sequence,  // a sequence under way: the terminal sent it, the rest may be slow
    Text,      // the first bytes of a character: only its rest can follow
  };

  // Tokenizes `bytes`, handing each token to `sink` as it ends.
  void Feed(std::string_view bytes, const TokenSink& sink);
  // Settles what is pending as if no more bytes will come: a lone ESC is
  // an Esc token, anything unfinished is dropped.
  void Flush(const TokenSink& sink);

  Waiting waiting() const;
  // Bytes of the unfinished token (at most kMaxSequenceBytes + 1).
  size_t PendingBytes() const { return seq_.size() + (alt_ ? 1 : 0); }

  bool in_paste() const { return in_paste_; }
  // The paste is over though its end marker never came.
  void EndPaste() { in_paste_ = false; }

  // Text comes in code page 437, a byte a character (a BBS caller's
  // client), rather than UTF-8.
  void SetCp437Text(bool on) { cp437_text_ = on; }

 private:
  enum class State : uint8_t {
    Ground,
    Esc,            // after ESC
    EscEsc,         // after ESC ESC: an Alt sequence may follow
    CsiEntry,       // after ESC [
    Csi,
    LinuxKey,       // after ESC [ [
    Ss3,
    String,         // OSC, DCS, APC, PM, SOS
    StringEsc,      // an ESC in a string: ST, or a new sequence
    Utf8,           // inside a character
    SkipCsi,        // past the limit: skipped to the end
    SkipString,
    SkipStringEsc,
  };

  void Byte(uint8_t b, const TokenSink& sink);
  // Keeps `b` as part of the token under way, which goes on in `next`.
  void Keep(uint8_t b, State next);
  // The token under way is too long to keep: its rest is skipped in `skip`,
  // starting with `b`.
  void Overflow(State skip, uint8_t b, const TokenSink& sink);
  void Ground(uint8_t b, const TokenSink& sink);
  void Emit(Token t, const TokenSink& sink);
  // The sequence in seq_ ended with `final`.
  void EndCsi(char final, const TokenSink& sink);
  void EndString(const TokenSink& sink);
  // Drops what is pending; the state is Ground again.
  void Reset();

  State state_ = State::Ground;
  std::string seq_;  // the unfinished token's bytes (from its own ESC)
  bool alt_ = false;
  bool in_paste_ = false;
  bool after_cr_ = false;  // in a paste: the last unit was CR
  bool cp437_text_ = false;
  Token::Kind string_kind_ = Token::Kind::Osc;
  // A character under way: its code so far, bytes still to come, and the
  // range its second byte must lie in (no overlong forms or surrogates).
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  uint8_t utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
};

}  // namespace qbx::term
