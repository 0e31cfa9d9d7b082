// The browser's key names through the keyboard model: each place the DOM
// names is the PC key there (make and break bytes), and KeyboardEvent.key
// values type code page 437 characters or nothing.
#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace qbx::web {
namespace {

struct CodeCase {
  const char* code;
  PcKey key;
  uint8_t make0, make1;  // make1 0 for one-byte makes
};

const CodeCase kCodes[] = {
    {"KeyA", PcKey::A, 0x1E, 0},           {"Digit2", PcKey::D2, 0x03, 0},
    {"Escape", PcKey::Esc, 0x01, 0},       {"Enter", PcKey::Enter, 0x1C, 0},
    {"NumpadEnter", PcKey::KpEnter, 0xE0, 0x1C}, {"ArrowDown", PcKey::Down, 0xE0, 0x50},
    {"ArrowUp", PcKey::Up, 0xE0, 0x48},    {"PageDown", PcKey::PgDn, 0xE0, 0x51},
    {"Home", PcKey::Home, 0xE0, 0x47},     {"F10", PcKey::F10, 0x44, 0},
    {"IntlBackslash", PcKey::Iso102, 0x56, 0}, {"ControlRight", PcKey::RightCtrl, 0xE0, 0x1D},
    {"Pause", PcKey::Break, 0xE0, 0x46},   {"Numpad7", PcKey::Kp7, 0x47, 0},
};

TEST(WebKeys, CodesArePcKeysWithTheirMakeBytes) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PcKeyOfCode(c.code), c.key);
    const ScanBytes make = MakeBytes(c.key);
    EXPECT_EQ(make.bytes[0], c.make0);
    if (c.make1) {
      EXPECT_EQ(make.bytes[1], c.make1);
    }
  }
}

TEST(WebKeys, KeysAPcDoesNotHaveAreNone) {
  for (const char* code : {"", "MetaLeft", "ContextMenu", "AudioVolumeUp", "F13", "Keya"})
    EXPECT_EQ(PcKeyOfCode(code), PcKey::None) << code;
}

TEST(WebKeys, TypedCharactersInCodePage437) {
  struct {
    const char* key;
    std::optional<uint8_t> ch;
  } cases[] = {
      {"a", 'a'}, {"Z", 'Z'}, {" ", ' '}, {"~", '~'},
      {"\xC3\xA9", 0x82},   // é
      {"\xC3\x9F", 0xE1},   // ß
      {"\xC2\xA2", 0x9B},   // ¢
      {"\xE2\x82\xAC", std::nullopt},  // € is not in code page 437
      {"Enter", std::nullopt}, {"Dead", std::nullopt}, {"ArrowUp", std::nullopt}, {"", std::nullopt},
      {"\x7F", std::nullopt}, {"ab", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedChar(c.key), c.ch) << c.key;
}

}  // namespace
}  // namespace qbx::web
