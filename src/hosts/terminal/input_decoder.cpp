// Terminal bytes -> PC key strokes.
//
// What a terminal sends, briefly:
//   text            UTF-8; control codes 01h-1Ah for Ctrl+letter, 7Fh or 08h
//                   for Backspace, 0Dh (or 0Ah) for Enter, 1Bh for Esc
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
//   smileys and the like at 01h-1Fh, the house at 7Fh) are dropped: the
//   program would read them as Tab, Enter, Esc or Backspace.
// - A bracketed paste is typed: its text becomes keys, CR LF or LF an Enter,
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
#include "platform/keyboard_layout.h"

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

// A key with a fixed place on the PC keyboard: its make code, E0h flag, and
// the BIOS word (character, code) plain, with Shift, with Ctrl, with Alt.
struct KeyDef {
  uint8_t scan;
  bool e0;
  uint8_t word[4][2];
};
enum Variant { kPlain, kShifted, kCtrlVariant, kAltVariant };

// The grey cursor block and the function keys give 0 and a code.
constexpr KeyDef Ext(uint8_t scan, bool e0, uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
  return {scan, e0, {{0, plain}, {0, shift}, {0, ctrl}, {0, alt}}};
}

constexpr KeyDef kHome = Ext(0x47, true, 0x47, 0x47, 0x77, 0x97);
constexpr KeyDef kUp = Ext(0x48, true, 0x48, 0x48, 0x8D, 0x98);
constexpr KeyDef kPgUp = Ext(0x49, true, 0x49, 0x49, 0x84, 0x99);
constexpr KeyDef kLeft = Ext(0x4B, true, 0x4B, 0x4B, 0x73, 0x9B);
constexpr KeyDef kRight = Ext(0x4D, true, 0x4D, 0x4D, 0x74, 0x9D);
constexpr KeyDef kEnd = Ext(0x4F, true, 0x4F, 0x4F, 0x75, 0x9F);
constexpr KeyDef kDown = Ext(0x50, true, 0x50, 0x50, 0x91, 0xA0);
constexpr KeyDef kPgDn = Ext(0x51, true, 0x51, 0x51, 0x76, 0xA1);
constexpr KeyDef kIns = Ext(0x52, true, 0x52, 0x52, 0x92, 0xA2);
constexpr KeyDef kDel = Ext(0x53, true, 0x53, 0x53, 0x93, 0xA3);
constexpr KeyDef kKpBegin = Ext(0x4C, false, 0x4C, 0x4C, 0x8F, 0x4C);

// F1-F10: 3Bh-44h, Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h. F11 and F12
// have make codes 57h and 58h but BIOS codes 85h-8Ch.
constexpr std::array<KeyDef, 12> kFunctionKeys = [] {
  std::array<KeyDef, 12> f{};
  for (uint8_t i = 0; i < 10; ++i) {
    const uint8_t c = static_cast<uint8_t>(0x3B + i);
    f[i] = Ext(c, false, c, static_cast<uint8_t>(c + 0x19), static_cast<uint8_t>(c + 0x23),
               static_cast<uint8_t>(c + 0x2D));
  }
  f[10] = Ext(0x57, false, 0x85, 0x87, 0x89, 0x8B);
  f[11] = Ext(0x58, false, 0x86, 0x88, 0x8A, 0x8C);
  return f;
}();

constexpr KeyDef kEscKey = {0x01, false, {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}}};
constexpr KeyDef kEnter = {0x1C, false, {{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}}};
constexpr KeyDef kKpEnter = {0x1C, true, {{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0xA6}}};
constexpr KeyDef kTab = {0x0F, false, {{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}};
constexpr KeyDef kBackspace = {0x0E, false, {{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}}};

// Numbered keys, CSI n ~ (vt220 and rxvt numbering, F3 as 13 from kitty).
const KeyDef* TildeKey(int n) {
  switch (n) {
    case 1: case 7: return &kHome;
    case 2: return &kIns;
    case 3: return &kDel;
    case 4: case 8: return &kEnd;
    case 5: return &kPgUp;
    case 6: return &kPgDn;
    case 11: case 12: case 13: case 14: case 15: return &kFunctionKeys[n - 11];
    case 17: case 18: case 19: case 20: case 21: return &kFunctionKeys[n - 12];
    case 23: case 24: return &kFunctionKeys[n - 13];
    default: return nullptr;
  }
}

// CSI/SS3 with a letter: cursor keys, Home/End, F1-F4, keypad 5.
const KeyDef* LetterKey(char final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'E': return &kKpBegin;
    case 'P': return &kFunctionKeys[0];
    case 'Q': return &kFunctionKeys[1];
    case 'R': return &kFunctionKeys[2];
    case 'S': return &kFunctionKeys[3];
    default: return nullptr;
  }
}

