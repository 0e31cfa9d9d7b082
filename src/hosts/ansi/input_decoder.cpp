// The key mapper: terminal input tokens (input_tokenizer.h) -> PC key
// strokes and the terminal's replies; and InputDecoder, which runs the
// tokenizer and the mapper on the clock.
//
// What a terminal sends, briefly:
//   text            UTF-8 (a BBS caller's client: code page 437, a byte a
//                   character); control codes 01h-1Ah for Ctrl+letter, 7Fh or 08h
//                   for Backspace, 0Dh for Enter, 1Bh for Esc
//   ESC x           Alt+x (the "meta sends escape" convention)
//   CSI ... final   ESC [ params final: cursor keys (A B C D H F), F1-F4
//                   (P Q R S), numbered keys (n ~), the kitty keyboard
//                   protocol (code ; mods:event ; text u), focus (I O), and
//                   the replies to our queries (? flags u, ? ... c, row;col R)
//   SS3 x           ESC O x: cursor keys and F1-F4 in application mode, and
//                   the keypad in application keypad mode
//   OSC ... ST      ESC ] ... (BEL or ESC \): the palette reply OSC 4
//   DCS/APC/PM/SOS  ESC P/_/^/X ... ST: swallowed
// How the bytes split into those is the tokenizer's; here each token
// becomes the BIOS word a PC keyboard would give for it (the character, or
// 0 and the extended code), the key's set 1 make code, and the E0h flag of
// the grey cursor block, all from the keyboard model (platform/pc_keyboard.h).
//
// Choices where the bytes are ambiguous:
// - Alt: the BIOS gives Alt+letter as 0 and the letter's scan code, Alt+digit
//   as 0 and 78h-83h, Alt+cursor key as 0 and its own code (Alt+Up 98h). That
//   is what an ESC-prefixed key or a kitty key with the Alt bit becomes; an
//   Alt combination the BIOS has no code for (Alt with a non-ASCII letter,
//   Ctrl+Alt) is dropped. The program binds none of them, so they do nothing,
//   as they did under DOS.
// - ESC ESC: two Esc keys, unless a sequence follows (ESC ESC [ A = Alt+Up).
// - CSI R: kitty before 0.27 sent it for F3, and it is also the shape of a
//   cursor position report. Without parameters it can only be F3; with an
//   event type (1;1:3R) it is a key; with row;column it is the report (so an
//   old kitty's Shift+F3, CSI 1;2R, reads as a report: F3 is bound to nothing
//   with modifiers).
// - Text characters whose code page 437 byte is a control code (the arrows,
//   smileys and the like at 01h-1Fh) are dropped: the program would read
//   them as Tab, Enter, Esc or Backspace. The house (7Fh) is typed as 7Fh,
//   which is what Ctrl+Backspace gives on a PC and a letter to the forms.
// - 0Ah on its own is Ctrl+J (character 0Ah), as on a PC: in raw mode Enter
//   sends 0Dh, so a lone line feed is not the Enter key.
// - A bracketed paste is typed: its text becomes keys, CR LF, CR or LF an Enter,
//   Tab a Tab; other control codes in it (an Esc, a Ctrl-C) are dropped so a
//   pasted text can never leave a form or end the program. A paste whose
//   end marker went missing ends at the first key that is not text (a lone
//   Esc, kitty's Esc, a cursor or function key, a release) or after a pause
//   of a second.
// - Modifier and lock keys on their own (kitty flag 8 reports them) are
//   dropped: a PC gives no BIOS word for them and the program tests none.
// - ANSI-BBS clients (SyncTERM and its kin) send ESC [ K for End, ESC [ @
//   for Ins, ESC [ V for PgUp and ESC [ U for PgDn; no terminal sends
//   these as keys, so they are read only where asked for (the door).
#include <algorithm>
#include <array>

#include "hosts/ansi/input_decoder.h"
#include "hosts/ansi/input_tokenizer.h"
#include "platform/cp437.h"
#include "platform/pc_keyboard.h"

