/*
 * Gives each caller their own directory inside an inbox directory, named by the call's start time,
 * the caller and the process id. Open checks the inbox and fixes the start time and caller name.
 * Directory then makes the directory on first use and keeps its path in a fixed buffer, which
 * Close and RescueDirectory read later.
 */
#include "hosts/door/inbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace qbx::door {

std::string CallerDirectoryName(std::time_t when, int node, pid_t pid, int attempt) {
  return CallerDirectoryName(when, "n" + std::to_string(node), pid, attempt);
}

std::string CallerDirectoryName(std::time_t when, std::string_view caller, pid_t pid, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  // The stamp is local time, zero-padded. The caller, pid and any attempt follow it, so attempt 2
  // for caller "n3" in process 412 ends the name with "n3-412-2".
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string s = stamp;
  s.append(caller).append("-").append(std::to_string(static_cast<long>(pid)));
  if (attempt > 0) s += "-" + std::to_string(attempt);
  return s;
}

bool Inbox::Open(const std::string& inbox, int node, std::string& error) {
  return Open(inbox, "n" + std::to_string(node), error);
}

bool Inbox::Open(const std::string& inbox, std::string caller, std::string& error) {
  struct stat st {};
  if (::stat(inbox.c_str(), &st) != 0) {
    error = "the inbox " + inbox + " is not a directory" + (errno == ENOENT ? " (it does not exist)" : "");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = "the inbox " + inbox + " is not a directory";
    return false;
  }
  if (::access(inbox.c_str(), W_OK | X_OK) != 0) {
    error = "the inbox " + inbox + " cannot be written: " + std::strerror(errno);
    return false;
  }
  char* real = ::realpath(inbox.c_str(), nullptr);
  if (!real) {
    error = "the inbox " + inbox + ": " + std::strerror(errno);
    return false;
  }
  base_ = real;
  std::free(real);
  caller_ = std::move(caller);
  // Fixed here so that every attempt and the rescue directory share one start time.
  since_ = std::time(nullptr);
  path_[0] = '\0';
  return true;
}

uint16_t Inbox::Directory(std::string& dir) {
  if (path_[0]) {
    dir = path_;
    return kDosOk;
  }
  // A name already taken (same second, caller and pid) moves on to the next attempt suffix. After
  // 100 tries it gives up with access denied.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = base_ + "/" + CallerDirectoryName(since_, caller_, ::getpid(), attempt);
    // path_ must hold the whole path and its NUL, so a path that does not fit is refused rather
    // than cut short.
    if (path.size() >= sizeof path_) return kDosPathNotFound;
    if (::mkdir(path.c_str(), 0770) != 0) {
      if (errno == EEXIST) continue;
      return DosErrorFromErrno(errno, kDosAccessDenied);
    }
    // Kept in the fixed buffer so that Close needs no allocation.
    std::memcpy(path_, path.c_str(), path.size() + 1);
    dir = path;
    // The new directory's name made durable, as the file's will be.
    if (const int dir = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return kDosOk;
  }
  return kDosAccessDenied;
}

std::string Inbox::RescueDirectory() const {
  const char* slash = std::strrchr(path_, '/');
  // Before Directory has run, this is the name the first attempt would take.
  const std::string caller = slash ? std::string(slash + 1) : CallerDirectoryName(since_, caller_, ::getpid(), 0);
  return base_ + "-rescue/" + caller;
}

void Inbox::Close() const {
  if (path_[0]) ::rmdir(path_);  // fails, as wanted, once a file is in it
}

}  // namespace qbx::door
