/*
 * Maps browser keyboard events to the emulated PC's keyboard. The place a key names
 * (KeyboardEvent.code) is looked up in a constant table to find its PcKey, and the text a key
 * types (KeyboardEvent.key) becomes one code page 437 byte. The two lookups share no state, so a
 * host may call them in any order, for the same event or apart.
 */
#include "hosts/web/web_keys.h"

#include "platform/cp437.h"

namespace qbx::web {
namespace {

// One row of the table: the browser's name for a key's place, and the PC key that sits there.
struct Pair {
  std::string_view code;
  PcKey pc;
};

// Every key of the PC keyboard by the name the browser gives its place.
constexpr Pair kPairs[] = {
    {"Escape", PcKey::Esc},
    {"Digit1", PcKey::D1}, {"Digit2", PcKey::D2}, {"Digit3", PcKey::D3}, {"Digit4", PcKey::D4},
    {"Digit5", PcKey::D5}, {"Digit6", PcKey::D6}, {"Digit7", PcKey::D7}, {"Digit8", PcKey::D8},
    {"Digit9", PcKey::D9}, {"Digit0", PcKey::D0}, {"Minus", PcKey::Minus}, {"Equal", PcKey::Equals},
    {"Backspace", PcKey::Backspace}, {"Tab", PcKey::Tab},
    {"KeyQ", PcKey::Q}, {"KeyW", PcKey::W}, {"KeyE", PcKey::E}, {"KeyR", PcKey::R}, {"KeyT", PcKey::T},
    {"KeyY", PcKey::Y}, {"KeyU", PcKey::U}, {"KeyI", PcKey::I}, {"KeyO", PcKey::O}, {"KeyP", PcKey::P},
    {"BracketLeft", PcKey::LeftBracket}, {"BracketRight", PcKey::RightBracket}, {"Enter", PcKey::Enter},
    {"ControlLeft", PcKey::LeftCtrl},
    {"KeyA", PcKey::A}, {"KeyS", PcKey::S}, {"KeyD", PcKey::D}, {"KeyF", PcKey::F}, {"KeyG", PcKey::G},
    {"KeyH", PcKey::H}, {"KeyJ", PcKey::J}, {"KeyK", PcKey::K}, {"KeyL", PcKey::L},
    {"Semicolon", PcKey::Semicolon}, {"Quote", PcKey::Quote}, {"Backquote", PcKey::Backquote},
    {"ShiftLeft", PcKey::LeftShift}, {"Backslash", PcKey::Backslash},
    {"KeyZ", PcKey::Z}, {"KeyX", PcKey::X}, {"KeyC", PcKey::C}, {"KeyV", PcKey::V}, {"KeyB", PcKey::B},
    {"KeyN", PcKey::N}, {"KeyM", PcKey::M}, {"Comma", PcKey::Comma}, {"Period", PcKey::Period},
    {"Slash", PcKey::Slash}, {"ShiftRight", PcKey::RightShift},
    {"NumpadMultiply", PcKey::KpMultiply}, {"AltLeft", PcKey::LeftAlt}, {"Space", PcKey::Space},
    {"CapsLock", PcKey::CapsLock},
    {"F1", PcKey::F1}, {"F2", PcKey::F2}, {"F3", PcKey::F3}, {"F4", PcKey::F4}, {"F5", PcKey::F5},
    {"F6", PcKey::F6}, {"F7", PcKey::F7}, {"F8", PcKey::F8}, {"F9", PcKey::F9}, {"F10", PcKey::F10},
    {"NumLock", PcKey::NumLock}, {"ScrollLock", PcKey::ScrollLock},
    {"Numpad7", PcKey::Kp7}, {"Numpad8", PcKey::Kp8}, {"Numpad9", PcKey::Kp9},
    {"NumpadSubtract", PcKey::KpMinus},
    {"Numpad4", PcKey::Kp4}, {"Numpad5", PcKey::Kp5}, {"Numpad6", PcKey::Kp6}, {"NumpadAdd", PcKey::KpPlus},
    {"Numpad1", PcKey::Kp1}, {"Numpad2", PcKey::Kp2}, {"Numpad3", PcKey::Kp3},
    {"Numpad0", PcKey::Kp0}, {"NumpadDecimal", PcKey::KpPeriod},
    {"IntlBackslash", PcKey::Iso102}, {"F11", PcKey::F11}, {"F12", PcKey::F12},
    {"NumpadEnter", PcKey::KpEnter}, {"ControlRight", PcKey::RightCtrl},
    {"NumpadDivide", PcKey::KpDivide}, {"AltRight", PcKey::RightAlt}, {"Pause", PcKey::Break},
    {"Home", PcKey::Home}, {"ArrowUp", PcKey::Up}, {"PageUp", PcKey::PgUp},
    {"ArrowLeft", PcKey::Left}, {"ArrowRight", PcKey::Right}, {"End", PcKey::End},
    {"ArrowDown", PcKey::Down}, {"PageDown", PcKey::PgDn},
    {"Insert", PcKey::Insert}, {"Delete", PcKey::Delete},
};

}  // namespace

// Walks the table from the start and takes the first row whose name equals `code` exactly. The
// match is case-sensitive, so "keya" finds nothing; an empty or unknown name falls through to
// PcKey::None.
PcKey PcKeyOfCode(std::string_view code) {
  for (const Pair& p : kPairs)
    if (p.code == code) return p.pc;
  return PcKey::None;
}

// Decodes one UTF-8 character and then checks that it used up the whole string. "Enter" decodes
// 'E' with `at` at 1 of 5, so it yields nothing, while "é" is a single character and goes on to
// the code page lookup.
std::optional<uint8_t> TypedChar(std::string_view key) {
  size_t at = 0;
  // The empty string is refused before decoding, so NextUtf8 is never asked to read from an empty
  // view.
  if (key.empty()) return std::nullopt;
  const char32_t u = NextUtf8(key, at);
  if (at != key.size() || u < 0x20 || u == 0x7F) return std::nullopt;  // a named key, or more than one character
  // Printable ASCII is the same byte in code page 437, so it passes straight through; anything
  // above goes to the table lookup, which may itself find nothing.
  if (u < 0x80) return static_cast<uint8_t>(u);
  return UnicodeToCp437(u);
}

}  // namespace qbx::web