namespace qbx::term {
namespace {

using Action = KeyStroke::Action;

// The kitty keyboard protocol's key codes for keys without a character
// (Unicode's private use area): Pause, and the keypad from KP_0 to KP_BEGIN.
enum : int {
  kKittyPause = 57362,
  kKittyKp0 = 57399,  // KP_0 .. KP_9 follow in order
  kKittyKp9 = 57408,
  kKittyKpDecimal = 57409,
  kKittyKpDivide = 57410,
  kKittyKpMultiply = 57411,
  kKittyKpSubtract = 57412,
  kKittyKpAdd = 57413,
  kKittyKpEnter = 57414,
  kKittyKpEqual = 57415,
  kKittyKpSeparator = 57416,
  kKittyKpLeft = 57417,  // KP_LEFT .. KP_BEGIN: the keypad's cursor forms
  kKittyKpBegin = 57427,
};
constexpr int kPrivateUseFirst = 0xE000, kPrivateUseLast = 0xF8FF;

// Kitty modifier bits (the parameter minus one).
enum : unsigned {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
  kSuper = 8,
  kHyper = 16,
  kMeta = 32,
  kCapsLock = 64,
  kNumLock = 128,
};

// Numbered keys, CSI n ~ (vt220 and rxvt numbering, F3 as 13 from kitty).
PcKey TildeKey(int n) {
  constexpr PcKey kF1ToF12[] = {PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4,  PcKey::F5,  PcKey::F6,
                                PcKey::F7, PcKey::F8, PcKey::F9, PcKey::F10, PcKey::F11, PcKey::F12};
  switch (n) {
    case 1: case 7: return PcKey::Home;
    case 2: return PcKey::Insert;
    case 3: return PcKey::Delete;
    case 4: case 8: return PcKey::End;
    case 5: return PcKey::PgUp;
    case 6: return PcKey::PgDn;
    case 11: case 12: case 13: case 14: case 15: return kF1ToF12[n - 11];
    case 17: case 18: case 19: case 20: case 21: return kF1ToF12[n - 12];
    case 23: case 24: return kF1ToF12[n - 13];
    default: return PcKey::None;
  }
}

// CSI/SS3 with a letter: cursor keys, Home/End, F1-F4, keypad 5.
PcKey LetterKey(char final) {
  switch (final) {
    case 'A': return PcKey::Up;
    case 'B': return PcKey::Down;
    case 'C': return PcKey::Right;
    case 'D': return PcKey::Left;
    case 'H': return PcKey::Home;
    case 'F': return PcKey::End;
    case 'E': return PcKey::Kp5;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return PcKey::None;
  }
}

// Shift on a key code (kitty names the unshifted key): the US layout, and
// the case of the Latin-1 letters.
char32_t Shifted(char32_t c) {
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c < 0x80) {
    const UsKey us = UsKeyFor(static_cast<uint8_t>(c));
    if (us.key != PcKey::None && us.mods == kModNone && UsCharOf(us.key, true) != 0) return UsCharOf(us.key, true);
  }
  return c;
}

// The key that types `c` on the US layout, PcKey::None past ASCII.
PcKey UsKeyOf(char32_t c) { return c < 0x80 ? UsKeyFor(static_cast<uint8_t>(c)).key : PcKey::None; }

KeyMods ModsFor(unsigned mods) {
  KeyMods m = kModNone;
  if (mods & kShift) m = m | kModShift;
  if (mods & kCtrl) m = m | kModCtrl;
  if (mods & kAlt) m = m | kModAlt;
  return m;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where key events go: each decoded key passes through here.
class Sink {
 public:
  explicit Sink(std::vector<InputEvent>& out, bool ansi_bbs_keys = false)
      : ansi_bbs_keys(ansi_bbs_keys), out_(out) {}

  const bool ansi_bbs_keys;  // ESC [ K, @, V, U are keys too

  void Emit(InputEvent::Type type, int value = 0, int value2 = 0) {
    InputEvent e;
    e.type = type;
    e.value = value;
    e.value2 = value2;
    out_.push_back(e);
  }
  void Emit(const InputEvent& e) { out_.push_back(e); }

  void Key(const KeyStroke& k) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key = k;
    out_.push_back(e);
  }

  // A key with a fixed place. Alt wins over Ctrl over Shift, as in the BIOS.
  void Named(PcKey key, unsigned mods, Action action) {
    if ((mods & kCtrl) && (mods & kAlt)) return;  // no BIOS code
    Key(KeyStroke::Of(key, ModsFor(mods), action));
  }

  // A key that types `ch` (already shifted). `key` is the key that typed it
  // where known, else it is taken from the US layout; `numlock` marks a
  // keypad digit typed with Num Lock.
  void Char(char32_t ch, unsigned mods, Action action, PcKey key = PcKey::None, bool numlock = false) {
    if (key == PcKey::None) key = UsKeyOf(ch);
    if (mods & kCtrl) {
      if (ch == 'c' || ch == 'C') {
        Key(KeyStroke::CtrlBreak(key, action));
        return;
      }
      if (mods & kAlt) return;
      // The control code of the character as the US layout gives it, on the
      // key that typed it (Ctrl-2 is 0 and 03h whatever typed it).
      const PcKey us = UsKeyOf(ch);
      const uint16_t word = us == PcKey::None || key == PcKey::None ? 0 : BiosWord(us, kModCtrl);
      if (word == 0) return;
      KeyStroke k = KeyStroke::Of(key, kModCtrl, action);
      k.ascii = static_cast<uint8_t>(word & 0xFF);
      k.bios_scan = k.ascii != 0 ? ScanCode(key) : static_cast<uint8_t>(word >> 8);
      if (k.ascii == 0) k.scan = k.bios_scan;
      Key(k);
      return;
    }
    if (mods & kAlt) {
      if (ch != ' ' && ch >= 0x80) return;
      const uint16_t word = key == PcKey::None ? 0 : BiosWord(key, numlock ? kModAlt | kModNumLock : kModAlt);
      if (word == 0) return;
      KeyStroke k = KeyStroke::Of(key, kModAlt, action);
      k.ascii = static_cast<uint8_t>(word & 0xFF);
      k.bios_scan = static_cast<uint8_t>(word >> 8);
      Key(k);
      return;
    }
    const std::optional<uint8_t> byte = UnicodeToCp437(ch);
    if (!byte || *byte < 0x20) return;
    KeyStroke k = KeyStroke::Typed(*byte, key);
    k.action = action;
    Key(k);
  }

  // A code page 437 character typed as its own byte (eight-bit input): a
  // character of its own, with no key of the US layout behind it.
  void Cp437(uint8_t b, unsigned mods) {
    if (b < 0x20 || (mods & (kAlt | kCtrl))) return;  // no BIOS word for Alt with it
    Key(KeyStroke::Typed(b, PcKey::None));
  }

  // A text token's character.
  void Text(const Token& t, unsigned mods) {
    if (t.cp437) Cp437(static_cast<uint8_t>(t.ch), mods);
    else if (t.ch != 0) Char(t.ch, mods, Action::Press);
  }

  // A control byte typed as itself (no sequence around it).
  void Control(uint8_t b, unsigned mods) {
    switch (b) {
      case 0x08: case 0x7F: Named(PcKey::Backspace, mods, Action::Press); return;
      case 0x09: Named(PcKey::Tab, mods, Action::Press); return;
      case 0x0D: Named(PcKey::Enter, mods, Action::Press); return;
      case 0x1B: Named(PcKey::Esc, mods, Action::Press); return;
      case 0x00: Char('@', mods | kCtrl, Action::Press); return;
      case 0x1C: Char('\\', mods | kCtrl, Action::Press); return;
      case 0x1D: Char(']', mods | kCtrl, Action::Press); return;
      case 0x1E: Char('^', mods | kCtrl, Action::Press); return;
      case 0x1F: Char('_', mods | kCtrl, Action::Press); return;
      default: Char(static_cast<char32_t>('a' + b - 1), mods | kCtrl, Action::Press); return;
    }
  }

 private:
  std::vector<InputEvent>& out_;
};

// Modifiers and event type from a "mods:event" field. False if malformed.
bool ModsAndEvent(const CsiParams& p, int field, unsigned& mods, Action& action) {
  const int m = p.Get(field, 0, 1);
  const int ev = p.Get(field, 1, 1);
  if (m < 1 || m > 256 || ev < 1 || ev > 3) return false;
  const unsigned bits = static_cast<unsigned>(m - 1);
  // Num Lock never matters; Caps Lock only for the case of a letter. Super
  // and Hyper are ignored; Meta is what some terminals call Alt.
  mods = bits & (kShift | kAlt | kCtrl | kCapsLock);
  if (bits & kMeta) mods |= kAlt;
  action = ev == 2 ? Action::Repeat : ev == 3 ? Action::Release : Action::Press;
  return true;
}

// Kitty's keypad keys, KP_0 to KP_BEGIN.
void KeypadKey(Sink& sink, int code, unsigned mods, Action action) {
  constexpr PcKey kDigits[10] = {PcKey::Kp0, PcKey::Kp1, PcKey::Kp2, PcKey::Kp3, PcKey::Kp4,
                                 PcKey::Kp5, PcKey::Kp6, PcKey::Kp7, PcKey::Kp8, PcKey::Kp9};
  const int k = code - kKittyKp0;
  if (code <= kKittyKp9) {
    // A keypad digit gives the digit and the keypad key's code.
    sink.Char(static_cast<char32_t>('0' + k), mods & ~kShift, action, kDigits[k], true);
    return;
  }
  // KP_DECIMAL .. KP_BEGIN after the digits, in kitty's order.
  switch (code) {
    case kKittyKpDecimal: sink.Char('.', mods, action, PcKey::KpPeriod, true); return;
    case kKittyKpDivide:
      // Grey / has an E0h prefix; the BIOS still gives 2Fh with code 35h.
      if (!(mods & (kCtrl | kAlt))) sink.Named(PcKey::KpDivide, 0, action);
      return;
    case kKittyKpMultiply: sink.Char('*', mods & ~kShift, action, PcKey::KpMultiply); return;
    case kKittyKpSubtract: sink.Char('-', mods & ~kShift, action, PcKey::KpMinus); return;
    case kKittyKpAdd: sink.Char('+', mods & ~kShift, action, PcKey::KpPlus); return;
    case kKittyKpEnter: sink.Named(PcKey::KpEnter, mods, action); return;
    case kKittyKpEqual: sink.Char('=', mods, action); return;
    case kKittyKpSeparator: sink.Char(',', mods, action); return;
    default: break;
  }
  constexpr PcKey kCursorForms[] = {PcKey::Kp4, PcKey::Kp6, PcKey::Kp8, PcKey::Kp2, PcKey::Kp9,
                                    PcKey::Kp3, PcKey::Kp7, PcKey::Kp1, PcKey::Kp0, PcKey::KpPeriod, PcKey::Kp5};
  if (code >= kKittyKpLeft && code <= kKittyKpBegin) sink.Named(kCursorForms[code - kKittyKpLeft], mods, action);
}

// Esc, Enter, Tab and Backspace given by their character code (kitty's
// CSI u and xterm's modifyOtherKeys). False for any other code.
bool ControlKey(Sink& sink, int code, unsigned mods, Action action) {
  switch (code) {
    case 27: sink.Named(PcKey::Esc, mods, action); return true;
    case 13: sink.Named(PcKey::Enter, mods, action); return true;
    case 9: sink.Named(PcKey::Tab, mods, action); return true;
    case 8: case 127: sink.Named(PcKey::Backspace, mods, action); return true;
    default: return false;
  }
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u
void KittyKey(Sink& sink, const CsiParams& p, unsigned extra) {
  const int code = p.Get(0, 0);
  if (code < 0) return;
  unsigned mods;
  Action action;
  if (!ModsAndEvent(p, 1, mods, action)) return;
  mods |= extra;
  if (ControlKey(sink, code, mods, action)) return;
  switch (code) {
    case kKittyPause:  // with Ctrl it is Break
      if ((mods & kCtrl) && action != Action::Release) sink.Key(KeyStroke::CtrlBreak(PcKey::Break, action));
      return;
    default: break;
  }
  if (code >= kKittyKp0 && code <= kKittyKpBegin) {
    KeypadKey(sink, code, mods, action);
    return;
  }
  // Other private-use codes are keys the PC lacks or gives no word for
  // (F13 and up, media keys, modifiers and locks on their own).
  if (code < 0x20 || (code >= kPrivateUseFirst && code <= kPrivateUseLast) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return;

  // The key's place: the base-layout key where the terminal sends it (a
  // non-US layout), else the key code itself.
  const int base = p.Get(0, 2);
  PcKey key = base > 0 ? UsKeyOf(static_cast<char32_t>(base)) : PcKey::None;
  if (key == PcKey::None) key = UsKeyOf(static_cast<char32_t>(code));

  if (!(mods & (kCtrl | kAlt)) && p.count > 2 && action != Action::Release) {
    // The text the key types, as the terminal worked it out.
    bool any = false;
    for (int i = 0; i < p.sub_count[2]; ++i) {
      const int c = p.Get(2, i);
      if (c <= 0) continue;
      sink.Char(static_cast<char32_t>(c), 0, action, i == 0 ? key : PcKey::None);
      any = true;
    }
    if (any) return;
  }
  char32_t ch = static_cast<char32_t>(code);
  if (mods & kShift) {
    const int shifted = p.Get(0, 1);
    ch = shifted > 0 ? static_cast<char32_t>(shifted) : Shifted(ch);
  }
  if ((mods & kCapsLock) && IsAsciiLetter(ch)) ch ^= 0x20;
  sink.Char(ch, mods & ~kShift, action, key);
}

// Everything between CSI and the final byte (inclusive of a private marker).
void DispatchCsi(Sink& sink, std::string_view body, char final, unsigned extra) {
  char marker = 0;
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) {
    marker = body[0];
    body.remove_prefix(1);
  }
  CsiParams p;
  if (!ParseCsiParams(body, p)) return;  // intermediates or stray markers: not ours

  if (marker == '?') {
    if (final == 'u') sink.Emit(InputEvent::Type::KittyFlags, std::max(0, p.Get(0, 0, 0)));
    if (final == 'c') sink.Emit(InputEvent::Type::DeviceAttributes, std::max(0, p.Get(0, 0, 0)));
    return;
  }
  if (marker != 0) return;
  if (sink.ansi_bbs_keys && p.Empty()) {
    const PcKey key = final == 'K' ? PcKey::End : final == '@' ? PcKey::Insert : final == 'V' ? PcKey::PgUp
                    : final == 'U' ? PcKey::PgDn : PcKey::None;
    if (key != PcKey::None) return sink.Named(key, extra, Action::Press);
  }
  // No key has more fields than are kept.
  if (p.count > CsiParams::kMaxFields) return;

  unsigned mods = 0;
  Action action = Action::Press;
  switch (final) {
    case 'u':
      KittyKey(sink, p, extra);
      return;
    case '~': {
      const int n = p.Get(0, 0);
      if (n == 200 || n == 201) return;  // the paste markers: the tokenizer's
      if (n == 27) {
        // xterm modifyOtherKeys: CSI 27 ; mods ; code ~ (the code is the
        // character as typed, Shift already applied).
        const int code = p.Get(2, 0);
        if (!ModsAndEvent(p, 1, mods, action) || code < 0) return;
        mods |= extra;
        if (ControlKey(sink, code, mods, action)) return;
        if (code >= 0x20 && code <= 0x10FFFF) sink.Char(static_cast<char32_t>(code), mods & ~kShift, action);
        return;
      }
      const PcKey key = TildeKey(n);
      if (key == PcKey::None || !ModsAndEvent(p, 1, mods, action)) return;
      sink.Named(key, mods | extra, action);
      return;
    }
    case '^': case '@': case '$': {
      // rxvt: Ctrl, Ctrl+Shift and Shift forms of the numbered keys.
      const PcKey key = TildeKey(p.Get(0, 0));
      if (key == PcKey::None || p.count > 1) return;
      mods = final == '^' ? kCtrl : final == '@' ? kCtrl | kShift : kShift;
      sink.Named(key, mods | extra, Action::Press);
      return;
    }
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt: Shift+cursor keys.
      if (!p.Empty()) return;
      constexpr PcKey kKeys[] = {PcKey::Up, PcKey::Down, PcKey::Right, PcKey::Left};
      sink.Named(kKeys[final - 'a'], kShift | extra, Action::Press);
      return;
    }
    case 'Z':
      if (!ModsAndEvent(p, 1, mods, action)) return;
      sink.Named(PcKey::Tab, mods | kShift | extra, action);
      return;
    case 'I':
    case 'O':
      if (p.Empty()) sink.Emit(final == 'I' ? InputEvent::Type::FocusIn : InputEvent::Type::FocusOut);
      return;
    case 'R':
      if (p.count >= 2 && p.sub_count[1] < 2) {
        const int row = p.Get(0, 0, 1), col = p.Get(1, 0, 1);
        sink.Emit(InputEvent::Type::CursorPosition, row, col);
        return;
      }
      break;  // F3 (old kitty)
    default:
      break;
  }
  const PcKey key = LetterKey(final);
  if (key == PcKey::None || !ModsAndEvent(p, 1, mods, action)) return;
  sink.Named(key, mods | extra, action);
}

// SS3 final, possibly with a modifier digit in between (ESC O 5 P).
void DispatchSs3(Sink& sink, std::string_view body, char final, unsigned extra) {
  CsiParams p;
  if (!ParseCsiParams(body, p)) return;
  unsigned mods = 0;
  Action action = Action::Press;
  if (p.count >= 2) {
    if (!ModsAndEvent(p, 1, mods, action)) return;
  } else if (p.count == 1 && p.Get(0, 0) > 1) {
    if (!ModsAndEvent(p, 0, mods, action)) return;
  }
  mods |= extra;
  // The keypad in application mode.
  constexpr std::string_view kKeypad = "jklmnopqrstuvwxy";  // * + , - . / 0-9
  const size_t k = kKeypad.find(final);
  if (k != std::string_view::npos) {
    constexpr int kCodes[] = {kKittyKpMultiply, kKittyKpAdd,     kKittyKpSeparator,
                              kKittyKpSubtract, kKittyKpDecimal, kKittyKpDivide};
    KeypadKey(sink, k < 6 ? kCodes[k] : kKittyKp0 + static_cast<int>(k - 6), mods & ~kShift, action);
    return;
  }
  if (final == 'M') return sink.Named(PcKey::KpEnter, mods, action);
  if (final == 'X') return sink.Char('=', mods, action);
  const PcKey key = LetterKey(final);
  if (key != PcKey::None) sink.Named(key, mods, action);
}

// OSC 4 ; index ; rgb:R/G/B [; index ; rgb:R/G/B ...]
void DispatchOsc(Sink& sink, std::string_view body) {
  if (body.substr(0, 2) != "4;") return;
  body.remove_prefix(2);
  auto next = [&body]() {
    const size_t at = body.find(';');
    std::string_view field = body.substr(0, at);
    body = at == std::string_view::npos ? std::string_view{} : body.substr(at + 1);
    return field;
  };
  while (!body.empty()) {
    const std::string_view index = next();
    const std::string_view colour = next();
    int idx = 0;
    if (index.empty() || index.size() > 3) continue;
    bool ok = true;
    for (char c : index) {
      if (c < '0' || c > '9') ok = false;
      idx = idx * 10 + (c - '0');
    }
    if (!ok || idx > 255 || colour.substr(0, 4) != "rgb:") continue;
    std::string_view rest = colour.substr(4);
    InputEvent e;
    e.type = InputEvent::Type::PaletteColor;
    e.value = idx;
    for (int i = 0; i < 3 && ok; ++i) {
      const size_t slash = i < 2 ? rest.find('/') : rest.size();
      if (slash == std::string_view::npos) {
        ok = false;
        break;
      }
      const std::string_view hex = rest.substr(0, slash);
      if (hex.empty() || hex.size() > 4) ok = false;
      uint32_t v = 0;
      for (char c : hex) {
        const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) ok = false;
        v = v * 16 + static_cast<uint32_t>(std::max(d, 0));
      }
      if (!ok) break;
      // Scale 1-4 hex digits to 16 bits: f -> ffff, 80 -> 8080.
      const uint32_t max = (1u << (4 * hex.size())) - 1;
      e.rgb[i] = static_cast<uint16_t>((v * 0xFFFFu + max / 2) / max);
      rest = slash < rest.size() ? rest.substr(slash + 1) : std::string_view{};
    }
    if (ok && rest.empty()) sink.Emit(e);
  }
}

