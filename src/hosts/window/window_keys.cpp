/*
 * Maps SDL key events to the emulated PC's keyboard. SDL scancodes name a key's physical place, so
 * the result does not depend on the user's layout. A pair list names each PC key's scancode, and
 * at compile time it is spread into an array indexed by scancode, so each lookup is one bounds
 * check and one read. Modifier bits from SDL are folded into the PC's KeyMods by a separate
 * function.
 */
#include "hosts/window/window_keys.h"

#include <array>

namespace qbx::window {
namespace {

// One row of the list: the SDL scancode for a place and the PC key that sits there.
struct Pair {
  SDL_Scancode sdl;
  PcKey pc;
};

// Every key of the PC keyboard by its place.
constexpr Pair kPairs[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::Esc},
    {SDL_SCANCODE_1, PcKey::D1}, {SDL_SCANCODE_2, PcKey::D2}, {SDL_SCANCODE_3, PcKey::D3},
    {SDL_SCANCODE_4, PcKey::D4}, {SDL_SCANCODE_5, PcKey::D5}, {SDL_SCANCODE_6, PcKey::D6},
    {SDL_SCANCODE_7, PcKey::D7}, {SDL_SCANCODE_8, PcKey::D8}, {SDL_SCANCODE_9, PcKey::D9},
    {SDL_SCANCODE_0, PcKey::D0}, {SDL_SCANCODE_MINUS, PcKey::Minus}, {SDL_SCANCODE_EQUALS, PcKey::Equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace}, {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_Q, PcKey::Q}, {SDL_SCANCODE_W, PcKey::W}, {SDL_SCANCODE_E, PcKey::E},
    {SDL_SCANCODE_R, PcKey::R}, {SDL_SCANCODE_T, PcKey::T}, {SDL_SCANCODE_Y, PcKey::Y},
    {SDL_SCANCODE_U, PcKey::U}, {SDL_SCANCODE_I, PcKey::I}, {SDL_SCANCODE_O, PcKey::O},
    {SDL_SCANCODE_P, PcKey::P}, {SDL_SCANCODE_LEFTBRACKET, PcKey::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::RightBracket}, {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_LCTRL, PcKey::LeftCtrl},
    {SDL_SCANCODE_A, PcKey::A}, {SDL_SCANCODE_S, PcKey::S}, {SDL_SCANCODE_D, PcKey::D},
    {SDL_SCANCODE_F, PcKey::F}, {SDL_SCANCODE_G, PcKey::G}, {SDL_SCANCODE_H, PcKey::H},
    {SDL_SCANCODE_J, PcKey::J}, {SDL_SCANCODE_K, PcKey::K}, {SDL_SCANCODE_L, PcKey::L},
    {SDL_SCANCODE_SEMICOLON, PcKey::Semicolon}, {SDL_SCANCODE_APOSTROPHE, PcKey::Quote},
    {SDL_SCANCODE_GRAVE, PcKey::Backquote}, {SDL_SCANCODE_LSHIFT, PcKey::LeftShift},
    {SDL_SCANCODE_BACKSLASH, PcKey::Backslash},
    {SDL_SCANCODE_NONUSHASH, PcKey::Backslash},  // the ISO key left of Enter sits where \ is
    {SDL_SCANCODE_Z, PcKey::Z}, {SDL_SCANCODE_X, PcKey::X}, {SDL_SCANCODE_C, PcKey::C},
    {SDL_SCANCODE_V, PcKey::V}, {SDL_SCANCODE_B, PcKey::B}, {SDL_SCANCODE_N, PcKey::N},
    {SDL_SCANCODE_M, PcKey::M}, {SDL_SCANCODE_COMMA, PcKey::Comma}, {SDL_SCANCODE_PERIOD, PcKey::Period},
    {SDL_SCANCODE_SLASH, PcKey::Slash}, {SDL_SCANCODE_RSHIFT, PcKey::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::KpMultiply}, {SDL_SCANCODE_LALT, PcKey::LeftAlt},
    {SDL_SCANCODE_SPACE, PcKey::Space}, {SDL_SCANCODE_CAPSLOCK, PcKey::CapsLock},
    {SDL_SCANCODE_F1, PcKey::F1}, {SDL_SCANCODE_F2, PcKey::F2}, {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4}, {SDL_SCANCODE_F5, PcKey::F5}, {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7}, {SDL_SCANCODE_F8, PcKey::F8}, {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10}, {SDL_SCANCODE_NUMLOCKCLEAR, PcKey::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, PcKey::ScrollLock},
    {SDL_SCANCODE_KP_7, PcKey::Kp7}, {SDL_SCANCODE_KP_8, PcKey::Kp8}, {SDL_SCANCODE_KP_9, PcKey::Kp9},
    {SDL_SCANCODE_KP_MINUS, PcKey::KpMinus},
    {SDL_SCANCODE_KP_4, PcKey::Kp4}, {SDL_SCANCODE_KP_5, PcKey::Kp5}, {SDL_SCANCODE_KP_6, PcKey::Kp6},
    {SDL_SCANCODE_KP_PLUS, PcKey::KpPlus},
    {SDL_SCANCODE_KP_1, PcKey::Kp1}, {SDL_SCANCODE_KP_2, PcKey::Kp2}, {SDL_SCANCODE_KP_3, PcKey::Kp3},
    {SDL_SCANCODE_KP_0, PcKey::Kp0}, {SDL_SCANCODE_KP_PERIOD, PcKey::KpPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, PcKey::Iso102}, {SDL_SCANCODE_F11, PcKey::F11},
    {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_KP_ENTER, PcKey::KpEnter}, {SDL_SCANCODE_RCTRL, PcKey::RightCtrl},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KpDivide}, {SDL_SCANCODE_RALT, PcKey::RightAlt},
    {SDL_SCANCODE_PAUSE, PcKey::Break},
    {SDL_SCANCODE_HOME, PcKey::Home}, {SDL_SCANCODE_UP, PcKey::Up}, {SDL_SCANCODE_PAGEUP, PcKey::PgUp},
    {SDL_SCANCODE_LEFT, PcKey::Left}, {SDL_SCANCODE_RIGHT, PcKey::Right}, {SDL_SCANCODE_END, PcKey::End},
    {SDL_SCANCODE_DOWN, PcKey::Down}, {SDL_SCANCODE_PAGEDOWN, PcKey::PgDn},
    {SDL_SCANCODE_INSERT, PcKey::Insert}, {SDL_SCANCODE_DELETE, PcKey::Delete},
};