// Shift on a key code (kitty names the unshifted key): the US layout, and
// the case of the Latin-1 letters.
char32_t Shifted(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  constexpr std::string_view kPlainKeys = "1234567890-=[]\\;',./`";
  constexpr std::string_view kShiftedKeys = "!@#$%^&*()_+{}|:\"<>?~";
  if (c < 0x80) {
    const size_t at = kPlainKeys.find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kShiftedKeys[at]);
  }
  return c;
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
  void Named(const KeyDef& def, unsigned mods, Action action) {
    if ((mods & kCtrl) && (mods & kAlt)) return;  // no BIOS code
    const Variant v = (mods & kAlt) ? kAltVariant : (mods & kCtrl) ? kCtrlVariant : (mods & kShift) ? kShifted : kPlain;
    KeyStroke k;
    k.action = action;
    k.ascii = def.word[v][0];
    k.bios_scan = def.word[v][1];
    k.scan = def.scan;
    k.e0 = def.e0;
    Key(k);
  }

  // A key that types `ch` (already shifted). `scan` is the key's make code
  // where known, else it is taken from the US layout.
  void Char(char32_t ch, unsigned mods, Action action, uint8_t scan = 0) {
    if (scan == 0 && ch < 0x80) scan = UsScanCodeFor(static_cast<uint8_t>(ch));
    KeyStroke k;
    k.action = action;
    k.scan = scan;
    if (mods & kCtrl) {
      if (ch == 'c' || ch == 'C') {
        k.ctrl_break = action != Action::Release;
        k.ascii = 0x03;
        k.bios_scan = 0x2E;
        Key(k);
        return;
      }
      if (mods & kAlt) return;
      if (IsAsciiLetter(ch)) {
        k.ascii = static_cast<uint8_t>(ch & 0x1F);
      } else {
        switch (ch) {
          case '[': case '{': k.ascii = 0x1B; break;
          case '\\': case '|': k.ascii = 0x1C; break;
          case ']': case '}': k.ascii = 0x1D; break;
          case '6': case '^': k.ascii = 0x1E; break;
          case '-': case '_': k.ascii = 0x1F; break;
          case ' ': k.ascii = 0x20; break;
          case '2': case '@': k.ascii = 0x00; k.scan = 0x03; break;  // Ctrl-@: 0 and 03h
          default: return;
        }
      }
      k.bios_scan = k.scan;
      if (k.scan == 0) return;
      Key(k);
      return;
    }
    if (mods & kAlt) {
      if (ch == ' ') {
        k.ascii = 0x20;
        k.bios_scan = 0x39;
      } else {
        if (ch >= 0x80 || scan == 0) return;
        k.ascii = 0;
        // The top row (1 to =) has codes of its own under Alt.
        k.bios_scan = (scan >= 0x02 && scan <= 0x0D) ? static_cast<uint8_t>(0x78 + scan - 0x02) : scan;
      }
      Key(k);
      return;
    }
    const std::optional<uint8_t> byte = UnicodeToCp437(ch);
    if (!byte || *byte < 0x20 || *byte == 0x7F) return;
    k.ascii = *byte;
    k.bios_scan = scan;
    Key(k);
  }

  // A control byte typed as itself (no sequence around it).
  void Control(uint8_t b, unsigned mods) {
    switch (b) {
      case 0x08: case 0x7F: Named(kBackspace, mods, Action::Press); return;
      case 0x09: Named(kTab, mods, Action::Press); return;
      case 0x0A: case 0x0D: Named(kEnter, mods, Action::Press); return;
      case 0x1B: Named(kEscKey, mods, Action::Press); return;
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
  constexpr uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  const int k = code - 57399;
  if (k <= 9) {
    // A keypad digit gives the digit and the keypad key's code.
    sink.Char(static_cast<char32_t>('0' + k), mods & ~kShift, action, kDigitScan[k]);
    return;
  }
  switch (code) {
    case 57409: sink.Char('.', mods, action, 0x53); return;
    case 57410: {
      // Grey / has an E0h prefix; the BIOS still gives 2Fh with code 35h.
      if (mods & (kCtrl | kAlt)) return;
      KeyStroke key;
      key.action = action;
      key.ascii = '/';
      key.bios_scan = 0x35;
      key.scan = 0x35;
      key.e0 = true;
      sink.Key(key);
      return;
    }
    case 57411: sink.Char('*', mods & ~kShift, action, 0x37); return;
    case 57412: sink.Char('-', mods & ~kShift, action, 0x4A); return;
    case 57413: sink.Char('+', mods & ~kShift, action, 0x4E); return;
    case 57414: sink.Named(kKpEnter, mods, action); return;
    case 57415: sink.Char('=', mods, action); return;
    case 57416: sink.Char(',', mods, action); return;
    case 57417: sink.Named(Ext(0x4B, false, 0x4B, 0x4B, 0x73, 0x9B), mods, action); return;
    case 57418: sink.Named(Ext(0x4D, false, 0x4D, 0x4D, 0x74, 0x9D), mods, action); return;
    case 57419: sink.Named(Ext(0x48, false, 0x48, 0x48, 0x8D, 0x98), mods, action); return;
    case 57420: sink.Named(Ext(0x50, false, 0x50, 0x50, 0x91, 0xA0), mods, action); return;
    case 57421: sink.Named(Ext(0x49, false, 0x49, 0x49, 0x84, 0x99), mods, action); return;
    case 57422: sink.Named(Ext(0x51, false, 0x51, 0x51, 0x76, 0xA1), mods, action); return;
    case 57423: sink.Named(Ext(0x47, false, 0x47, 0x47, 0x77, 0x97), mods, action); return;
    case 57424: sink.Named(Ext(0x4F, false, 0x4F, 0x4F, 0x75, 0x9F), mods, action); return;
    case 57425: sink.Named(Ext(0x52, false, 0x52, 0x52, 0x92, 0xA2), mods, action); return;
    case 57426: sink.Named(Ext(0x53, false, 0x53, 0x53, 0x93, 0xA3), mods, action); return;
    case 57427: sink.Named(kKpBegin, mods, action); return;
    default: return;
  }
}

// Esc, Enter, Tab and Backspace given by their character code (kitty's
// CSI u and xterm's modifyOtherKeys). False for any other code.
bool ControlKey(Sink& sink, int code, unsigned mods, Action action) {
  switch (code) {
    case 27: sink.Named(kEscKey, mods, action); return true;
    case 13: sink.Named(kEnter, mods, action); return true;
    case 9: sink.Named(kTab, mods, action); return true;
    case 8: case 127: sink.Named(kBackspace, mods, action); return true;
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
      if ((mods & kCtrl) && action != Action::Release) {
        KeyStroke key;
        key.action = action;
        key.scan = 0x46;
        key.e0 = true;
        key.ctrl_break = true;
        sink.Key(key);
      }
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
  uint8_t scan = 0;
  if (base > 0 && base < 0x80) scan = UsScanCodeFor(static_cast<uint8_t>(base));
  if (scan == 0 && code < 0x80) scan = UsScanCodeFor(static_cast<uint8_t>(code));

  if (!(mods & (kCtrl | kAlt)) && p.count > 2 && action != Action::Release) {
    // The text the key types, as the terminal worked it out.
    bool any = false;
    for (int i = 0; i < p.sub_count[2]; ++i) {
      const int c = p.Get(2, i);
      if (c <= 0) continue;
      sink.Char(static_cast<char32_t>(c), 0, action, i == 0 ? scan : 0);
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
  sink.Char(ch, mods & ~kShift, action, scan);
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
      const KeyDef* def = TildeKey(n);
      if (def == nullptr || !ModsAndEvent(p, 1, mods, action)) return;
      sink.Named(*def, mods | extra, action);
      return;
    }
    case '^': case '@': case '$': {
      // rxvt: Ctrl, Ctrl+Shift and Shift forms of the numbered keys.
      const KeyDef* def = TildeKey(p.Get(0, 0));
      if (def == nullptr || p.count > 1) return;
      mods = final == '^' ? kCtrl : final == '@' ? kCtrl | kShift : kShift;
      sink.Named(*def, mods | extra, Action::Press);
      return;
    }
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt: Shift+cursor keys.
      if (!p.Empty()) return;
      const KeyDef* defs[] = {&kUp, &kDown, &kRight, &kLeft};
      sink.Named(*defs[final - 'a'], kShift | extra, Action::Press);
      return;
    }
    case 'Z':
      if (!ModsAndEvent(p, 1, mods, action)) return;
      sink.Named(kTab, mods | kShift | extra, action);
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
  const KeyDef* def = LetterKey(final);
  if (def == nullptr || !ModsAndEvent(p, 1, mods, action)) return;
  sink.Named(*def, mods | extra, action);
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
  if (final == 'M') return sink.Named(kKpEnter, mods, action);
  if (final == 'X') return sink.Char('=', mods, action);
  const KeyDef* def = LetterKey(final);
  if (def != nullptr) sink.Named(*def, mods, action);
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
        sink_.Named(kEscKey, 0, Action::Press);
        return 1;
      }
      return s.size();
    }
    if (b == '\r' || (b == '\n' && !was_cr)) {
      sink_.Named(kEnter, 0, Action::Press);
      return 1;
    }
    if (b == '\t') {
      sink_.Named(kTab, 0, Action::Press);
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
      sink_.Named(kEscKey, extra, Action::Press);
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
        sink_.Named(kEscKey, extra, Action::Press);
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
      if (f >= 'A' && f <= 'E') sink_.Named(kFunctionKeys[f - 'A'], extra, Action::Press);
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
