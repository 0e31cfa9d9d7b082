// The terminfo reader on entries made here: both number formats, ncurses'
// extended capabilities, damaged files, and the directories it searches.
#include "hosts/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace qbx::term {
namespace {

// A compiled entry as tic writes it.
struct EntrySpec {
  // When set, the magic becomes 01036 and every number, standard or extended, is written as two
  // shorts, low half first.
  bool wide = false;  // 32-bit numbers (magic 01036)
  std::string names = "test|a test terminal";
  std::vector<int8_t> flags;
  std::vector<int> numbers;
  // Each key must be below string_count, since it indexes the offsets vector directly. std::map
  // yields the keys in ascending order, so the table is laid out by index.
  std::map<int, std::string> strings;  // by index; the rest absent
  // The number of string slots written. Slots with no entry in strings get offset -1, which marks
  // them absent.
  int string_count = 0;
  // Extended capabilities: name and value (flag, number or string).
  std::vector<std::pair<std::string, int>> ext_flags, ext_numbers;
  std::vector<std::pair<std::string, std::string>> ext_strings;
};

// Writes a little-endian 16-bit value from the low bits of v. For example, -1 becomes FF FF and
// 0432 becomes 1A 01.
void Short(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// For wide entries the high half follows. For example, 0x1000000 is written as 00 00 00 01.
void Number(std::string& out, int v, bool wide) {
  Short(out, v);
  if (wide) Short(out, v >> 16);
}
// Pads with one NUL to an even offset. The numbers and the extended header must start on a 2-byte
// boundary.
void Align(std::string& out) {
  if (out.size() % 2) out += '\0';
}

// Lays out six header shorts, then the names, flags, pad, numbers, string offsets and string
// table. An extended section follows only when there are extended capabilities.
std::string Compile(const EntrySpec& e) {
  std::string table;
  std::vector<int> offsets(static_cast<size_t>(e.string_count), -1);
  for (const auto& [i, value] : e.strings) {
    offsets[static_cast<size_t>(i)] = static_cast<int>(table.size());
    table += value;
    table += '\0';
  }
  std::string out;
  Short(out, e.wide ? 01036 : 0432);
  // The names length counts the terminating NUL written after the names.
  Short(out, static_cast<int>(e.names.size() + 1));
  Short(out, static_cast<int>(e.flags.size()));
  Short(out, static_cast<int>(e.numbers.size()));
  Short(out, e.string_count);
  Short(out, static_cast<int>(table.size()));
  out += e.names;
  out += '\0';
  for (int8_t f : e.flags) out += static_cast<char>(f);
  Align(out);
  for (int n : e.numbers) Number(out, n, e.wide);
  for (int o : offsets) Short(out, o);
  out += table;
  // Without extended capabilities the entry ends right after the string table.
  if (e.ext_flags.empty() && e.ext_numbers.empty() && e.ext_strings.empty()) return out;

  Align(out);
  std::string values, names;
  std::vector<int> value_offsets, name_offsets;
  // Only extended strings get value offsets. Extended flags and numbers carry their values inline.
  for (const auto& [value_name, value] : e.ext_strings) {
    value_offsets.push_back(static_cast<int>(values.size()));
    values += value;
    values += '\0';
  }
  // Names are recorded in the order flags, numbers, strings, one per capability. Each offset is
  // measured from the start of the names table, not from the values.
  auto name = [&](const std::string& n) {
    name_offsets.push_back(static_cast<int>(names.size()));
    names += n;
    names += '\0';
  };
  for (const auto& f : e.ext_flags) name(f.first);
  for (const auto& n : e.ext_numbers) name(n.first);
  for (const auto& s : e.ext_strings) name(s.first);
  Short(out, static_cast<int>(e.ext_flags.size()));
  Short(out, static_cast<int>(e.ext_numbers.size()));
  Short(out, static_cast<int>(e.ext_strings.size()));
  // The count of offsets covers values plus names. For the as_flag case that is 2 strings + 5
  // names = 7.
  Short(out, static_cast<int>(value_offsets.size() + name_offsets.size()));
  Short(out, static_cast<int>(values.size() + names.size()));
  for (const auto& f : e.ext_flags) out += static_cast<char>(f.second);
  Align(out);
  for (const auto& n : e.ext_numbers) Number(out, n.second, e.wide);
  for (int o : value_offsets) Short(out, o);
  for (int o : name_offsets) Short(out, o);
  out += values;
  out += names;
  return out;
}

// An xterm-like entry: cup (string 10), colors (number 13).
EntrySpec Addressable(int colors) {
  EntrySpec e;
  // The header (12) plus "test|a test terminal" with its NUL (21) plus these 6 flags gives 39
  // bytes. Align adds one byte so the numbers start at 40.
  e.flags = {0, 1, 0, 0, 0, 1};  // odd, so the numbers need a pad byte
  // Fifteen numbers, all -1 (absent) except colors at index 13.
  e.numbers = std::vector<int>(15, -1);
  e.numbers[13] = colors;
  e.string_count = 40;
  e.strings[10] = "\x1b[%i%p1%d;%p2%dH";
  return e;
}

TEST(TerminfoTest, ReadsTheCapabilitiesInBothNumberFormats) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
    // 0x1000000 does not fit in 16 bits, so only the 32-bit format can carry it.
    EntrySpec e = Addressable(wide ? 0x1000000 : 256);
    e.wide = wide;
    const auto entry = ParseTerminfo(Compile(e));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->cursor_address);
    EXPECT_FALSE(entry->hardcopy);
    EXPECT_FALSE(entry->generic);
    EXPECT_EQ(entry->colors, wide ? 0x1000000 : 256);
    EXPECT_FALSE(entry->rgb);
  }
}

