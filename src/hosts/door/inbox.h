// The group's inbox: where a remote caller's confirmed application goes.
//
// Each caller gets a directory of their own inside the sysop's inbox, made
// when their first application is written: the run's current directory
// (a FilePlace), so the program writes <HANDLE>.QBX there exactly as it
// does anywhere else (temporary file, fsync, rename).
// A directory rather than a suffix on the name: the file keeps the 8.3 name
// the group's tools and the exit texts know, two callers with the same
// handle can never meet (they never share a directory), and a caller who
// confirms again replaces only their own earlier file, as at home. The
// directory's name sorts by the call's start and says who it was:
//   YYYYMMDD-HHMMSS-n<node>-<pid>[-<k>]
// A caller who writes nothing leaves no directory behind, however the call
// ends.
//
// Where the inbox cannot take an application (full, read-only, gone), its
// answers are kept in the rescue directory beside it, <inbox>-rescue, in a
// directory of the same name as the caller's: the sysop finds them there
// and moves them into the inbox as they are.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qbx::door {

// The name of a caller's directory; `attempt` > 0 adds "-<attempt>".
std::string CallerDirectoryName(std::time_t when, int node, pid_t pid, int attempt);
// The same with `caller` ("n3", "w17") in place of n<node>.
std::string CallerDirectoryName(std::time_t when, std::string_view caller, pid_t pid, int attempt);

class Inbox final : public FilePlace {
 public:
  // Checks that `inbox` is a writable directory, for a call starting now.
  // False, with `error`, if not.
  bool Open(const std::string& inbox, int node, std::string& error);
  // The same for a caller named `caller` ("w17").
  bool Open(const std::string& inbox, std::string caller, std::string& error);
  // Makes the caller's own directory (the first time) and names it; 0 or
  // a DOS error number.
  uint16_t Directory(std::string& dir) override;
  // Removes the caller's directory if it is still empty (a failed write).
  // Only rmdir() on a prebuilt path: safe in a signal handler.
  void Close() const;
  // Empty until Directory() made it.
  const char* caller_directory() const { return path_; }
  // Where this caller's answers are kept when the inbox cannot take them.
  std::string RescueDirectory() const override;

 private:
  std::string base_;
  std::string caller_;
  std::time_t since_ = 0;
  char path_[4096] = {};
};

}  // namespace qbx::door
