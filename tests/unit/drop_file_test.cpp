// Drop files: both formats, good and broken, from tables.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hosts/door/drop_file.h"
#include "test_support.h"

namespace qbx::door {
namespace {

// Appends `end` after every line, the last one included, so a joined file always ends with a line
// break; an empty vector gives "". For example, {"a", "b"} joined with "\n" gives "a\nb\n".
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// Concatenates n copies of s; n of 0 or less gives "". Builds the expected run of forty escaped
// "\x1b" sequences in a cut error message.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Builds an 11-line DOOR32.SYS. Each change is a 1-based line number and its new text, so {9,
// "-1"} replaces index 8, the minutes-left line. A number outside 1 to 11 would index past the
// vector.
std::vector<std::string> Door32(std::vector<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> lines = {"2", "7", "38400", "Mystic BBS v1.12", "42", "Jane Roe", "Zyx", "20", "45", "1", "3"};
  for (auto& [n, v] : changes) lines[static_cast<size_t>(n - 1)] = v;
  return lines;
}

// Starts from 52 lines of "0", sets the fields the tests check, applies the 1-based changes and
// only then cuts to `count` lines. A change past `count` is therefore lost. 31 lines gives the old
// format without an alias; 19 lines is one short of the minimum.
std::vector<std::string> DoorSys(std::vector<std::pair<int, std::string>> changes = {}, size_t count = 52) {
  std::vector<std::string> lines(52, "0");
  // "COM1:" reads as a serial line; "COM0:" would read as local.
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[3] = "5";
  lines[9] = "Rick Rolle";
  lines[10] = "Lewisville, Tx.";
  lines[14] = "110";
  lines[17] = "7560";
  lines[18] = "126";
  lines[19] = "GR";
  lines[35] = "Stud";
  for (auto& [n, v] : changes) lines[static_cast<size_t>(n - 1)] = v;
  lines.resize(count);
  return lines;
}

TEST(Door32Sys, ReadsEveryFieldWithEitherLineEnd) {
  // The same file must parse the same way with CRLF and with bare LF line ends.
  for (const char* end : {"\r\n", "\n"}) {
    DropFile d;
    std::string error;
    ASSERT_TRUE(ParseDoor32Sys(Join(Door32(), end), d, error)) << error;
    EXPECT_EQ(d.comm, CommType::Telnet);
    EXPECT_EQ(d.handle, 7);
    EXPECT_EQ(d.baud, 38400);
    EXPECT_EQ(d.bbs_name, "Mystic BBS v1.12");
    EXPECT_EQ(d.real_name, "Jane Roe");
    EXPECT_EQ(d.alias, "Zyx");
    EXPECT_EQ(d.security, 20);
    EXPECT_EQ(d.minutes_left, 45);
    EXPECT_TRUE(d.ansi);
    EXPECT_EQ(d.node, 3);
  }
}

TEST(Door32Sys, CommTypesAndEmulations) {
  struct Case {
    std::vector<std::pair<int, std::string>> changes;
    CommType comm;
    int handle;
    bool ansi;
  };
  const Case cases[] = {
      {{{1, "0"}}, CommType::Local, -1, true},  // a local caller: no handle
      {{{1, "1"}}, CommType::Serial, 7, true},
      {{{10, "0"}}, CommType::Telnet, 7, false},  // ASCII
      {{{10, "2"}}, CommType::Telnet, 7, true},   // Avatar clients speak ANSI too
      {{{10, "4"}, {2, " 9 "}}, CommType::Telnet, 9, true},
  };
  for (const auto& c : cases) {
    DropFile d;
    std::string error;
    ASSERT_TRUE(ParseDoor32Sys(Join(Door32(c.changes), "\r\n"), d, error)) << error;
    EXPECT_EQ(d.comm, c.comm);
    EXPECT_EQ(d.handle, c.handle);
    EXPECT_EQ(d.ansi, c.ansi);
  }
}

TEST(Door32Sys, BrokenFilesSayWhichLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  auto lines = Door32();
  // Nine lines, two short of the 11 the parser requires.
  lines.resize(9);
  const Case cases[] = {
      {"", "DOOR32.SYS is too short: 0 lines, at least 11 needed"},
      {Join(lines, "\r\n"), "DOOR32.SYS is too short: 9 lines, at least 11 needed"},
      {Join(Door32({{1, "telnet"}}), "\n"), "DOOR32.SYS line 1 (comm type): \"telnet\" is not a number"},
      {Join(Door32({{1, "3"}}), "\n"), "DOOR32.SYS line 1 (comm type): 3 is out of range (0 to 2)"},
      {Join(Door32({{2, "-1"}}), "\n"), "DOOR32.SYS line 2 (comm handle): -1 is out of range (0 to 65535)"},
      {Join(Door32({{9, "12a"}}), "\n"), "DOOR32.SYS line 9 (minutes left): \"12a\" is not a number"},
      {Join(Door32({{9, "-1"}}), "\n"), "DOOR32.SYS line 9 (minutes left): -1 is out of range (0 or more)"},
      {Join(Door32({{9, ""}}), "\n"), "DOOR32.SYS line 9 (minutes left): \"\" is not a number"},
      {Join(Door32({{10, "5"}}), "\n"), "DOOR32.SYS line 10 (emulation): 5 is out of range (0 to 4)"},
      {Join(Door32({{11, "99999999999999999999"}}), "\n"),
       "DOOR32.SYS line 11 (node): \"99999999999999999999\" is not a number"},
      // The line's bytes are shown escaped and cut, never as they are.
      {Join(Door32({{9, "1\x1b[2J\x07\"\\\xfe"}}), "\n"),
       "DOOR32.SYS line 9 (minutes left): \"1\\x1b[2J\\x07\\\"\\\\\\xfe\" is not a number"},
      {Join(Door32({{11, std::string(60000, '7')}}), "\n"),
       "DOOR32.SYS line 11 (node): \"" + std::string(40, '7') + "\"... (60000 bytes) is not a number"},
      {Join(Door32({{10, std::string(100, '\x1b')}}), "\n"),
       "DOOR32.SYS line 10 (emulation): \"" + Times("\\x1b", 40) + "\"... (100 bytes) is not a number"},
  };
  for (const auto& c : cases) {
    DropFile d;
    std::string error;
    EXPECT_FALSE(ParseDoor32Sys(c.text, d, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(DoorSys, ReadsTheFieldsOfBothLengths) {
  struct Case {
    std::vector<std::string> lines;
    CommType comm;
    std::string alias;
    bool ansi;
  };
  const Case cases[] = {
      {DoorSys(), CommType::Serial, "Stud", true},
      {DoorSys({{1, "COM0:"}}), CommType::Local, "Stud", true},
      {DoorSys({}, 31), CommType::Serial, "Rick Rolle", true},  // the old format has no alias
      {DoorSys({{36, ""}}), CommType::Serial, "Rick Rolle", true},
      {DoorSys({{20, "NG"}}), CommType::Serial, "Stud", false},
      {DoorSys({{20, "7E"}}), CommType::Serial, "Stud", false},
  };
  for (const auto& c : cases) {
    for (const char* end : {"\r\n", "\n"}) {
      DropFile d;
      std::string error;
      // A trailing 0x1A byte after the last line must not make the parse fail.
      ASSERT_TRUE(ParseDoorSys(Join(c.lines, end) + "\x1a", d, error)) << error;
      EXPECT_EQ(d.comm, c.comm);
      // DOOR.SYS never carries a handle in these cases, so it is always -1.
      EXPECT_EQ(d.handle, -1);
      EXPECT_EQ(d.baud, 2400);
      EXPECT_EQ(d.node, 5);
      EXPECT_EQ(d.real_name, "Rick Rolle");
      EXPECT_EQ(d.location, "Lewisville, Tx.");
      EXPECT_EQ(d.security, 110);
      EXPECT_EQ(d.minutes_left, 126);
      EXPECT_EQ(d.seconds_left, 7560);
      EXPECT_EQ(d.alias, c.alias);
      EXPECT_EQ(d.ansi, c.ansi);
    }
  }
}

TEST(DoorSys, TheTimeLimitInSecondsWhenTheyAgreeWithTheMinutes) {
  struct Case {
    std::string seconds, minutes;
    int seconds_left;
  };
  // Seconds count only when they divide down to the minutes line: 7599 / 60 = 126 is kept, and 2 /
  // 60 = 0 is kept. "90" disagrees, and "0" or "soon" carry no usable value, so each falls back to
  // 126 * 60 = 7560.
  const Case cases[] = {
      {"7560", "126", 7560}, {"7599", "126", 7599}, {"2", "0", 2},
      {"0", "126", 7560},     // not filled in
      {"90", "126", 7560},    // out of step: the minutes count
      {"soon", "126", 7560},
  };
  for (const auto& c : cases) {
    DropFile d;
    std::string error;
    ASSERT_TRUE(ParseDoorSys(Join(DoorSys({{18, c.seconds}, {19, c.minutes}}), "\r\n"), d, error)) << error;
    EXPECT_EQ(d.seconds_left, c.seconds_left) << c.seconds << " " << c.minutes;
    // An unusable seconds line is silently replaced, never reported as an error.
    EXPECT_EQ(error, "");
  }
  DropFile d;
  std::string error;
  // DOOR32.SYS has no seconds line, so seconds_left is derived as 45 * 60 = 2700.
  ASSERT_TRUE(ParseDoor32Sys(Join(Door32(), "\n"), d, error));
  EXPECT_EQ(d.seconds_left, 45 * 60);
}

TEST(DoorSys, BrokenFilesSayWhichLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string error;
  };
  const Case cases[] = {
      {DoorSys({}, 19), "DOOR.SYS is too short: 19 lines, at least 20 needed"},
      {DoorSys({{1, "LPT1:"}}), "DOOR.SYS line 1 (comm port): \"LPT1:\" is not COM0: to COM99:"},
      {DoorSys({{1, "COMX:"}}), "DOOR.SYS line 1 (comm port): \"COMX:\" is not COM0: to COM99:"},
      {DoorSys({{2, "fast"}}), "DOOR.SYS line 2 (baud rate): \"fast\" is not a number"},
      {DoorSys({{19, "-5"}}), "DOOR.SYS line 19 (minutes left): -5 is out of range (0 or more)"},
      {DoorSys({{20, "VGA"}}), "DOOR.SYS line 20 (graphics mode): \"VGA\" is not GR, NG or 7E"},
      {DoorSys({{20, "\x1b]0;owned\x07"}}),
       "DOOR.SYS line 20 (graphics mode): \"\\x1b]0;owned\\x07\" is not GR, NG or 7E"},
      {DoorSys({{1, "COM" + std::string(5000, '1') + ":"}}),
       "DOOR.SYS line 1 (comm port): \"COM" + std::string(37, '1') + "\"... (5004 bytes) is not COM0: to COM99:"},
  };
  for (const auto& c : cases) {
    DropFile d;
    std::string error;
    EXPECT_FALSE(ParseDoorSys(Join(c.lines, "\r\n"), d, error));
    EXPECT_EQ(error, c.error);
  }
}

// Boards write 9999 and the like for "no limit": any number of minutes
// beyond a day is a day, the longest limit there is.
TEST(DropFiles, MoreThanADayOfMinutesLeftIsADay) {
  struct Case {
    std::string minutes;
    int taken;
  };
  const Case cases[] = {{"0", 0}, {"1439", 1439}, {"1440", 1440}, {"1441", 1440}, {"9999", 1440},
                        {"32767", 1440}, {"99999999", 1440}, {std::string(60000, '9'), 1440}};
  for (const auto& c : cases) {
    // Only the first 12 characters go into the trace, so the 60000-digit case stays readable.
    SCOPED_TRACE(c.minutes.substr(0, 12));
    DropFile d;
    std::string error;
    ASSERT_TRUE(ParseDoor32Sys(Join(Door32({{9, c.minutes}}), "\r\n"), d, error)) << error;
    EXPECT_EQ(d.minutes_left, c.taken);
    EXPECT_EQ(d.seconds_left, c.taken * 60);
    // Appending "00" multiplies by 100, not 60, so apart from "0" the seconds never agree with the
    // minutes and the capped minutes decide. The 60000-digit case shows that an overflowing
    // minutes line is capped rather than rejected. d is reused from the DOOR32.SYS parse above,
    // and every field checked is overwritten.
    ASSERT_TRUE(ParseDoorSys(Join(DoorSys({{18, c.minutes + "00"}, {19, c.minutes}}), "\r\n"), d, error)) << error;
    EXPECT_EQ(d.minutes_left, c.taken);
    EXPECT_EQ(d.seconds_left, c.taken * 60);
  }
}

TEST(ReadDropFile, PicksTheFormatAndReportsMissingFiles) {
  test_support::TempWorkDir dir;
  auto write = [](const std::string& name, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends byte for byte.
    std::ofstream(name, std::ios::binary) << text;
  };
  write("DOOR.SYS", Join(DoorSys(), "\r\n"));
  write("door32.sys", Join(Door32(), "\r\n"));
  write("drop.txt", Join(DoorSys(), "\n"));  // named neither: told by its first line
  // One byte past the size limit; it is rejected before any parsing.
  write("big.sys", std::string(kMaxDropFileBytes + 1, 'x'));
  DropFile d;
  std::string error;
  ASSERT_TRUE(ReadDropFile("DOOR.SYS", d, error)) << error;
  EXPECT_EQ(d.alias, "Stud");
  ASSERT_TRUE(ReadDropFile("door32.sys", d, error)) << error;
  EXPECT_EQ(d.alias, "Zyx");
  ASSERT_TRUE(ReadDropFile("drop.txt", d, error)) << error;
  EXPECT_EQ(d.alias, "Stud");

  EXPECT_FALSE(ReadDropFile("missing.sys", d, error));
  // Read failures carry the system's error text after the file name.
  EXPECT_EQ(error, "cannot read the drop file missing.sys: No such file or directory");
  EXPECT_FALSE(ReadDropFile("big.sys", d, error));
  EXPECT_EQ(error, "the drop file big.sys is too large to be a drop file");
  EXPECT_FALSE(ReadDropFile(".", d, error));
  EXPECT_EQ(error, "cannot read the drop file .: Is a directory");
  // The first line "2" selects DOOR32.SYS, and the parse error is prefixed with the file name.
  write("short.sys", "2\r\n");
  EXPECT_FALSE(ReadDropFile("short.sys", d, error));
  EXPECT_EQ(error, "short.sys: DOOR32.SYS is too short: 1 lines, at least 11 needed");
}

}  // namespace
}  // namespace qbx::door
