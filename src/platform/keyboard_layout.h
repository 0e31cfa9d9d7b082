// Scan codes (set 1) of the US keyboard layout, for hosts that get
// characters from a terminal and must say which key made them.
#pragma once

#include <cstdint>

namespace qbx {

// The scan code of the key that types `ascii` on a US keyboard (with or
// without Shift; control codes by their letter key), 0 where there is none.
constexpr uint8_t UsScanCodeFor(uint8_t ascii) {
  constexpr const char* kRows[] = {
      "1234567890-=",  // 02h..0Dh
      "qwertyuiop[]",  // 10h..1Bh
      "asdfghjkl;'`",  // 1Eh..29h
      "\\zxcvbnm,./",  // 2Bh..35h
  };
  constexpr const char* kShiftedRows[] = {
      "!@#$%^&*()_+",
      "QWERTYUIOP{}",
      "ASDFGHJKL:\"~",
      "|ZXCVBNM<>?",
  };
  constexpr uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  switch (ascii) {
    case 27: return 0x01;
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 13: return 0x1C;
    case 32: return 0x39;
    case 127: return 0x0E;  // Ctrl-Backspace
    default: break;
  }
  if (ascii >= 1 && ascii <= 26) ascii = static_cast<uint8_t>('a' + ascii - 1);  // Ctrl-letter
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i] != 0; ++i)
      if (kRows[r][i] == static_cast<char>(ascii) || kShiftedRows[r][i] == static_cast<char>(ascii))
        return static_cast<uint8_t>(kFirst[r] + i);
  return 0;
}

}  // namespace qbx
