// The terminfo database, read the way ncurses reads it, for the few
// capabilities the program asks about: no library to load at start, one
// small file read once.
//
// A compiled entry (term(5)) is a little-endian file: a header of six
// 16-bit numbers (the magic, 0432 or 01036 for 32-bit numbers; the sizes
// of the names, flags, numbers, strings and string table), those sections,
// then ncurses' extended capabilities (user-defined ones such as RGB) with
// their names in a table of their own. Entries live in a directory per
// first character (x/xterm), or per its hexadecimal code (78/xterm).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::term {

// What an entry says, of what the program asks.
struct TerminfoEntry {
  bool cursor_address = false;  // cup: the cursor can be placed anywhere
  bool hardcopy = false;        // hc: a printing terminal
  bool generic = false;         // gn: a generic type, too vague to draw on
  int colors = -1;              // colors, -1 if the entry has none
  bool rgb = false;             // RGB (extended), a flag or a number: 24-bit colour
};

// Reads a compiled entry; nothing if the bytes are not one (a bad magic,
// sizes beyond the file, a string outside its table).
std::optional<TerminfoEntry> ParseTerminfo(std::string_view file);

// The directories searched, in ncurses' order: $TERMINFO, $HOME/.terminfo,
// each of $TERMINFO_DIRS (an empty one standing for /usr/share/terminfo),
// then the system's own. `env` reads a variable (null if unset).
std::vector<std::string> TerminfoDirectories(const std::function<const char*(const char*)>& env);

enum class TerminfoLookup {
  Found,
  NotFound,    // no entry of that name (or only broken ones)
  NoDatabase,  // none of the directories is there
};

// Looks `name` up in `dirs`, the first good entry winning. A name that
// could reach outside a directory ("", ".", "..", anything with a slash)
// is never found.
TerminfoLookup FindTerminfo(std::string_view name, const std::vector<std::string>& dirs, TerminfoEntry& entry);

}  // namespace qbx::term
