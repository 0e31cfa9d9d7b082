// The PC keyboard: every key of a 101/102-key keyboard the hosts need, what
// it sends and what the BIOS makes of it.
//
// Hardware reference, as far as the program relies on it:
//   scan codes    set 1, as read from port 60h. A key sends its make code
//                 when pressed (again at every autorepeat) and its break
//                 code, make | 80h, when released.
//   E0h           the keys the 101-key keyboard added (the grey cursor
//                 block, Ins/Del/Home/End/PgUp/PgDn, right Ctrl and Alt,
//                 keypad Enter and /) send E0h before their make and break
//                 codes; without it they read as the keypad or left keys.
//   BIOS words    INT 16h gives a word: low byte the character, high byte
//                 the key's code. Keys without a character give 0 and an
//                 extended code; Shift, Ctrl and Alt each give their own
//                 word (Alt wins over Ctrl over Shift); a key with no word
//                 in a shift state puts nothing in the buffer (word 0 here).
//   Ctrl-Break    Ctrl with Pause (E0h 46h); the BIOS raises INT 1Bh
//                 rather than buffering a word. Ctrl-C is handled the same
//                 way by the console.
//   US layout     the only layout the program knows: the character a key
//                 types unshifted and with Shift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qbx {

// Each key of the keyboard, by its place (not the character it types).
enum class PcKey : uint8_t {
  None,
  Esc, D1, D2, D3, D4, D5, D6, D7, D8, D9, D0, Minus, Equals, Backspace,
  Tab, Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter,
  LeftCtrl, A, S, D, F, G, H, J, K, L, Semicolon, Quote, Backquote,
  LeftShift, Backslash, Z, X, C, V, B, N, M, Comma, Period, Slash, RightShift,
  KpMultiply, LeftAlt, Space, CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  NumLock, ScrollLock,
  Kp7, Kp8, Kp9, KpMinus, Kp4, Kp5, Kp6, KpPlus, Kp1, Kp2, Kp3, Kp0, KpPeriod,
  Iso102,  // the extra key left of Z on a 102-key keyboard
  F11, F12,
  // E0h keys.
  KpEnter, RightCtrl, KpDivide, RightAlt, Break,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Insert, Delete,
  kCount
};

// Modifier and lock state for a BIOS word.
enum KeyMods : uint8_t {
  kModNone = 0,
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModCapsLock = 8,  // swaps plain and Shift on the letter keys
  kModNumLock = 16,  // keypad digits and . type their character
};
constexpr KeyMods operator|(KeyMods a, KeyMods b) { return static_cast<KeyMods>(unsigned(a) | unsigned(b)); }
constexpr KeyMods operator&(KeyMods a, KeyMods b) { return static_cast<KeyMods>(unsigned(a) & unsigned(b)); }
constexpr KeyMods operator~(KeyMods a) { return static_cast<KeyMods>(~unsigned(a) & 0x1F); }

// One key: its make code, E0h prefix, the characters it types on the US
// layout (0 for none) and its BIOS words plain, Shift, Ctrl, Alt.
struct PcKeyInfo {
  uint8_t scan;
  bool e0;
  char plain_char;
  char shift_char;
  uint16_t word[4];  // kWordPlain .. kWordAlt
  bool keypad = false;  // a keypad digit or .: types plain_char with NumLock
};
enum KeyWordIndex : uint8_t { kWordPlain, kWordShift, kWordCtrl, kWordAlt };