// A sequence token (not text, a control code or ESC) to its key or reply.
void MapSequence(Sink& sink, const Token& t, unsigned extra) {
  if (t.overflow) return;  // too long to be anything of ours
  switch (t.kind) {
    case Token::Kind::Csi:
      DispatchCsi(sink, t.body, t.final, extra);
      return;
    case Token::Kind::Ss3:
      DispatchSs3(sink, t.body, t.final, extra);
      return;
    case Token::Kind::LinuxFunction: {
      constexpr PcKey kF1ToF5[] = {PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4, PcKey::F5};
      sink.Named(kF1ToF5[t.ch - 'A'], extra, Action::Press);
      return;
    }
    case Token::Kind::Osc:
      DispatchOsc(sink, t.body);
      return;
    default:  // DCS, APC, PM, SOS, the paste markers: nothing of ours
      return;
  }
}

// A sequence inside a paste. A key that is not text (Esc, a cursor or
// function key, a release) cannot have been pasted: the paste's end
// marker went missing, so the paste ends here and the key counts, except
// as Ctrl-Break (pasted bytes never end the program). Text keys, replies
// and unknown sequences leave the paste going. True if the paste ends.
bool PastedSequence(Sink& sink, const Token& t) {
  std::vector<InputEvent> events;
  Sink inner(events, sink.ansi_bbs_keys);
  MapSequence(inner, t, 0);
  const auto not_text = [](const InputEvent& e) {
    return e.type == InputEvent::Type::Key &&
           (e.key.action == Action::Release || e.key.ascii < 0x20 || e.key.ctrl_break);
  };
  const bool ends = std::any_of(events.begin(), events.end(), not_text);
  for (const InputEvent& e : events)
    if (!(e.type == InputEvent::Type::Key && e.key.ctrl_break)) sink.Emit(e);
  return ends;
}