TEST(TerminfoTest, AbsentCancelledAndSetCapabilities) {
  // A cancelled number (-2) is expected to read as -1, the same as an absent one.
  EntrySpec e = Addressable(-2);  // colors cancelled
  // Eight flags reach index 7. A cancelled flag (-2) reads as false, like an absent one.
  e.flags = {0, 0, 0, 0, 0, 0, 1, static_cast<int8_t>(-2)};  // gn set, hc cancelled
  e.strings.clear();
  const auto entry = ParseTerminfo(Compile(e));
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->cursor_address);
  EXPECT_TRUE(entry->generic);
  EXPECT_FALSE(entry->hardcopy);
  EXPECT_EQ(entry->colors, -1);
  // An entry with no numbers or strings at all.
  EntrySpec bare;
  // No numbers and no string slots: only the flags carry data.
  bare.flags = {0, 0, 0, 0, 0, 0, 0, 1};
  const auto printer = ParseTerminfo(Compile(bare));
  ASSERT_TRUE(printer);
  EXPECT_TRUE(printer->hardcopy);
  EXPECT_FALSE(printer->cursor_address);
}

TEST(TerminfoTest, TakesRgbAsAnExtendedFlagOrNumberAmongOthers) {
  struct Case {
    const char* name;
    EntrySpec spec;
    bool rgb;
  };
  EntrySpec as_flag = Addressable(256), as_number = Addressable(256), as_string = Addressable(256),
            unset = Addressable(256), wide = Addressable(256);
  as_flag.ext_flags = {{"AX", 1}, {"RGB", 1}, {"XT", 1}};
  as_flag.ext_strings = {{"Ms", "\x1b]52;%p1%s;%p2%s\a"}, {"Se", "\x1b[2 q"}};
  as_number.ext_flags = {{"AX", 1}};
  as_number.ext_numbers = {{"U8", 1}, {"RGB", 8}};
  as_number.ext_strings = {{"kDC3", "\x1b[3;3~"}};
  // An RGB given as a string does not count, while a flag or a number does.
  as_string.ext_strings = {{"RGB", "8/8/8"}};
  unset.ext_flags = {{"AX", 1}, {"XT", 1}};
  // A name that merely starts with RGB must not match.
  unset.ext_strings = {{"RGBX", "x"}};
  wide.wide = true;
  wide.ext_numbers = {{"RGB", 24}};
  for (const Case& c : std::initializer_list<Case>{{"flag", as_flag, true},
                                                   {"number", as_number, true},
                                                   {"string", as_string, false},
                                                   {"none", unset, false},
                                                   {"32-bit number", wide, true}}) {
    SCOPED_TRACE(c.name);
    const auto entry = ParseTerminfo(Compile(c.spec));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rgb, c.rgb);
    EXPECT_TRUE(entry->cursor_address);
    EXPECT_EQ(entry->colors, 256);
  }
}

