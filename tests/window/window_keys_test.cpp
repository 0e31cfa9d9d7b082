// SDL's keys through the keyboard model: each physical key's make and
// break bytes and the BIOS word it gives in each shift state.
#include "hosts/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbx::window {
namespace {

using vga::KeyDownAction;
using vga::OnKeyDown;

// Copies the first size bytes of a ScanBytes into a vector so that gtest can compare and print
// whole sequences; keypad Enter's make, for example, becomes {0xE0, 0x1C}.
std::vector<uint8_t> Bytes(ScanBytes b) { return {b.bytes, b.bytes + b.size}; }

// One case: an SDL scancode and SDL modifier mask, the make and break sequences expected for its
// PcKey, and what OnKeyDown should do with that key in that shift state.
struct KeyCase {
  SDL_Scancode sdl;
  uint16_t mods;
  std::vector<uint8_t> make, brk;
  KeyDownAction::Kind kind;
  uint16_t word;
};

using Kind = KeyDownAction::Kind;

// In the expected data each break is the make with the top bit set on its last byte and any E0
// prefix kept (A: 1E to 9E, Up: E0 48 to E0 C8). Each word is the scan code in the high byte and
// the character in the low byte (0x1E61 is 1Eh with 'a'), and Alt+A has character 0.
const KeyCase kCases[] = {
    {SDL_SCANCODE_A, KMOD_NONE, {0x1E}, {0x9E}, Kind::Text, 0x1E61},
    {SDL_SCANCODE_A, KMOD_LSHIFT, {0x1E}, {0x9E}, Kind::Text, 0x1E41},
    {SDL_SCANCODE_A, KMOD_CAPS, {0x1E}, {0x9E}, Kind::Text, 0x1E41},
    {SDL_SCANCODE_A, KMOD_LCTRL, {0x1E}, {0x9E}, Kind::Word, 0x1E01},
    {SDL_SCANCODE_A, KMOD_LALT, {0x1E}, {0x9E}, Kind::Word, 0x1E00},
    {SDL_SCANCODE_2, KMOD_RSHIFT, {0x03}, {0x83}, Kind::Text, 0x0340},
    {SDL_SCANCODE_SPACE, KMOD_NONE, {0x39}, {0xB9}, Kind::Text, 0x3920},
    {SDL_SCANCODE_RETURN, KMOD_NONE, {0x1C}, {0x9C}, Kind::Word, 0x1C0D},
    {SDL_SCANCODE_KP_ENTER, KMOD_NONE, {0xE0, 0x1C}, {0xE0, 0x9C}, Kind::Word, 0x1C0D},
    {SDL_SCANCODE_ESCAPE, KMOD_NONE, {0x01}, {0x81}, Kind::Word, 0x011B},
    {SDL_SCANCODE_BACKSPACE, KMOD_NONE, {0x0E}, {0x8E}, Kind::Word, 0x0E08},
    {SDL_SCANCODE_TAB, KMOD_NONE, {0x0F}, {0x8F}, Kind::Word, 0x0F09},
    {SDL_SCANCODE_TAB, KMOD_SHIFT, {0x0F}, {0x8F}, Kind::Word, 0x0F00},
    {SDL_SCANCODE_UP, KMOD_NONE, {0xE0, 0x48}, {0xE0, 0xC8}, Kind::Word, 0x4800},
    {SDL_SCANCODE_DOWN, KMOD_NONE, {0xE0, 0x50}, {0xE0, 0xD0}, Kind::Word, 0x5000},
    {SDL_SCANCODE_LEFT, KMOD_LCTRL, {0xE0, 0x4B}, {0xE0, 0xCB}, Kind::Word, 0x7300},
    {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {0xE0, 0x51}, {0xE0, 0xD1}, Kind::Word, 0x5100},
    {SDL_SCANCODE_INSERT, KMOD_NONE, {0xE0, 0x52}, {0xE0, 0xD2}, Kind::Word, 0x5200},
    {SDL_SCANCODE_DELETE, KMOD_NONE, {0xE0, 0x53}, {0xE0, 0xD3}, Kind::Word, 0x5300},
    {SDL_SCANCODE_KP_8, KMOD_NONE, {0x48}, {0xC8}, Kind::Word, 0x4800},  // keypad Up without NumLock
    {SDL_SCANCODE_KP_8, KMOD_NUM, {0x48}, {0xC8}, Kind::Text, 0x4838},
    {SDL_SCANCODE_F1, KMOD_NONE, {0x3B}, {0xBB}, Kind::Word, 0x3B00},
    {SDL_SCANCODE_F10, KMOD_SHIFT, {0x44}, {0xC4}, Kind::Word, 0x5D00},
    {SDL_SCANCODE_F12, KMOD_NONE, {0x58}, {0xD8}, Kind::Word, 0x8600},
    {SDL_SCANCODE_LCTRL, KMOD_LCTRL, {0x1D}, {0x9D}, Kind::Nothing, 0},
    {SDL_SCANCODE_RCTRL, KMOD_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}, Kind::Nothing, 0},
    {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {0x2A}, {0xAA}, Kind::Nothing, 0},
    {SDL_SCANCODE_RALT, KMOD_RALT, {0xE0, 0x38}, {0xE0, 0xB8}, Kind::Nothing, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, {0x56}, {0xD6}, Kind::Text, 0x565C},
    {SDL_SCANCODE_C, KMOD_LCTRL, {0x2E}, {0xAE}, Kind::CtrlBreak, 0},
    {SDL_SCANCODE_PAUSE, KMOD_RCTRL, {0xE0, 0x46}, {0xE0, 0xC6}, Kind::CtrlBreak, 0},
};