// Inside a bracketed paste: text is typed, a line end is Enter and a tab
// Tab; other control codes and ESC are dropped. True if the paste ends.
bool MapPasted(Sink& sink, const Token& t) {
  switch (t.kind) {
    case Token::Kind::Text:
      sink.Text(t, 0);
      return false;
    case Token::Kind::Control:
      if (t.ch == '\r' || t.ch == '\n') sink.Named(PcKey::Enter, 0, Action::Press);
      if (t.ch == '\t') sink.Named(PcKey::Tab, 0, Action::Press);
      return false;
    case Token::Kind::Esc:
      // A lone Esc after a pause: the user pressed it, and the end of the
      // paste went missing.
      if (!t.alone) return false;
      sink.Named(PcKey::Esc, 0, Action::Press);
      return true;
    case Token::Kind::Csi:
    case Token::Kind::Ss3:
    case Token::Kind::LinuxFunction:
      return PastedSequence(sink, t);
    default:
      MapSequence(sink, t, 0);
      return false;
  }
}

}  // namespace

bool MapToken(const Token& t, std::vector<InputEvent>& out, bool ansi_bbs_keys) {
  Sink sink(out, ansi_bbs_keys);
  if (t.pasted) return MapPasted(sink, t);
  const unsigned extra = t.alt ? unsigned{kAlt} : 0u;
  switch (t.kind) {
    case Token::Kind::Text:
      sink.Text(t, extra);
      break;
    case Token::Kind::Control:
      sink.Control(static_cast<uint8_t>(t.ch), extra);
      break;
    case Token::Kind::Esc:
      sink.Named(PcKey::Esc, extra, Action::Press);
      break;
    default:
      MapSequence(sink, t, extra);
      break;
  }
  return false;
}

