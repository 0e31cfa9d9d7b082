#include "hosts/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qbx::term {

namespace {

// Where the standard capabilities stand in their sections (term.h's order).
constexpr int kGenericType = 6;     // gn, a flag
constexpr int kHardCopy = 7;        // hc, a flag
constexpr int kMaxColors = 13;      // colors, a number
constexpr int kCursorAddress = 10;  // cup, a string

constexpr uint16_t kMagicLegacy = 0432;
constexpr uint16_t kMagic32 = 01036;
// ncurses refuses larger entries.
constexpr size_t kMaxEntrySize = 32768;

// The file, read from front to back, each read checked against its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  bool more() const { return at_ < bytes_.size(); }

  std::string_view Take(size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    const std::string_view part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  int Short() {
    const std::string_view b = Take(2);
    if (b.size() < 2) return 0;
    return static_cast<int16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
  }
  int Number(bool wide) {
    if (!wide) return Short();
    const std::string_view b = Take(4);
    if (b.size() < 4) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b[0])) |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
  }
  // Short integers start on even bytes.
  void Align() {
    if (at_ % 2 && at_ < bytes_.size()) ++at_;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The string at `offset` in `table` (up to its NUL, or the table's end, as
// ncurses reads it); an offset outside the table (-1 absent, -2
// cancelled) is no string at all.
std::optional<std::string_view> StringAt(std::string_view table, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= table.size()) return std::nullopt;
  const std::string_view rest = table.substr(static_cast<size_t>(offset));
  return rest.substr(0, rest.find('\0'));
}

bool Exists(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's bytes, if it can be read and is no larger than an entry can be.
std::optional<std::string> ReadEntryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxEntrySize)) {
    close(fd);
    return std::nullopt;
  }
  // One byte more than it said, to see it grew.
  std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > kMaxEntrySize) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::optional<TerminfoEntry> ParseTerminfo(std::string_view file) {
  Reader in(file);
  const int magic = in.Short() & 0xFFFF;
  if (magic != kMagicLegacy && magic != kMagic32) return std::nullopt;
  const bool wide = magic == kMagic32;
  const int names_size = in.Short(), bool_count = in.Short(), num_count = in.Short(), str_count = in.Short(),
            table_size = in.Short();
  if (!in.ok() || names_size < 0 || bool_count < 0 || num_count < 0 || str_count < 0 || table_size < 0)
    return std::nullopt;

  TerminfoEntry entry;
  in.Take(static_cast<size_t>(names_size));
  const std::string_view flags = in.Take(static_cast<size_t>(bool_count));
  // A flag is set by a positive byte (-2 cancels it).
  auto flag = [&flags](int i) {
    return static_cast<size_t>(i) < flags.size() && static_cast<int8_t>(flags[static_cast<size_t>(i)]) > 0;
  };
  entry.generic = flag(kGenericType);
  entry.hardcopy = flag(kHardCopy);
  in.Align();
  for (int i = 0; i < num_count; ++i) {
    const int n = in.Number(wide);
    if (i == kMaxColors && n >= 0) entry.colors = n;
  }
  std::vector<int> offsets(static_cast<size_t>(str_count));
  for (int& offset : offsets) offset = in.Short();
  const std::string_view table = in.Take(static_cast<size_t>(table_size));
  if (!in.ok()) return std::nullopt;
  entry.cursor_address = offsets.size() > kCursorAddress && StringAt(table, offsets[kCursorAddress]);

  // ncurses' extended capabilities, where the file goes on.
  in.Align();
  if (!in.more()) return entry;
  const int ext_bools = in.Short(), ext_nums = in.Short(), ext_strs = in.Short();
  in.Short();  // the items in the table: the values and the names
  const int ext_table_size = in.Short();
  // (A broken extension leaves the standard capabilities standing.)
  if (!in.ok() || ext_bools < 0 || ext_nums < 0 || ext_strs < 0 || ext_table_size < 0) return entry;
  const std::string_view ext_flags = in.Take(static_cast<size_t>(ext_bools));
  in.Align();
  std::vector<int> ext_numbers(static_cast<size_t>(ext_nums));
  for (int& n : ext_numbers) n = in.Number(wide);
  std::vector<int> value_offsets(static_cast<size_t>(ext_strs));
  for (int& offset : value_offsets) offset = in.Short();
  std::vector<int> name_offsets(static_cast<size_t>(ext_bools + ext_nums + ext_strs));
  for (int& offset : name_offsets) offset = in.Short();
  const std::string_view ext_table = in.Take(static_cast<size_t>(ext_table_size));
  if (!in.ok()) return entry;
  // The names follow the values, their offsets counted from there.
  size_t names_at = 0;
  for (int offset : value_offsets)
    if (const auto value = StringAt(ext_table, offset)) names_at += value->size() + 1;
  if (names_at > ext_table.size()) return entry;
  const std::string_view names = ext_table.substr(names_at);
  // RGB as a flag or a number (as a string it says nothing of colours).
  for (size_t i = 0; i < name_offsets.size(); ++i) {
    if (StringAt(names, name_offsets[i]) != "RGB") continue;
    if (i < ext_flags.size()) entry.rgb = static_cast<int8_t>(ext_flags[i]) > 0;
    else if (i < ext_flags.size() + ext_numbers.size()) entry.rgb = ext_numbers[i - ext_flags.size()] > 0;
  }
  return entry;
}

std::vector<std::string> TerminfoDirectories(const std::function<const char*(const char*)>& env) {
  constexpr const char* kSystemDefault = "/usr/share/terminfo";
  std::vector<std::string> dirs;
  if (const char* dir = env("TERMINFO"); dir && *dir) dirs.emplace_back(dir);
  if (const char* home = env("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = env("TERMINFO_DIRS"); list && *list) {
    const std::string_view all(list);
    for (size_t start = 0;;) {
      const size_t colon = all.find(':', start);
      const std::string_view dir = all.substr(start, colon == std::string_view::npos ? colon : colon - start);
      dirs.emplace_back(dir.empty() ? std::string_view(kSystemDefault) : dir);
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  // Debian's ncurses looks here, in this order.
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
    dirs.emplace_back(dir);
  return dirs;
}

TerminfoLookup FindTerminfo(std::string_view name, const std::vector<std::string>& dirs, TerminfoEntry& entry) {
  bool database = false;
  const bool safe = !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
                    name.find('\0') == std::string_view::npos && name.size() < 256;
  // The entry's directory: its first character, or that character's code
  // in two hexadecimal digits.
  std::string letter, hex;
  if (safe) {
    const auto first = static_cast<unsigned char>(name[0]);
    letter.assign(1, name[0]);
    hex = {"0123456789abcdef"[first >> 4], "0123456789abcdef"[first & 15]};
  }
  for (const std::string& dir : dirs) {
    if (!Exists(dir)) continue;
    database = true;
    if (!safe) continue;
    for (const std::string& sub : {letter, hex}) {
      const auto bytes = ReadEntryFile(dir + "/" + sub + "/" + std::string(name));
      if (!bytes) continue;
      if (const auto parsed = ParseTerminfo(*bytes)) {
        entry = *parsed;
        return TerminfoLookup::Found;
      }
    }
  }
  return database ? TerminfoLookup::NotFound : TerminfoLookup::NoDatabase;
}

}  // namespace qbx::term
