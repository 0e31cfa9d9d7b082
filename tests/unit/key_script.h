// Keys for scripted-host tests, written as text: plain characters are typed
// as they are, <Name> is a named key and <#n> the character code n, e.g.
//   AddKeys(host, "ab<Left><Del><Enter><#130>");
// Every key comes 1 ms after the one before, so the program waits for each
// one and a host.on_wait observer sees the screen before every key.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hosts/scripted/scripted_host.h"

namespace qbx::test {

inline void AddKey(ScriptedHost& host, std::string_view name) {
  struct Named {
    std::string_view name;
    uint8_t ascii;
    uint8_t scan;
  };
  // ascii 0 marks an extended key.
  static constexpr Named kKeys[] = {
      {"Enter", 13, kScanEnter}, {"Tab", 9, kScanTab},       {"Esc", 27, kScanEsc},     {"BS", 8, kScanBackspace},
      {"^Y", 25, 0x15},          {"Home", 0, kScanHome},     {"Left", 0, kScanLeft},    {"Right", 0, kScanRight},
      {"End", 0, kScanEnd},      {"Ins", 0, kScanIns},       {"Del", 0, kScanDel},      {"Up", 0, kScanUp},
      {"Down", 0, kScanDown},    {"PgUp", 0, kScanPgUp},     {"PgDn", 0, kScanPgDn},    {"F1", 0, 59},
      {"F2", 0, 60},             {"F5", 0, 63},              {"F10", 0, 68},            {"ShiftTab", 0, 0x0F},
      {"CtrlLeft", 0, 0x73},     {"AltX", 0, 0x2D},          {"F11", 0, 0x85},          {"Ext0", 0, 0},
  };
  host.After(1);
  if (name.size() > 1 && name[0] == '#') {
    host.Key(static_cast<uint8_t>(std::stoi(std::string(name.substr(1)))));
    return;
  }
  for (const Named& k : kKeys) {
    if (k.name != name) continue;
    if (k.ascii == 0)
      host.Extended(k.scan);
    else
      host.Key(k.ascii, k.scan);
    return;
  }
  throw std::invalid_argument("unknown key <" + std::string(name) + ">");
}

inline void AddKeys(ScriptedHost& host, std::string_view keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '<') {
      const std::size_t end = keys.find('>', i);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed <");
      AddKey(host, keys.substr(i + 1, end - i - 1));
      i = end;
    } else {
      host.After(1);
      host.Type(keys.substr(i, 1));
    }
  }
}

// `key` repeated n times.
inline std::string Repeat(std::string_view key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

}  // namespace qbx::test