// An immediately invoked constexpr lambda fills the array at compile time. Scancodes missing from
// kPairs keep the value-initialised PcKey{}. The array is indexed by scancode, so two scancodes
// may share one PC key; the ISO key and the US backslash both give Backslash.
constexpr std::array<PcKey, SDL_NUM_SCANCODES> kTable = [] {
  std::array<PcKey, SDL_NUM_SCANCODES> t{};
  for (const Pair& p : kPairs) t[p.sdl] = p.pc;
  return t;
}();

}  // namespace

PcKey PcKeyOf(SDL_Scancode scancode) {
  // The bounds check keeps a scancode outside SDL's enumeration, such as a negative or oversized
  // value, from indexing past the array; such a scancode gives PcKey::None.
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kTable[scancode] : PcKey::None;
}

// Shift and Ctrl count from either side, but Alt counts only from the left key. With m = KMOD_RALT
// | KMOD_LSHIFT the result has Shift and no Alt, so on layouts where right Alt is AltGr it stays a
// character key. Caps and Num are passed as lock states, not as held keys.
// WindowHost::KeyDownEvent tests KMOD_ALT itself for Alt+Enter, so right Alt+Enter still toggles
// full screen.
KeyMods ModsOf(uint16_t m) {
  return vga::KeyModsOf(m & KMOD_SHIFT, m & KMOD_CTRL, m & KMOD_LALT, m & KMOD_CAPS, m & KMOD_NUM);
}

}  // namespace qbx::window