namespace keyboard_detail {

constexpr uint16_t W(uint8_t code, uint8_t ch) { return static_cast<uint16_t>(code << 8 | ch); }

// A key that types a character: its word is the character and the make
// code; Alt gives 0 and the make code (the top row its own 78h-83h).
constexpr PcKeyInfo Typing(uint8_t scan, char plain, char shift, uint8_t ctrl_char = 0xFF) {
  const auto p = static_cast<uint8_t>(plain), s = static_cast<uint8_t>(shift);
  uint16_t ctrl = 0;
  if (plain >= 'a' && plain <= 'z') ctrl = W(scan, static_cast<uint8_t>(p & 0x1F));
  if (ctrl_char != 0xFF) ctrl = W(scan, ctrl_char);  // Ctrl-2 is 0 and 03h
  const uint8_t alt = scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(0x78 + scan - 0x02) : scan;
  return {scan, false, plain, shift, {W(scan, p), W(scan, s), ctrl, W(alt, 0)}};
}
// A key that gives 0 and a code in each state (the grey keys, F-keys).
constexpr PcKeyInfo Ext(uint8_t scan, bool e0, uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
  return {scan, e0, 0, 0, {W(plain, 0), W(shift, 0), W(ctrl, 0), W(alt, 0)}};
}
constexpr PcKeyInfo Words(uint8_t scan, bool e0, uint16_t plain, uint16_t shift, uint16_t ctrl, uint16_t alt) {
  return {scan, e0, 0, 0, {plain, shift, ctrl, alt}};
}
// A modifier or lock key: no word of its own.
constexpr PcKeyInfo Mod(uint8_t scan, bool e0) { return {scan, e0, 0, 0, {0, 0, 0, 0}}; }
// A keypad key: its cursor words (NumLock off) and the character it types
// with NumLock on.
constexpr PcKeyInfo Pad(uint8_t scan, char num, uint8_t plain, uint8_t ctrl, uint8_t alt) {
  return {scan, false, num, num, {W(plain, 0), W(plain, 0), W(ctrl, 0), W(alt, 0)}, true};
}

constexpr std::array<PcKeyInfo, static_cast<std::size_t>(PcKey::kCount)> kKeys = {{
    {0, false, 0, 0, {0, 0, 0, 0}},  // None
    Words(0x01, false, W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0)),  // Esc
    Typing(0x02, '1', '!'), Typing(0x03, '2', '@', 0x00), Typing(0x04, '3', '#'), Typing(0x05, '4', '$'),
    Typing(0x06, '5', '%'), Typing(0x07, '6', '^', 0x1E), Typing(0x08, '7', '&'), Typing(0x09, '8', '*'),
    Typing(0x0A, '9', '('), Typing(0x0B, '0', ')'), Typing(0x0C, '-', '_', 0x1F), Typing(0x0D, '=', '+'),
    Words(0x0E, false, W(0x0E, 0x08), W(0x0E, 0x08), W(0x0E, 0x7F), W(0x0E, 0)),  // Backspace
    Words(0x0F, false, W(0x0F, 0x09), W(0x0F, 0), W(0x94, 0), W(0xA5, 0)),        // Tab
    Typing(0x10, 'q', 'Q'), Typing(0x11, 'w', 'W'), Typing(0x12, 'e', 'E'), Typing(0x13, 'r', 'R'),
    Typing(0x14, 't', 'T'), Typing(0x15, 'y', 'Y'), Typing(0x16, 'u', 'U'), Typing(0x17, 'i', 'I'),
    Typing(0x18, 'o', 'O'), Typing(0x19, 'p', 'P'), Typing(0x1A, '[', '{', 0x1B), Typing(0x1B, ']', '}', 0x1D),
    Words(0x1C, false, W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A), W(0x1C, 0)),  // Enter
    Mod(0x1D, false),                                                              // LeftCtrl
    Typing(0x1E, 'a', 'A'), Typing(0x1F, 's', 'S'), Typing(0x20, 'd', 'D'), Typing(0x21, 'f', 'F'),
    Typing(0x22, 'g', 'G'), Typing(0x23, 'h', 'H'), Typing(0x24, 'j', 'J'), Typing(0x25, 'k', 'K'),
    Typing(0x26, 'l', 'L'), Typing(0x27, ';', ':'), Typing(0x28, '\'', '"'), Typing(0x29, '`', '~'),
    Mod(0x2A, false),  // LeftShift
    Typing(0x2B, '\\', '|', 0x1C), Typing(0x2C, 'z', 'Z'), Typing(0x2D, 'x', 'X'), Typing(0x2E, 'c', 'C'),
    Typing(0x2F, 'v', 'V'), Typing(0x30, 'b', 'B'), Typing(0x31, 'n', 'N'), Typing(0x32, 'm', 'M'),
    Typing(0x33, ',', '<'), Typing(0x34, '.', '>'), Typing(0x35, '/', '?'),
    Mod(0x36, false),                                                    // RightShift
    Words(0x37, false, W(0x37, '*'), W(0x37, '*'), 0, W(0x37, 0)),       // KpMultiply
    Mod(0x38, false),                                                    // LeftAlt
    {0x39, false, ' ', ' ', {W(0x39, ' '), W(0x39, ' '), W(0x39, ' '), W(0x39, ' ')}},  // Space
    Mod(0x3A, false),                                                    // CapsLock
    Ext(0x3B, false, 0x3B, 0x54, 0x5E, 0x68), Ext(0x3C, false, 0x3C, 0x55, 0x5F, 0x69),
    Ext(0x3D, false, 0x3D, 0x56, 0x60, 0x6A), Ext(0x3E, false, 0x3E, 0x57, 0x61, 0x6B),
    Ext(0x3F, false, 0x3F, 0x58, 0x62, 0x6C), Ext(0x40, false, 0x40, 0x59, 0x63, 0x6D),
    Ext(0x41, false, 0x41, 0x5A, 0x64, 0x6E), Ext(0x42, false, 0x42, 0x5B, 0x65, 0x6F),
    Ext(0x43, false, 0x43, 0x5C, 0x66, 0x70), Ext(0x44, false, 0x44, 0x5D, 0x67, 0x71),
    Mod(0x45, false), Mod(0x46, false),  // NumLock, ScrollLock
    Pad(0x47, '7', 0x47, 0x77, 0x97), Pad(0x48, '8', 0x48, 0x8D, 0x98), Pad(0x49, '9', 0x49, 0x84, 0x99),
    Words(0x4A, false, W(0x4A, '-'), W(0x4A, '-'), W(0x4A, 0x1F), W(0x4A, 0)),  // KpMinus
    Pad(0x4B, '4', 0x4B, 0x73, 0x9B), Pad(0x4C, '5', 0x4C, 0x8F, 0x4C), Pad(0x4D, '6', 0x4D, 0x74, 0x9D),
    Words(0x4E, false, W(0x4E, '+'), W(0x4E, '+'), 0, W(0x4E, 0)),  // KpPlus
    Pad(0x4F, '1', 0x4F, 0x75, 0x9F), Pad(0x50, '2', 0x50, 0x91, 0xA0), Pad(0x51, '3', 0x51, 0x76, 0xA1),
    Pad(0x52, '0', 0x52, 0x92, 0xA2), Pad(0x53, '.', 0x53, 0x93, 0xA3),
    Typing(0x56, '\\', '|', 0x1C),  // Iso102
    Ext(0x57, false, 0x85, 0x87, 0x89, 0x8B), Ext(0x58, false, 0x86, 0x88, 0x8A, 0x8C),
    Words(0x1C, true, W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A), W(0xA6, 0)),  // KpEnter
    Mod(0x1D, true),                                                             // RightCtrl
    Words(0x35, true, W(0x35, '/'), W(0x35, '/'), 0, 0),                         // KpDivide
    Mod(0x38, true),                                                             // RightAlt
    Mod(0x46, true),                                                             // Break
    Ext(0x47, true, 0x47, 0x47, 0x77, 0x97), Ext(0x48, true, 0x48, 0x48, 0x8D, 0x98),  // Home, Up
    Ext(0x49, true, 0x49, 0x49, 0x84, 0x99), Ext(0x4B, true, 0x4B, 0x4B, 0x73, 0x9B),  // PgUp, Left
    Ext(0x4D, true, 0x4D, 0x4D, 0x74, 0x9D), Ext(0x4F, true, 0x4F, 0x4F, 0x75, 0x9F),  // Right, End
    Ext(0x50, true, 0x50, 0x50, 0x91, 0xA0), Ext(0x51, true, 0x51, 0x51, 0x76, 0xA1),  // Down, PgDn
    Ext(0x52, true, 0x52, 0x52, 0x92, 0xA2), Ext(0x53, true, 0x53, 0x53, 0x93, 0xA3),  // Insert, Delete
}};

}  // namespace keyboard_detail

