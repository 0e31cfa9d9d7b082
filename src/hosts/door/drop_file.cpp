/*
 * Reads a board's drop file, at most kMaxDropFileBytes, and fills a DropFile. ReadDropFile loads
 * the bytes and picks DOOR.SYS or DOOR32.SYS by the file's name or its first line. Lines splits
 * the text, and a Reader checks the counts and numbered fields, writing the first failure into the
 * caller's error string. Names are kept as printable code page 437 bytes. Bad lines are quoted,
 * escaped and cut short in the error.
 */
#include "hosts/door/drop_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qbx::door {

namespace {

// Splits into lines, CR LF or LF; a DOS end-of-file mark ends the text.
std::vector<std::string_view> Lines(std::string_view text) {
  // Anything after the first end-of-file mark is dropped, even if more lines follow it.
  if (const size_t eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string_view> lines;
  // A blank line in the middle is kept, so the field numbers stay in step. A final newline adds no
  // empty line: "a\r\nb\n" gives {"a", "b"}.
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A name as the program may show it: printable code page 437 bytes only.
std::string Text(std::string_view s) {
  std::string out;
  // Control bytes are dropped, not replaced, so an inner tab joins the words. Bytes 0x80 and up
  // are kept as code page 437.
  for (unsigned char c : Trim(s))
    if (c >= 0x20 && c != 0x7f) out.push_back(static_cast<char>(c));
  return out;
}

// A line as an error shows it: in quotes, control codes and bytes beyond
// ASCII escaped (\x1b), and only its first kShownBytes bytes, so a broken
// file can neither drive the sysop's terminal nor flood the board's log.
constexpr size_t kShownBytes = 40;
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  // The cut counts input bytes. Escapes can make the quoted text up to four times as long.
  for (size_t i = 0; i < s.size() && i < kShownBytes; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  // The full length is added so that a cut line still shows its size.
  if (s.size() > kShownBytes) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

class Reader {
 public:
  Reader(const char* format, std::vector<std::string_view> lines, std::string& error)
      : format_(format), lines_(std::move(lines)), error_(error) {}

  // Line and Number index without bounds checks, so callers must first make sure of n with Need or
  // Has.
  bool Need(size_t count) {
    if (lines_.size() >= count) return true;
    error_ = std::string(format_) + " is too short: " + std::to_string(lines_.size()) + " lines, at least " +
             std::to_string(count) + " needed";
    return false;
  }
  // Line numbers start at 1, as the formats number them. Spaces and tabs at either end are
  // trimmed.
  std::string_view Line(int n) const { return Trim(lines_[static_cast<size_t>(n - 1)]); }
  bool Has(int n) const { return lines_.size() >= static_cast<size_t>(n); }

  // A whole number in [low, high] on line n. With `cap`, any larger one
  // (however many digits it has) is taken as `high`.
  template <typename T>
  bool Number(int n, const char* what, long low, long high, T& out, bool cap = false) {
    const std::string_view s = Line(n);
    long v = 0;
    // from_chars takes a leading '-' but no '+' or inner spaces.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Every byte must be used, so "12abc" is not a number.
    const bool whole = !s.empty() && end == s.data() + s.size();
    // With cap, "9999" against a high of 1440 gives 1440. So does a number too long for long. A
    // negative number is never capped: it fails.
    if (cap && whole && s[0] != '-' && (ec == std::errc::result_out_of_range || (ec == std::errc() && v > high))) {
      out = static_cast<T>(high);
      return true;
    }
    if (!whole || ec != std::errc()) return Fail(n, what, Quoted(s) + " is not a number");
    if (v < low || v > high)
      return Fail(n, what, std::to_string(v) + " is out of range (" + std::to_string(low) +
                               (cap ? " or more)" : " to " + std::to_string(high) + ")"));
    out = static_cast<T>(v);
    return true;
  }

  // Fail always returns false, so a check can return it directly.
  bool Fail(int n, const char* what, const std::string& why) {
    error_ = std::string(format_) + " line " + std::to_string(n) + " (" + what + "): " + why;
    return false;
  }

 private:
  const char* format_;
  std::vector<std::string_view> lines_;
  std::string& error_;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool NamesComPort(std::string_view line) {
  line = Trim(line);
  // Only the "com" prefix, the trailing colon and a length of five or more are checked here.
  // ParseDoorSys checks the digits.
  return line.size() >= 5 && EqualsIgnoringCase(line.substr(0, 3), "com") && line.back() == ':';
}

}  // namespace

bool ParseDoor32Sys(std::string_view text, DropFile& out, std::string& error) {
  Reader r("DOOR32.SYS", Lines(text), error);
  DropFile d;
  int comm = 0, emulation = 0;
  if (!r.Need(11) || !r.Number(1, "comm type", 0, 2, comm) || !r.Number(2, "comm handle", 0, 65535, d.handle) ||
      !r.Number(3, "baud rate", 0, 100'000'000, d.baud) || !r.Number(8, "security level", 0, 65535, d.security) ||
      !r.Number(9, "minutes left", 0, kMaxMinutesLeft, d.minutes_left, /*cap=*/true) ||
      !r.Number(10, "emulation", 0, 4, emulation) || !r.Number(11, "node", 0, 65535, d.node))
    return false;
  // minutes_left is at most kMaxMinutesLeft, so this is at most 86400 and fits an int.
  d.seconds_left = d.minutes_left * 60;
  d.comm = static_cast<CommType>(comm);
  // A handle of -1 makes RunDoor use standard input and output.
  if (d.comm == CommType::Local) d.handle = -1;  // a local caller sits at the console
  d.bbs_name = Text(r.Line(4));
  d.real_name = Text(r.Line(6));
  d.alias = Text(r.Line(7));
  // Any emulation from 1 to 4 counts as ANSI.
  d.ansi = emulation != 0;
  out = std::move(d);
  return true;
}

bool ParseDoorSys(std::string_view text, DropFile& out, std::string& error) {
  const std::vector<std::string_view> lines = Lines(text);
  // The lines are kept here because a second Reader reads them too.
  Reader r("DOOR.SYS", lines, error);
  DropFile d;
  if (!r.Need(20)) return false;
  const std::string_view port = r.Line(1);
  int port_number = 0;
  if (!NamesComPort(port)) return r.Fail(1, "comm port", Quoted(port) + " is not COM0: to COM99:");
  {
    // The text between "COM" and ':'. "COM12:" gives 12, while "COM:" or "COMx:" fails.
    const std::string_view digits = port.substr(3, port.size() - 4);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port_number);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port_number < 0 ||
        port_number > 99)
      return r.Fail(1, "comm port", Quoted(port) + " is not COM0: to COM99:");
  }
  if (!r.Number(2, "baud rate", 0, 100'000'000, d.baud) || !r.Number(4, "node", 0, 65535, d.node) ||
      !r.Number(15, "security level", 0, 65535, d.security) ||
      !r.Number(19, "minutes left", 0, kMaxMinutesLeft, d.minutes_left, /*cap=*/true))
    return false;
  // Some boards leave the seconds 0 or out of step; the minutes always count.
  int seconds = 0;
  std::string ignored;
  // A throwaway error keeps a bad seconds line from failing the parse or replacing the error.
  Reader seconds_reader("DOOR.SYS", lines, ignored);
  // The seconds count only if they agree in whole minutes. With 30 minutes, 1830 is taken, but
  // 1700 falls back to 1800. A 0 also falls back.
  if (seconds_reader.Number(18, "seconds left", 1, kMaxMinutesLeft * 60, seconds) && seconds / 60 == d.minutes_left)
    d.seconds_left = seconds;
  else
    d.seconds_left = d.minutes_left * 60;
  const std::string_view graphics = r.Line(20);
  // RIP counts as ANSI, and 7E as plain text.
  if (EqualsIgnoringCase(graphics, "GR") || EqualsIgnoringCase(graphics, "RIP"))
    d.ansi = true;
  else if (EqualsIgnoringCase(graphics, "NG") || EqualsIgnoringCase(graphics, "7E"))
    d.ansi = false;
  else
    return r.Fail(20, "graphics mode", Quoted(graphics) + " is not GR, NG or 7E");
  // DOOR.SYS never says telnet, and the handle stays -1.
  d.comm = port_number == 0 ? CommType::Local : CommType::Serial;
  d.real_name = Text(r.Line(10));
  d.location = Text(r.Line(11));
  d.alias = r.Has(36) ? Text(r.Line(36)) : std::string();
  if (d.alias.empty()) d.alias = d.real_name;
  out = std::move(d);
  return true;
}

bool ReadDropFile(const std::string& path, DropFile& out, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of child processes. O_NONBLOCK keeps open from waiting on a
  // FIFO with no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read the drop file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the drop file " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The size is checked after each read, so at most one buffer beyond the limit is held.
    if (text.size() > kMaxDropFileBytes) {
      ::close(fd);
      error = "the drop file " + path + " is too large to be a drop file";
      return false;
    }
  }
  ::close(fd);
  const size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t nl = text.find('\n');
  // A name of door.sys picks DOOR.SYS, and door32.sys picks DOOR32.SYS. Any other name goes by
  // whether the first line, or the whole text if it has no newline, names a COM port.
  const bool door_sys = EqualsIgnoringCase(name, "door.sys") ||
                        (!EqualsIgnoringCase(name, "door32.sys") && NamesComPort(std::string_view(text).substr(0, nl)));
  if (door_sys ? ParseDoorSys(text, out, error) : ParseDoor32Sys(text, out, error)) return true;
  // The parser's message gets the path in front, so the board's log shows which file it was.
  error = path + ": " + error;
  return false;
}

}  // namespace qbx::door