// ---------------------------------------------------------------- decoder

void InputDecoder::Feed(std::string_view bytes, uint64_t now_us, std::vector<InputEvent>& out) {
  // What fell due before these bytes is settled first, even when no bytes
  // came (a paste's pause may fall due just after an Esc's).
  if (const auto deadline = Deadline(); deadline && now_us >= *deadline) Flush(now_us, out);
  if (bytes.empty()) return;
  tokenizer_.Feed(bytes, [&](const Token& t) {
    if (MapToken(t, out, ansi_bbs_keys_)) tokenizer_.EndPaste();
  });
  last_byte_us_ = now_us;
}

void InputDecoder::Flush(uint64_t now_us, std::vector<InputEvent>& out) {
  tokenizer_.Flush([&](const Token& t) {
    if (MapToken(t, out, ansi_bbs_keys_)) tokenizer_.EndPaste();
  });
  // A paste that paused this long has lost its end marker.
  if (tokenizer_.in_paste() && now_us >= last_byte_us_ + kPasteTimeoutUs) tokenizer_.EndPaste();
}

std::optional<uint64_t> InputDecoder::Deadline() const {
  // An Esc (or Esc plus one byte, which may be Alt+[) is settled quickly;
  // a sequence already under way was sent by the terminal, whose next read
  // may come late on a slow link.
  switch (tokenizer_.waiting()) {
    case InputTokenizer::Waiting::Nothing:
      if (tokenizer_.in_paste()) return last_byte_us_ + kPasteTimeoutUs;
      return std::nullopt;
    case InputTokenizer::Waiting::Escape:
      return last_byte_us_ + kEscTimeoutUs;
    case InputTokenizer::Waiting::Sequence:
      return last_byte_us_ + kSequenceTimeoutUs;
    case InputTokenizer::Waiting::Text:
      return last_byte_us_ + kTextTimeoutUs;
  }
  return std::nullopt;
}

bool InputDecoder::FlushDue(uint64_t now_us, std::vector<InputEvent>& out) {
  if (auto d = Deadline(); !d || *d > now_us) return false;
  out.clear();
  Flush(now_us, out);
  return true;
}

}  // namespace qbx::term