constexpr const PcKeyInfo& KeyInfo(PcKey key) { return keyboard_detail::kKeys[static_cast<std::size_t>(key)]; }

// The key's set 1 make code (without the E0h prefix) and whether it has one.
constexpr uint8_t ScanCode(PcKey key) { return KeyInfo(key).scan; }
constexpr bool HasE0(PcKey key) { return KeyInfo(key).e0; }

// The BIOS word of `key` with `mods`: low byte character, high byte code;
// 0 where the BIOS buffers nothing (Ctrl+Alt, a modifier key alone).
constexpr uint16_t BiosWord(PcKey key, KeyMods mods = kModNone) {
  const PcKeyInfo& k = KeyInfo(key);
  if ((mods & kModCtrl) && (mods & kModAlt)) return 0;
  bool shift = (mods & kModShift) != 0;
  if ((mods & kModCapsLock) && k.plain_char >= 'a' && k.plain_char <= 'z') shift = !shift;
  if (k.keypad && (mods & kModNumLock) && !(mods & kModShift) && !(mods & kModCtrl)) {
    // A keypad digit or . with NumLock: its character, or 0 and its make
    // code with Alt.
    return (mods & kModAlt) ? keyboard_detail::W(k.scan, 0)
                            : keyboard_detail::W(k.scan, static_cast<uint8_t>(k.plain_char));
  }
  if (mods & kModAlt) return k.word[kWordAlt];
  if (mods & kModCtrl) return k.word[kWordCtrl];
  return k.word[shift ? kWordShift : kWordPlain];
}
// The code part of an extended key's word: what ReadKeyChar gives after
// the 0 (Up 48h, Ctrl+Left 73h, F11 85h).
constexpr uint8_t ExtendedCode(PcKey key, KeyMods mods = kModNone) {
  return static_cast<uint8_t>(BiosWord(key, mods) >> 8);
}

