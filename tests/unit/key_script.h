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
    PcKey key;
    KeyMods mods;
  };
  static constexpr Named kKeys[] = {
      {"Enter", PcKey::Enter, kModNone}, {"Tab", PcKey::Tab, kModNone},     {"Esc", PcKey::Esc, kModNone},
      {"BS", PcKey::Backspace, kModNone}, {"^Y", PcKey::Y, kModCtrl},        {"Home", PcKey::Home, kModNone},
      {"Left", PcKey::Left, kModNone},    {"Right", PcKey::Right, kModNone}, {"End", PcKey::End, kModNone},
      {"Ins", PcKey::Insert, kModNone},   {"Del", PcKey::Delete, kModNone},  {"Up", PcKey::Up, kModNone},
      {"Down", PcKey::Down, kModNone},    {"PgUp", PcKey::PgUp, kModNone},   {"PgDn", PcKey::PgDn, kModNone},
      {"F1", PcKey::F1, kModNone},        {"F2", PcKey::F2, kModNone},       {"F5", PcKey::F5, kModNone},
      {"F10", PcKey::F10, kModNone},      {"ShiftTab", PcKey::Tab, kModShift}, {"CtrlLeft", PcKey::Left, kModCtrl},
      {"AltX", PcKey::X, kModAlt},        {"F11", PcKey::F11, kModNone},
  };
  host.After(1);
  if (name.size() > 1 && name[0] == '#') {
    host.Key(static_cast<uint8_t>(std::stoi(std::string(name.substr(1)))));
    return;
  }
  if (name == "Ext0") {  // the 0 of an extended key with no code after it
    host.Key(0, 0);
    return;
  }
  for (const Named& k : kKeys) {
    if (k.name != name) continue;
    host.Press(k.key, k.mods);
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
