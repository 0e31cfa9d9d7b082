// Drop files: what a board tells a door about the caller.
//
// Two formats are read, both plain text, one field per line (CR LF or LF):
//
//   DOOR32.SYS (11 lines)          DOOR.SYS (GAP; 31 or 52 lines, 20 read)
//    1 comm type 0 local,           1 comm port, "COM0:" local
//      1 serial, 2 telnet           2 baud rate
//    2 comm or socket handle        4 node number
//    3 baud rate                   10 user's full name
//    4 BBS software name           11 calling from
//    5 user record number          15 security level
//    6 real name                   19 minutes remaining this call
//    7 alias                       20 graphics: GR, NG, 7E (RIP on some)
//    8 security level              36 alias (52-line files only)
//    9 minutes left
//   10 emulation 0 ASCII, 1 ANSI,
//      2 Avatar, 3 RIP, 4 MaxGfx
//   11 node number
//
// A board that runs a door over DOOR.SYS connects the caller to the door's
// standard input and output; DOOR32.SYS may hand over a socket instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx::door {

enum class CommType : uint8_t { Local, Serial, Telnet };

struct DropFile {
  CommType comm = CommType::Local;
  int handle = -1;  // the inherited comm or socket handle; -1: standard input and output
  long baud = 0;
  std::string bbs_name;
  std::string real_name;
  std::string alias;
  std::string location;
  int security = 0;
  int minutes_left = 0;
  int seconds_left = 0;  // the time limit: DOOR.SYS's seconds line where it has one, else the minutes
  bool ansi = true;  // the caller's client draws ANSI (not plain ASCII)
  int node = 0;
};

// Longest drop file read: a real one is well under 2 KB.
inline constexpr size_t kMaxDropFileBytes = 64 * 1024;
// The longest time limit: a day. More minutes left (boards write 9999 and
// the like for "no limit") count as a day.
inline constexpr int kMaxMinutesLeft = 24 * 60;

// Parse the text of a drop file. On failure `error` says which line is
// wrong and why (the line's bytes escaped and cut short), and false is
// returned.
bool ParseDoor32Sys(std::string_view text, DropFile& out, std::string& error);
bool ParseDoorSys(std::string_view text, DropFile& out, std::string& error);

// Reads the drop file at `path`: DOOR.SYS when its name (any case) is
// door.sys or its first line names a COM port, DOOR32.SYS otherwise.
bool ReadDropFile(const std::string& path, DropFile& out, std::string& error);

}  // namespace qbx::door