// The bytes the keyboard sends for a press (make) or release (break):
// E0h first for the grey keys. `size` is 1 or 2.
struct ScanBytes {
  uint8_t bytes[2];
  uint8_t size;
};
constexpr ScanBytes MakeBytes(PcKey key) {
  const PcKeyInfo& k = KeyInfo(key);
  return k.e0 ? ScanBytes{{0xE0, k.scan}, 2} : ScanBytes{{k.scan, 0}, 1};
}
constexpr ScanBytes BreakBytes(PcKey key) {
  const PcKeyInfo& k = KeyInfo(key);
  const auto brk = static_cast<uint8_t>(k.scan | 0x80);
  return k.e0 ? ScanBytes{{0xE0, brk}, 2} : ScanBytes{{brk, 0}, 1};
}

// The key that types `ch` on the US layout and the modifier it needs
// (kModShift, or kModCtrl for the control codes: 01h-1Ah by their letter,
// 1Ch-1Fh, 7Fh Ctrl-Backspace; Esc, Tab, Enter, Backspace by their key).
// PcKey::None where no key types it.
struct UsKey {
  PcKey key = PcKey::None;
  KeyMods mods = kModNone;
};
constexpr UsKey UsKeyFor(uint8_t ch) {
  switch (ch) {
    case 0x1B: return {PcKey::Esc};
    case 0x08: return {PcKey::Backspace};
    case 0x09: return {PcKey::Tab};
    case 0x0D: return {PcKey::Enter};
    case 0x7F: return {PcKey::Backspace, kModCtrl};
    default: break;
  }
  // Main-block keys only: the keypad and the 102nd key type nothing the
  // main block does not.
  for (std::size_t i = 1; i < keyboard_detail::kKeys.size(); ++i) {
    const PcKeyInfo& k = keyboard_detail::kKeys[i];
    const auto key = static_cast<PcKey>(i);
    if (k.plain_char == 0 || k.keypad || key == PcKey::Iso102) continue;
    if (static_cast<uint8_t>(k.plain_char) == ch) return {key};
    if (static_cast<uint8_t>(k.shift_char) == ch) return {key, kModShift};
    if (ch < 0x20 && (k.word[kWordCtrl] & 0xFF) == ch && k.word[kWordCtrl] != 0) return {key, kModCtrl};
  }
  return {};
}
// The character `key` types on the US layout, with Shift or without; 0 for
// none.
constexpr uint8_t UsCharOf(PcKey key, bool shift = false) {
  return static_cast<uint8_t>(shift ? KeyInfo(key).shift_char : KeyInfo(key).plain_char);
}

}  // namespace qbx