TEST(WindowKeys, ScancodeToMakeBreakAndBiosWord) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE("SDL scancode " + std::to_string(c.sdl) + ", modifiers " + std::to_string(c.mods));
    const PcKey key = PcKeyOf(c.sdl);
    // ASSERT_NE returns from the whole test, so a scancode with no PcKey leaves every later case
    // unchecked.
    ASSERT_NE(key, PcKey::None);
    EXPECT_EQ(Bytes(MakeBytes(key)), c.make);
    EXPECT_EQ(Bytes(BreakBytes(key)), c.brk);
    const KeyDownAction action = OnKeyDown(key, ModsOf(c.mods));
    EXPECT_EQ(action.kind, c.kind);
    // Nothing and CtrlBreak carry no word, so their word field of 0 is never compared.
    if (c.kind == Kind::Word || c.kind == Kind::Text) {
      EXPECT_EQ(action.word, c.word);
    }
  }
}

TEST(WindowKeys, KeysAPcDoesNotHaveAreNone) {
  for (SDL_Scancode sc : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_LGUI, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_F13,
                          SDL_SCANCODE_VOLUMEUP, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)})
    EXPECT_EQ(PcKeyOf(sc), PcKey::None) << sc;
}

TEST(WindowKeys, EveryPcKeyHasAPlace) {
  // Each key of the model is reachable from some SDL scancode.
  std::vector<bool> seen(static_cast<size_t>(PcKey::kCount));
  // Using PcKeyOf's result as an index needs every result to be below PcKey::kCount.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) seen[static_cast<size_t>(PcKeyOf(static_cast<SDL_Scancode>(sc)))] = true;
  // The loop starts at 1, so the key at index 0 need not come from any scancode.
  for (size_t k = 1; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << "PcKey " << k;
}

TEST(WindowKeys, RightAltIsAltGrNotAlt) {
  // Right Alt on its own gives no modifier at all, while left Alt with left Shift gives both flags
  // together.
  EXPECT_EQ(ModsOf(KMOD_RALT), kModNone);
  EXPECT_EQ(ModsOf(KMOD_LALT | KMOD_LSHIFT), kModAlt | kModShift);
}

}  // namespace
}  // namespace qbx::window