TEST(TerminfoTest, DamagedFilesAreNoEntriesAndNeverReadPastTheirEnd) {
  EntrySpec e = Addressable(256);
  e.ext_flags = {{"RGB", 1}};
  const std::string good = Compile(e);
  EXPECT_FALSE(ParseTerminfo(""));
  // These two bytes are the 16-bit magic 0432 alone, with no header after it.
  EXPECT_FALSE(ParseTerminfo(std::string("\x1a\x01", 2)));
  EXPECT_FALSE(ParseTerminfo("not a terminfo entry at all, just text"));
  std::string bad_magic = good;
  bad_magic[0] = 'x';
  EXPECT_FALSE(ParseTerminfo(bad_magic));
  // Cut anywhere: no entry, or (cut in the extension) the standard part alone.
  for (size_t n = 0; n < good.size(); ++n) {
    const auto entry = ParseTerminfo(std::string_view(good).substr(0, n));
    if (entry) EXPECT_FALSE(entry->rgb) << "cut at " << n;
  }
  // A string offset beyond the table is an absent string.
  std::string far = good;
  // The position of string 10's offset is 12 + 21 + 6 + 1 pad + 2·15 + 2·10 = 90.
  const size_t cup_offset = 12 + e.names.size() + 1 + e.flags.size() + 1 + 2 * e.numbers.size() + 2 * 10;
  // The offset 0x7F7F lies far past the short string table.
  far[cup_offset] = '\x7f';
  far[cup_offset + 1] = '\x7f';
  const auto entry = ParseTerminfo(far);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->cursor_address);
}

// A database of our own in a temporary directory.
void Install(const std::filesystem::path& dir, const std::string& sub, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir / sub);
  // The stream is opened in binary mode so that the compiled bytes reach the file unchanged.
  std::ofstream(dir / sub / name, std::ios::binary) << bytes;
}

TEST(TerminfoTest, SearchesTheDirectoriesInOrderByLetterOrHexCode) {
  test_support::TempWorkDir tmp;
  const auto a = tmp.path() / "a", b = tmp.path() / "b";
  Install(a, "q", "qterm", Compile(Addressable(8)));
  Install(b, "q", "qterm", Compile(Addressable(256)));
  Install(b, "71", "qhex", Compile(Addressable(88)));  // 'q' is 71h
  // An unreadable copy in the earlier directory is skipped. The search goes on to b, where colors
  // is 16.
  Install(a, "q", "qbroken", "broken");
  Install(b, "q", "qbroken", Compile(Addressable(16)));
  // The first directory does not exist. It must be passed over, not end the search.
  const std::vector<std::string> dirs = {(tmp.path() / "none").string(), a.string(), b.string()};
  TerminfoEntry entry;
  ASSERT_EQ(FindTerminfo("qterm", dirs, entry), TerminfoLookup::Found);
  EXPECT_EQ(entry.colors, 8);
  ASSERT_EQ(FindTerminfo("qhex", dirs, entry), TerminfoLookup::Found);
  EXPECT_EQ(entry.colors, 88);
  ASSERT_EQ(FindTerminfo("qbroken", dirs, entry), TerminfoLookup::Found);
  EXPECT_EQ(entry.colors, 16);
  EXPECT_EQ(FindTerminfo("qnone", dirs, entry), TerminfoLookup::NotFound);
  // Empty names, dot names and names containing path components are refused as NotFound rather
  // than looked up.
  for (const char* unsafe : {"", ".", "..", "q/../q/qterm", "../a/q/qterm"})
    EXPECT_EQ(FindTerminfo(unsafe, dirs, entry), TerminfoLookup::NotFound) << unsafe;
  // When no listed directory exists the result is NoDatabase, which is distinct from NotFound.
  EXPECT_EQ(FindTerminfo("qterm", {(tmp.path() / "none").string()}, entry), TerminfoLookup::NoDatabase);
}

TEST(TerminfoTest, DirectoriesFromTheEnvironmentComeFirst) {
  std::map<std::string, const char*> env = {
      {"TERMINFO", "/t"}, {"HOME", "/home/u"}, {"TERMINFO_DIRS", "/d1::/d2"}};
  // The getter stands in for getenv and returns nullptr for any unset variable.
  const auto dirs = TerminfoDirectories([&](const char* name) {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second;
  });
  ASSERT_GE(dirs.size(), 5u);
  // TERMINFO comes first, then ~/.terminfo, then TERMINFO_DIRS in order, with the empty element
  // between the two colons expanded to /usr/share/terminfo.
  EXPECT_EQ(std::vector<std::string>(dirs.begin(), dirs.begin() + 5),
            (std::vector<std::string>{"/t", "/home/u/.terminfo", "/d1", "/usr/share/terminfo", "/d2"}));
  EXPECT_EQ(dirs[5], "/etc/terminfo");
  const auto plain = TerminfoDirectories([](const char*) -> const char* { return nullptr; });
  // With no variables set, the list starts at /etc/terminfo.
  EXPECT_EQ(plain.front(), "/etc/terminfo");
}

}  // namespace
}  // namespace qbx::term
