// The keyboard model: make and break bytes, BIOS words in each shift state,
// and the US layout.
#include "platform/pc_keyboard.h"

#include <gtest/gtest.h>

#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"

namespace qbx {
namespace {

// One row of the expected model: the key, its scan code, whether it is sent after an E0 prefix,
// and its BIOS word with no modifier, Shift, Ctrl and Alt. A word is usually the scan code in the
// high byte and the character in the low byte, so Q gives 0x1071, scan 0x10 and 'q'. A zero word
// means that state buffers nothing, as every word of LeftShift and RightCtrl is.
struct WordsCase {
  PcKey key;
  uint8_t scan;
  bool e0;
  uint16_t plain, shift, ctrl, alt;
};

// The words a PC BIOS gives, as the terminal decoder has always given them.
constexpr WordsCase kWords[] = {
    {PcKey::Esc, 0x01, false, 0x011B, 0x011B, 0x011B, 0x0100},
    {PcKey::D1, 0x02, false, 0x0231, 0x0221, 0x0000, 0x7800},
    {PcKey::D2, 0x03, false, 0x0332, 0x0340, 0x0300, 0x7900},
    {PcKey::D6, 0x07, false, 0x0736, 0x075E, 0x071E, 0x7D00},
    {PcKey::Equals, 0x0D, false, 0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {PcKey::Backspace, 0x0E, false, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {PcKey::Tab, 0x0F, false, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {PcKey::Q, 0x10, false, 0x1071, 0x1051, 0x1011, 0x1000},
    {PcKey::LeftBracket, 0x1A, false, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {PcKey::Enter, 0x1C, false, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {PcKey::KpEnter, 0x1C, true, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {PcKey::Backslash, 0x2B, false, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {PcKey::C, 0x2E, false, 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {PcKey::Slash, 0x35, false, 0x352F, 0x353F, 0x0000, 0x3500},
    {PcKey::KpDivide, 0x35, true, 0x352F, 0x352F, 0x0000, 0x0000},
    {PcKey::Space, 0x39, false, 0x3920, 0x3920, 0x3920, 0x3920},
    {PcKey::F1, 0x3B, false, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {PcKey::F10, 0x44, false, 0x4400, 0x5D00, 0x6700, 0x7100},
    {PcKey::F11, 0x57, false, 0x8500, 0x8700, 0x8900, 0x8B00},
    {PcKey::F12, 0x58, false, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {PcKey::Home, 0x47, true, 0x4700, 0x4700, 0x7700, 0x9700},
    {PcKey::Up, 0x48, true, 0x4800, 0x4800, 0x8D00, 0x9800},
    {PcKey::PgUp, 0x49, true, 0x4900, 0x4900, 0x8400, 0x9900},
    {PcKey::Left, 0x4B, true, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {PcKey::Right, 0x4D, true, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {PcKey::End, 0x4F, true, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {PcKey::Down, 0x50, true, 0x5000, 0x5000, 0x9100, 0xA000},
    {PcKey::PgDn, 0x51, true, 0x5100, 0x5100, 0x7600, 0xA100},
    {PcKey::Insert, 0x52, true, 0x5200, 0x5200, 0x9200, 0xA200},
    {PcKey::Delete, 0x53, true, 0x5300, 0x5300, 0x9300, 0xA300},
    {PcKey::Kp8, 0x48, false, 0x4800, 0x4800, 0x8D00, 0x9800},
    {PcKey::Kp5, 0x4C, false, 0x4C00, 0x4C00, 0x8F00, 0x4C00},
    {PcKey::KpMinus, 0x4A, false, 0x4A2D, 0x4A2D, 0x4A1F, 0x4A00},
    {PcKey::LeftShift, 0x2A, false, 0, 0, 0, 0},
    {PcKey::RightCtrl, 0x1D, true, 0, 0, 0, 0},
};

// Checks each row against ScanCode, HasE0 and BiosWord in the four single states, then Ctrl and
// Alt together, which must give 0 for every listed key. SCOPED_TRACE tags a failure with the key's
// enum number.
TEST(PcKeyboard, EachKeyHasItsScanCodeAndBiosWords) {
  for (const WordsCase& c : kWords) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(ScanCode(c.key), c.scan);
    EXPECT_EQ(HasE0(c.key), c.e0);
    EXPECT_EQ(BiosWord(c.key), c.plain);
    EXPECT_EQ(BiosWord(c.key, kModShift), c.shift);
    EXPECT_EQ(BiosWord(c.key, kModCtrl), c.ctrl);
    EXPECT_EQ(BiosWord(c.key, kModAlt), c.alt);
    EXPECT_EQ(BiosWord(c.key, kModCtrl | kModAlt), 0) << "Ctrl+Alt buffers nothing";
  }
}

// Caps Lock changes the case of letters only, and Shift reverses it: A gives 0x1E41 ('A') with
// Caps Lock but 0x1E61 ('a') with Caps Lock and Shift, while D1 stays '1'. Num Lock turns keypad
// keys into digits unless Shift or Alt is also held; E0 grey keys ignore it.
TEST(PcKeyboard, LocksChangeLettersAndTheKeypad) {
  EXPECT_EQ(BiosWord(PcKey::A, kModCapsLock), 0x1E41);
  EXPECT_EQ(BiosWord(PcKey::A, kModCapsLock | kModShift), 0x1E61);
  EXPECT_EQ(BiosWord(PcKey::D1, kModCapsLock), 0x0231);
  EXPECT_EQ(BiosWord(PcKey::Kp7, kModNumLock), 0x4737);
  EXPECT_EQ(BiosWord(PcKey::KpPeriod, kModNumLock), 0x532E);
  EXPECT_EQ(BiosWord(PcKey::Kp0, kModNumLock | kModAlt), 0x5200);
  EXPECT_EQ(BiosWord(PcKey::Kp7, kModNumLock | kModShift), 0x4700) << "Shift undoes Num Lock";
  EXPECT_EQ(BiosWord(PcKey::Up, kModNumLock), 0x4800) << "the grey keys ignore it";
}

// A break byte is the make byte with bit 7 set, so 0x01 becomes 0x81 and 0x48 becomes 0xC8, and an
// E0 key repeats its prefix in both. The loop requires every key from 1 below kCount to have a
// scan code from 1 to 0x7F, so setting bit 7 never collides with another make byte.
TEST(PcKeyboard, MakeAndBreakBytes) {
  const auto bytes = [](ScanBytes b) { return std::vector<int>(b.bytes, b.bytes + b.size); };
  EXPECT_EQ(bytes(MakeBytes(PcKey::Esc)), (std::vector<int>{0x01}));
  EXPECT_EQ(bytes(BreakBytes(PcKey::Esc)), (std::vector<int>{0x81}));
  EXPECT_EQ(bytes(MakeBytes(PcKey::Kp8)), (std::vector<int>{0x48}));
  EXPECT_EQ(bytes(MakeBytes(PcKey::Up)), (std::vector<int>{0xE0, 0x48}));
  EXPECT_EQ(bytes(BreakBytes(PcKey::Up)), (std::vector<int>{0xE0, 0xC8}));
  EXPECT_EQ(bytes(MakeBytes(PcKey::RightAlt)), (std::vector<int>{0xE0, 0x38}));
  EXPECT_EQ(bytes(BreakBytes(PcKey::F12)), (std::vector<int>{0xD8}));
  for (int i = 1; i < static_cast<int>(PcKey::kCount); ++i) {
    const auto key = static_cast<PcKey>(i);
    EXPECT_LT(ScanCode(key), 0x80) << i;
    EXPECT_NE(ScanCode(key), 0) << i;
  }
}

// For each printable ASCII character, UsKeyFor must name a key with no modifier or Shift alone.
// BiosWord must give back that character in the low byte and the key's scan code in the high byte,
// and UsCharOf must map the key back to the character.
TEST(PcKeyboard, EveryUsCharacterRoundTripsThroughItsKey) {
  int typed = 0;
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    const UsKey us = UsKeyFor(static_cast<uint8_t>(ch));
    ASSERT_NE(us.key, PcKey::None) << "character " << ch;
    EXPECT_TRUE(us.mods == kModNone || us.mods == kModShift) << ch;
    const uint16_t word = BiosWord(us.key, us.mods);
    EXPECT_EQ(word & 0xFF, ch);
    EXPECT_EQ(word >> 8, ScanCode(us.key)) << ch;
    EXPECT_EQ(UsCharOf(us.key, us.mods == kModShift), ch);
    ++typed;
  }
  // 0x7F minus 0x20 gives 95 characters, so no character is skipped.
  EXPECT_EQ(typed, 95);
  // Control codes come from their Ctrl key or their own key.
  for (int ch : {0x01, 0x08, 0x09, 0x0A, 0x0D, 0x1A, 0x1B, 0x1C, 0x1F, 0x7F}) {
    // Only the low byte is checked here, since a control code may come from Ctrl with a letter or
    // from a key of its own such as Tab.
    const UsKey us = UsKeyFor(static_cast<uint8_t>(ch));
    ASSERT_NE(us.key, PcKey::None) << ch;
    EXPECT_EQ(BiosWord(us.key, us.mods) & 0xFF, ch);
  }
  // 0x82 lies outside ASCII, so it has no US key.
  EXPECT_EQ(UsKeyFor(0x82).key, PcKey::None);
}

// Press takes scan and e0 from the key and its word from BiosWord with the given modifiers. Typed
// looks the character up in the US layout; for 0x82, which has no key, the word is that byte alone
// with a zero scan code. CtrlBreak sets ctrl_break only on a press. no_word marks strokes whose
// word is 0.
TEST(PcKeyboard, KeyStrokesCarryTheModel) {
  const KeyStroke up = KeyStroke::Press(PcKey::Up);
  EXPECT_EQ(up.word(), 0x4800);
  EXPECT_EQ(up.scan, 0x48);
  EXPECT_TRUE(up.e0);
  EXPECT_EQ(KeyStroke::Press(PcKey::Left, kModCtrl).word(), 0x7300);
  EXPECT_EQ(KeyStroke::Release(PcKey::Kp2).action, KeyStroke::Action::Release);
  EXPECT_FALSE(KeyStroke::Release(PcKey::Kp2).e0);
  EXPECT_EQ(KeyStroke::Typed('A').word(), 0x1E41);
  EXPECT_EQ(KeyStroke::Typed(0x82).word(), 0x0082);
  const KeyStroke brk = KeyStroke::CtrlBreak(PcKey::Break);
  EXPECT_TRUE(brk.ctrl_break);
  EXPECT_TRUE(brk.e0);
  EXPECT_FALSE(KeyStroke::CtrlBreak(PcKey::C, KeyStroke::Action::Release).ctrl_break);
  EXPECT_TRUE(KeyStroke::Press(PcKey::LeftShift).no_word);
  EXPECT_TRUE(KeyStroke::Press(PcKey::A, kModCtrl | kModAlt).no_word);
  EXPECT_FALSE(KeyStroke::Press(PcKey::A).no_word);
}

// Strokes marked no_word reach no BIOS buffer, but a bare Word stroke is buffered even when it is
// 0. Once a handler is installed, the same Shift press sets its scan code's KeyDown entry to 1.
TEST(PcKeyboard, AKeyWithoutAWordReachesOnlyAHandler) {
  ScriptedHost host;
  PowerOn(host);
  DeliverKeyStroke(KeyStroke::Press(PcKey::LeftShift));
  DeliverKeyStroke(KeyStroke::Press(PcKey::X, kModCtrl | kModAlt));
  EXPECT_FALSE(BiosKeyAvailable());
  DeliverKeyStroke(KeyStroke::Word(0, 0));  // a bare word is buffered as it is
  EXPECT_EQ(BiosReadKey(), 0);
  InstallKeyboardHandler();
  DeliverKeyStroke(KeyStroke::Press(PcKey::LeftShift));
  EXPECT_EQ(KeyDown[ScanCode(PcKey::LeftShift)], 1);
  RemoveKeyboardHandler();
}

}  // namespace
}  // namespace qbx
