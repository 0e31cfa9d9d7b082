// Terminal bytes -> PC key strokes.
//
// What a terminal sends, briefly:
//   text            UTF-8; control codes 01h-1Ah for Ctrl+letter, 7Fh or 08h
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
//
// Each key becomes the BIOS word a PC keyboard would give for it (the
// character, or 0 and the extended code), the key's set 1 make code, and the
// E0h flag of the grey cursor block.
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
#include <algorithm>
#include <array>

#include "hosts/terminal/input_decoder.h"
#include "platform/pc_keyboard.h"

namespace qbx::term {
namespace {

using Action = KeyStroke::Action;

constexpr uint8_t kEsc = 0x1B;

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
  explicit Sink(std::vector<InputEvent>& out) : out_(out) {}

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

  bool paste_begin = false;
  bool paste_end = false;
  // A sequence grew past the limit: '[' a CSI, ']' a string sequence.
  char runaway = 0;

 private:
  std::vector<InputEvent>& out_;
};

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
// A missing number is -1.
struct Params {
  static constexpr int kMaxFields = 8;
  static constexpr int kMaxSub = 8;
  int count = 0;
  int sub_count[kMaxFields] = {};
  int v[kMaxFields][kMaxSub] = {};

  int Get(int field, int sub = 0, int fallback = -1) const {
    if (field >= count || sub >= sub_count[field]) return fallback;
    return v[field][sub] < 0 ? fallback : v[field][sub];
  }
  bool Empty() const { return count == 0 || (count == 1 && sub_count[0] == 1 && v[0][0] < 0); }
};

// Parses "1;2:3;;4" into Params. False when something else is in there.
bool ParseParams(std::string_view s, Params& p) {
  p = Params{};
  if (s.empty()) return true;
  p.count = 1;
  p.sub_count[0] = 1;
  p.v[0][0] = -1;
  for (char c : s) {
    int& f = p.count;
    if (c == ';' || c == ':') {
      if (c == ';') {
        if (f == Params::kMaxFields) return false;
        ++f;
        p.sub_count[f - 1] = 1;
        p.v[f - 1][0] = -1;
      } else {
        int& sc = p.sub_count[f - 1];
        if (sc == Params::kMaxSub) return false;
        p.v[f - 1][sc++] = -1;
      }
    } else if (c >= '0' && c <= '9') {
      int& x = p.v[f - 1][p.sub_count[f - 1] - 1];
      if (x < 0) x = 0;
      if (x < 10'000'000) x = x * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// Modifiers and event type from a "mods:event" field. False if malformed.
bool ModsAndEvent(const Params& p, int field, unsigned& mods, Action& action) {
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

// Kitty's keypad keys, 57399 (KP_0) to 57427 (KP_BEGIN).
void KeypadKey(Sink& sink, int code, unsigned mods, Action action) {
  constexpr PcKey kDigits[10] = {PcKey::Kp0, PcKey::Kp1, PcKey::Kp2, PcKey::Kp3, PcKey::Kp4,
                                 PcKey::Kp5, PcKey::Kp6, PcKey::Kp7, PcKey::Kp8, PcKey::Kp9};
  const int k = code - 57399;
  if (k <= 9) {
    // A keypad digit gives the digit and the keypad key's code.
    sink.Char(static_cast<char32_t>('0' + k), mods & ~kShift, action, kDigits[k], true);
    return;
  }
  // KP_DECIMAL .. KP_BEGIN after the digits, in kitty's order.
  switch (code) {
    case 57409: sink.Char('.', mods, action, PcKey::KpPeriod, true); return;
    case 57410:
      // Grey / has an E0h prefix; the BIOS still gives 2Fh with code 35h.
      if (!(mods & (kCtrl | kAlt))) sink.Named(PcKey::KpDivide, 0, action);
      return;
    case 57411: sink.Char('*', mods & ~kShift, action, PcKey::KpMultiply); return;
    case 57412: sink.Char('-', mods & ~kShift, action, PcKey::KpMinus); return;
    case 57413: sink.Char('+', mods & ~kShift, action, PcKey::KpPlus); return;
    case 57414: sink.Named(PcKey::KpEnter, mods, action); return;
    case 57415: sink.Char('=', mods, action); return;
    case 57416: sink.Char(',', mods, action); return;
    default: break;
  }
  constexpr PcKey kCursorForms[] = {PcKey::Kp4, PcKey::Kp6, PcKey::Kp8, PcKey::Kp2, PcKey::Kp9,
                                    PcKey::Kp3, PcKey::Kp7, PcKey::Kp1, PcKey::Kp0, PcKey::KpPeriod, PcKey::Kp5};
  if (code >= 57417 && code <= 57427) sink.Named(kCursorForms[code - 57417], mods, action);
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
void KittyKey(Sink& sink, const Params& p, unsigned extra) {
  const int code = p.Get(0, 0);
  if (code < 0) return;
  unsigned mods;
  Action action;
  if (!ModsAndEvent(p, 1, mods, action)) return;
  mods |= extra;
  if (ControlKey(sink, code, mods, action)) return;
  switch (code) {
    case 57362:  // Pause: with Ctrl it is Break
      if ((mods & kCtrl) && action != Action::Release) sink.Key(KeyStroke::CtrlBreak(PcKey::Break, action));
      return;
    default: break;
  }
  if (code >= 57399 && code <= 57427) {
    KeypadKey(sink, code, mods, action);
    return;
  }
  // Other private-use codes are keys the PC lacks or gives no word for
  // (F13 and up, media keys, modifiers and locks on their own).
  if (code < 0x20 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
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
  Params p;
  if (!ParseParams(body, p)) return;  // intermediates or stray markers: not ours

  if (marker == '?') {
    if (final == 'u') sink.Emit(InputEvent::Type::KittyFlags, std::max(0, p.Get(0, 0, 0)));
    if (final == 'c') sink.Emit(InputEvent::Type::DeviceAttributes, std::max(0, p.Get(0, 0, 0)));
    return;
  }
  if (marker != 0) return;

  unsigned mods = 0;
  Action action = Action::Press;
  switch (final) {
    case 'u':
      KittyKey(sink, p, extra);
      return;
    case '~': {
      const int n = p.Get(0, 0);
      if (n == 200) {
        sink.paste_begin = true;
        return;
      }
      if (n == 201) return;  // end of a paste we are not in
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
  Params p;
  if (!ParseParams(body, p)) return;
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
    constexpr int kCodes[] = {57411, 57413, 57416, 57412, 57409, 57410};
    KeypadKey(sink, k < 6 ? kCodes[k] : 57399 + static_cast<int>(k - 6), mods & ~kShift, action);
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

// Decodes one UTF-8 character at the start of `s`. Returns the bytes used,
// 0 if `s` holds only its beginning; `ch` is 0 when the bytes were invalid
// (they are then skipped, up to the first byte that may start something new).
size_t DecodeUtf8(std::string_view s, bool final, char32_t& ch) {
  ch = 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 1;  // a stray continuation byte or an impossible lead byte
  }
  char32_t c = b0 & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return final ? s.size() : 0;
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return i;  // broken: drop what came so far, re-read this byte
    c = (c << 6) | (b & 0x3F);
  }
  ch = c;
  return len;
}

class Parser {
 public:
  Parser(Sink& sink, bool final) : sink_(sink), final_(final) {}

  // Decodes the unit (a key, a sequence, a character) at the start of `s`.
  // Returns the bytes it used, or 0 when `s` holds only the beginning of one
  // and more bytes may complete it (never when final).
  size_t Unit(std::string_view s, unsigned extra = 0) {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == kEsc) return Escape(s, extra);
    if (b >= 0x20 && b < 0x7F) {
      sink_.Char(b, extra, Action::Press);
      return 1;
    }
    if (b < 0x80) {
      sink_.Control(b, extra);
      return 1;
    }
    char32_t ch;
    const size_t n = DecodeUtf8(s, final_, ch);
    if (ch != 0) sink_.Char(ch, extra, Action::Press);
    return n;
  }

  // Inside a bracketed paste: text only, until CSI 201~.
  size_t PasteUnit(std::string_view s, bool& after_cr) {
    const auto b = static_cast<unsigned char>(s[0]);
    const bool was_cr = after_cr;
    after_cr = b == '\r';
    if (b == kEsc) {
      constexpr std::string_view kEnd = "\x1b[201~";
      const size_t n = std::min(s.size(), kEnd.size());
      if (s.substr(0, n) != kEnd.substr(0, n)) {
        if (s.size() > 1 && (s[1] == '[' || s[1] == 'O')) return PastedSequence(s);
        return 1;  // a pasted Esc: dropped
      }
      if (n == kEnd.size()) {
        sink_.paste_end = true;
        return n;
      }
      if (!final_) return 0;
      if (s.size() == 1) {
        // A lone Esc after a pause: the user pressed it, and the end of the
        // paste went missing.
        sink_.paste_end = true;
        sink_.Named(PcKey::Esc, 0, Action::Press);
        return 1;
      }
      return s.size();
    }
    if (b == '\r' || (b == '\n' && !was_cr)) {
      sink_.Named(PcKey::Enter, 0, Action::Press);
      return 1;
    }
    if (b == '\t') {
      sink_.Named(PcKey::Tab, 0, Action::Press);
      return 1;
    }
    if (b < 0x20 || b == 0x7F) return 1;
    return Unit(s);
  }

 private:
  // A sequence inside a paste. A key that is not text (Esc, a cursor or
  // function key, a release) cannot have been pasted: the paste's end
  // marker went missing, so the paste ends here and the key counts, except
  // as Ctrl-Break (pasted bytes never end the program). Text keys, replies
  // and unknown sequences leave the paste going.
  size_t PastedSequence(std::string_view s) {
    std::vector<InputEvent> events;
    Sink inner(events);
    const size_t n = Parser(inner, final_).Unit(s);
    sink_.runaway = inner.runaway;
    const auto not_text = [](const InputEvent& e) {
      return e.type == InputEvent::Type::Key &&
             (e.key.action == Action::Release || e.key.ascii < 0x20 || e.key.ctrl_break);
    };
    const bool ends = std::any_of(events.begin(), events.end(), not_text);
    for (const InputEvent& e : events)
      if (!(e.type == InputEvent::Type::Key && e.key.ctrl_break)) sink_.Emit(e);
    if (ends) sink_.paste_end = true;
    return n;
  }

  size_t Escape(std::string_view s, unsigned extra) {
    if (s.size() == 1) {
      if (!final_) return 0;
      sink_.Named(PcKey::Esc, extra, Action::Press);
      return 1;
    }
    const auto c = static_cast<unsigned char>(s[1]);
    switch (c) {
      case '[': return Csi(s, extra);
      case 'O': return Ss3(s, extra);
      case ']': case 'P': case '_': case '^': case 'X': return StringSequence(s);
      case kEsc: {
        if (extra == 0 && s.size() == 2 && !final_) return 0;
        if (extra == 0 && s.size() > 2 && (s[2] == '[' || s[2] == 'O')) {
          const size_t n = Escape(s.substr(1), kAlt);  // Alt + a sequence
          return n == 0 ? 0 : 1 + n;
        }
        sink_.Named(PcKey::Esc, extra, Action::Press);
        return 1;
      }
      default: break;
    }
    // Alt + a key.
    const size_t n = Unit(s.substr(1), extra | kAlt);
    return n == 0 ? 0 : 1 + n;
  }

  // Returns `used`, or 0 if more bytes may come and there is room for them.
  size_t More(std::string_view s) const {
    if (final_) return s.size();
    return 0;
  }

  size_t Csi(std::string_view s, unsigned extra) {
    size_t i = 2;
    if (i < s.size() && s[i] == '[') {
      // Linux console: CSI [ A to CSI [ E are F1 to F5.
      if (i + 1 >= s.size()) return More(s);
      const char f = s[i + 1];
      constexpr PcKey kF1ToF5[] = {PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4, PcKey::F5};
      if (f >= 'A' && f <= 'E') sink_.Named(kF1ToF5[f - 'A'], extra, Action::Press);
      return (f >= 0x40 && f <= 0x7E) ? i + 2 : i + 1;
    }
    for (; i < s.size(); ++i) {
      if (i >= InputDecoder::kMaxSequenceBytes) {
        sink_.runaway = '[';  // too long to keep: the rest is skipped
        return i;
      }
      const char c = s[i];
      if (c >= 0x40 && c <= 0x7E) {
        DispatchCsi(sink_, s.substr(2, i - 2), c, extra);
        return i + 1;
      }
      if (c == '$' && i > 2 && std::all_of(s.begin() + 2, s.begin() + i, [](char d) { return d >= '0' && d <= '9'; })) {
        DispatchCsi(sink_, s.substr(2, i - 2), c, extra);  // rxvt Shift form
        return i + 1;
      }
      if (c < 0x20 || c > 0x7E) return i;  // broken off: re-read this byte
    }
    return More(s);
  }

  size_t Ss3(std::string_view s, unsigned extra) {
    for (size_t i = 2; i < s.size(); ++i) {
      if (i >= 16) return i;
      const char c = s[i];
      if ((c >= '0' && c <= '9') || c == ';' || c == ':') continue;
      if (c >= 0x40 && c <= 0x7E) {
        DispatchSs3(sink_, s.substr(2, i - 2), c, extra);
        return i + 1;
      }
      return i;
    }
    return More(s);
  }

  // OSC, DCS, APC, PM, SOS: up to BEL or ST (ESC \).
  size_t StringSequence(std::string_view s) {
    for (size_t i = 2; i < s.size(); ++i) {
      if (i >= InputDecoder::kMaxSequenceBytes) {
        sink_.runaway = ']';
        return i;
      }
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == 0x07 || c == kEsc) {
        if (c == kEsc) {
          if (i + 1 >= s.size()) return More(s);
          if (s[i + 1] != '\\') return i;  // broken off by a new sequence
        }
        if (s[1] == ']') DispatchOsc(sink_, s.substr(2, i - 2));
        return c == 0x07 ? i + 1 : i + 2;
      }
      if (c < 0x20 || c == 0x7F) return i;
    }
    return More(s);
  }

  Sink& sink_;
  bool final_;
};

}  // namespace

// Where the rest of a sequence too long to keep ends: at the final byte of
// a CSI, at BEL or ST after a string. A byte that cannot belong to it ends
// the skip and is read afresh, as when a kept sequence is broken off.
// Returns the bytes skipped; skipping_ is None once the sequence is over.
size_t InputDecoder::SkipRest(std::string_view s, bool final) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (skipping_ == Skip::Csi) {
      if (c >= 0x20 && c <= 0x3F) continue;  // parameters and intermediates
      skipping_ = Skip::None;
      return c >= 0x40 && c <= 0x7E ? i + 1 : i;
    }
    if (c == kEsc) {
      if (i + 1 == s.size()) {
        if (!final) return i;  // ST may be on its way
        skipping_ = Skip::None;
        return i + 1;
      }
      skipping_ = Skip::None;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
    if (c < 0x20 || c == 0x7F) {
      skipping_ = Skip::None;
      return c == 0x07 ? i + 1 : i;  // BEL ends a string; other codes are keys
    }
  }
  return s.size();
}

void InputDecoder::Run(std::string_view bytes, bool final, std::vector<InputEvent>& out) {
  Sink sink(out);
  Parser parser(sink, final);
  constexpr size_t kSkipMarkBytes = 2;
  size_t pos = skipping_ != Skip::None ? kSkipMarkBytes : 0;
  while (pos < bytes.size()) {
    const std::string_view rest = bytes.substr(pos);
    if (skipping_ != Skip::None) {
      const size_t n = SkipRest(rest, final);
      pos += n;
      if (n == 0 && skipping_ != Skip::None) break;
      continue;
    }
    const size_t n = in_paste_ ? parser.PasteUnit(rest, paste_after_cr_) : parser.Unit(rest);
    if (n == 0) break;
    pos += n;
    if (sink.runaway != 0) {
      skipping_ = sink.runaway == '[' ? Skip::Csi : Skip::String;
      sink.runaway = 0;
    }
    if (sink.paste_begin) {
      in_paste_ = true;
      paste_after_cr_ = false;
      sink.paste_begin = false;
    }
    if (sink.paste_end) {
      in_paste_ = false;
      sink.paste_end = false;
    }
  }
  if (final) skipping_ = Skip::None;  // its end went missing
  if (skipping_ == Skip::None)
    pending_.assign(bytes.substr(pos));
  else
    pending_.assign(skipping_ == Skip::Csi ? "\x1b[" : "\x1b]").append(bytes.substr(pos));
}

void InputDecoder::Feed(std::string_view bytes, uint64_t now_us, std::vector<InputEvent>& out) {
  if (bytes.empty()) return;
  if (const auto deadline = Deadline(); deadline && now_us >= *deadline) Flush(now_us, out);
  if (pending_.empty()) {
    Run(bytes, false, out);
  } else {
    std::string joined = pending_;
    joined.append(bytes);
    Run(joined, false, out);
  }
  pending_since_ = now_us;
}

void InputDecoder::Flush(uint64_t now_us, std::vector<InputEvent>& out) {
  if (!pending_.empty()) {
    const std::string bytes = std::move(pending_);
    pending_.clear();
    Run(bytes, true, out);
  }
  // A paste that paused this long has lost its end marker.
  if (in_paste_ && now_us >= pending_since_ + kPasteTimeoutUs) in_paste_ = false;
}

std::optional<uint64_t> InputDecoder::Deadline() const {
  if (pending_.empty()) {
    if (in_paste_) return pending_since_ + kPasteTimeoutUs;
    return std::nullopt;
  }
  // An Esc (or Esc plus one byte, which may be Alt+[) is settled quickly;
  // a sequence already under way was sent by the terminal, whose next read
  // may come late on a slow link.
  if (static_cast<unsigned char>(pending_[0]) >= 0x80) return pending_since_ + kTextTimeoutUs;
  return pending_since_ + (pending_.size() <= 2 && skipping_ == Skip::None ? kEscTimeoutUs : kSequenceTimeoutUs);
}

}  // namespace qbx::term
