// The program's terminfo reader against ncurses' own (libtinfo), entry by
// entry through the whole database installed here: what the terminal host
// makes of each terminal type -- usable or not, and why, and in which
// colours -- is what it made of it when it asked ncurses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "hosts/terminal/terminal_caps.h"

// Last: <term.h> defines macros with common names (lines, columns).
#include <curses.h>
#include <term.h>

namespace qbx::term {
namespace {

// What the terminal host decided with ncurses: setupterm, then cup, hc,
// colors and RGB.
TerminalCaps ThroughNcurses(const std::string& name) {
  TerminalCaps caps;
  int status = 0;
  if (setupterm(name.c_str(), -1, &status) != OK) {
    // A printing or generic terminal's entry was read all the same.
    if (cur_term) del_curterm(cur_term);
    caps.usable = false;
    caps.problem = status == -1 ? "no database" : "unknown";
    return caps;
  }
  char cup_name[] = "cup", hc_name[] = "hc", colors_name[] = "colors", rgb_name[] = "RGB";
  const char* cup = tigetstr(cup_name);
  const bool hardcopy = tigetflag(hc_name) > 0;
  const int colors = tigetnum(colors_name);
  const bool rgb = tigetflag(rgb_name) > 0 || tigetnum(rgb_name) > 0;
  del_curterm(cur_term);
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1) || hardcopy) {
    caps.usable = false;
    caps.problem = "cannot move the cursor";
    return caps;
  }
  caps.colors = rgb || name.ends_with("-direct") ? ColorMode::TrueColor : colors >= 256 ? ColorMode::Indexed256 : ColorMode::Ansi16;
  return caps;
}

std::string Kind(const TerminalCaps& caps) {
  if (caps.usable) return "usable, colour mode " + std::to_string(static_cast<int>(caps.colors));
  if (caps.problem.find("unknown") != std::string::npos) return "unknown";
  if (caps.problem.find("cannot move the cursor") != std::string::npos) return "cannot move the cursor";
  return "unusable: " + caps.problem;
}

TEST(TerminfoNcursesTest, EveryInstalledEntryReadsAsNcursesReadsIt) {
  std::set<std::string> names;
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) names.insert(it->path().filename().string());
  }
  if (names.empty()) GTEST_SKIP() << "no terminfo database here";
  int usable = 0;
  for (const std::string& name : names) {
    const TerminalCaps ours = ReadTerminalCaps(name.c_str(), nullptr);
    EXPECT_EQ(Kind(ours), Kind(ThroughNcurses(name))) << "TERM=" << name;
    usable += ours.usable;
  }
  EXPECT_GT(usable, 0);
  // Names that ncurses would never look up, nor we.
  for (const char* name : {"x/../xterm", ".", "..", "/lib/terminfo/x/xterm"})
    EXPECT_EQ(Kind(ReadTerminalCaps(name, nullptr)), "unknown") << "TERM=" << name;
}

}  // namespace
}  // namespace qbx::term
