/*
 * Decides from $TERM, $COLORTERM and the terminfo entry whether a full-screen program can draw
 * here, and in which colour mode. An unset TERM, an unknown, generic or hardcopy type, or one
 * without cursor addressing gives an unusable result whose problem line tells the user what to do.
 * With no terminfo database at all, only the name is judged, and only "dumb" is refused.
 */
#include "hosts/terminal/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hosts/terminal/terminfo.h"

namespace qbx::term {

namespace {

// True colour when COLORTERM says truecolor or 24bit, or when the name ends in -direct; a null
// COLORTERM leaves only the name test.
bool TrueColorNamed(std::string_view term, const char* colorterm) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) return true;
  return term.ends_with("-direct");
}

// The name alone, for a system without a terminfo database.
ColorMode ColorsByName(std::string_view term) {
  // Examples: xterm-256color gives Indexed256; linux, vt100 or ansi give Ansi16; an unrecognised
  // name such as xterm falls through to Indexed256.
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

TerminalCaps Unknown(std::string_view term) {
  return Unusable("terminal type '" + std::string(term) + "' unknown here (no terminfo entry); try TERM=xterm-256color");
}

std::string NoCursorAddressing(std::string_view term) {
  return "this terminal (TERM=" + std::string(term) + ") cannot move the cursor, which a full-screen program needs";
}

}  // namespace

TerminalCaps ReadTerminalCaps(const char* term, const char* colorterm) {
  const std::string_view name = term ? term : "";
  if (name.empty()) return Unusable("TERM is not set; set it to the terminal's type, for example TERM=xterm-256color");

  TerminfoEntry entry;
  switch (FindTerminfo(name, TerminfoDirectories(std::getenv), entry)) {
    case TerminfoLookup::NoDatabase: {
      // No terminfo database here: go by the name.
      if (name == "dumb") return Unusable(NoCursorAddressing(name));
      TerminalCaps caps;
      caps.colors = TrueColorNamed(name, colorterm) ? ColorMode::TrueColor : ColorsByName(name);
      return caps;
    }
    case TerminfoLookup::NotFound:
      return Unknown(name);
    case TerminfoLookup::Found:
      break;
  }
  // A generic type or a printing terminal is none to draw on, as curses
  // programs find too.
  if (entry.generic || entry.hardcopy) return Unknown(name);
  if (!entry.cursor_address) return Unusable(NoCursorAddressing(name));
  TerminalCaps caps;
  // The RGB flag or COLORTERM wins over the colour count: an entry with 8 colours and no RGB flag
  // gives Ansi16.
  if (entry.rgb || TrueColorNamed(name, colorterm))
    caps.colors = ColorMode::TrueColor;
  else if (entry.colors >= 256)
    caps.colors = ColorMode::Indexed256;
  else
    caps.colors = ColorMode::Ansi16;
  return caps;
}

}  // namespace qbx::term
