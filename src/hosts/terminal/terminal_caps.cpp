#include "hosts/terminal/terminal_caps.h"

#include <curses.h>
#include <term.h>

#include <cstring>
#include <string_view>

namespace qbx::term {

namespace {

bool TrueColorNamed(std::string_view term, const char* colorterm) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) return true;
  return term.ends_with("-direct");
}

// The name alone, for a system without a terminfo database.
ColorMode ColorsByName(std::string_view term) {
  if (term.find("256") != std::string_view::npos) return ColorMode::Indexed256;
  if (term == "linux" || term.starts_with("vt") || term.starts_with("ansi") || term.starts_with("cons") ||
      term.find("16color") != std::string_view::npos)
    return ColorMode::Ansi16;
  return ColorMode::Indexed256;
}

TerminalCaps Unusable(std::string problem) {
  TerminalCaps caps;
  caps.usable = false;
  caps.problem = std::move(problem);
  return caps;
}

std::string NoCursorAddressing(std::string_view term) {
  return "this terminal (TERM=" + std::string(term) + ") cannot move the cursor, which a full-screen program needs";
}

}  // namespace

TerminalCaps ReadTerminalCaps(const char* term, const char* colorterm) {
  const std::string_view name = term ? term : "";
  if (name.empty()) return Unusable("TERM is not set; set it to the terminal's type, for example TERM=xterm-256color");

  int status = 0;
  // -1: no file descriptor, so terminfo asks nothing of the terminal.
  if (setupterm(term, -1, &status) != OK) {
    if (status == -1) {
      // No terminfo database here: go by the name.
      TerminalCaps caps;
      caps.colors = TrueColorNamed(name, colorterm) ? ColorMode::TrueColor : ColorsByName(name);
      if (name == "dumb") return Unusable(NoCursorAddressing(name));
      return caps;
    }
    return Unusable("terminal type '" + std::string(name) +
                    "' unknown here (no terminfo entry); try TERM=xterm-256color");
  }
  char cup_name[] = "cup";
  char hc_name[] = "hc";
  char colors_name[] = "colors";
  char rgb_name[] = "RGB";
  const char* cup = tigetstr(cup_name);
  const bool hardcopy = tigetflag(hc_name) > 0;
  const int colors = tigetnum(colors_name);
  const bool rgb = tigetflag(rgb_name) > 0 || tigetnum(rgb_name) > 0;
  const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && !hardcopy;
  del_curterm(cur_term);

  if (!addressable)
    return Unusable(NoCursorAddressing(name));
  TerminalCaps caps;
  if (rgb || TrueColorNamed(name, colorterm))
    caps.colors = ColorMode::TrueColor;
  else if (colors >= 256)
    caps.colors = ColorMode::Indexed256;
  else
    caps.colors = ColorMode::Ansi16;
  return caps;
}

}  // namespace qbx::term
