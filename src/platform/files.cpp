#include "platform/files.h"

#include "platform/cp437.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qbx {

namespace {

// Only a plain name in its directory will do.
bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

uint16_t LastError(uint16_t fallback) { return DosErrorFromErrno(errno, fallback); }

// The run's own temporary file being written, by its full path, for
// RemoveUnfinishedFile: marked once the file exists, unmarked once it is
// renamed into place or dropped.
char unfinished_path[4096];
volatile sig_atomic_t unfinished = 0;

// Closes the file's descriptors; the names stay as they are.
void CloseAll(DosFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (file.dir >= 0) ::close(file.dir);
  file.dir = -1;
}

// Drops the temporary file after a failure; the target is left as it was.
void Abandon(DosFile& file) {
  if (file.watch == FileWatch::Run) unfinished = 0;
  if (!file.temp_path.empty() && file.dir >= 0) ::unlinkat(file.dir, file.temp_path.c_str(), 0);
  file.temp_path.clear();
  CloseAll(file);
}

// Notes the temporary file `temp` of the run's own file as unfinished.
void NoteUnfinished(const DosFile& file, const std::string& temp) {
  unfinished = 0;
  const std::string full = DosFullPath(file.dir_path, temp);
  // Too deep to name in full: by its name, as it stands.
  const std::string& named = full.size() < sizeof unfinished_path ? full : temp;
  if (named.size() >= sizeof unfinished_path) return;
  std::memcpy(unfinished_path, named.c_str(), named.size() + 1);
}

// Opens a fresh temporary file in the file's directory. Its name is short
// and fixed in form, so it fits wherever the target's name fits.
int OpenTemporary(DosFile& file, mode_t mode) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = ".qbx-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    if (file.watch == FileWatch::Run) NoteUnfinished(file, temp);
    const int fd = ::openat(file.dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      if (file.watch == FileWatch::Run) unfinished = 1;
      file.temp_path = std::move(temp);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes `bytes` over the file `path` in `dir` in place -- for where the
// directory will not take a temporary file or let this user replace the
// name, as DOS would have written it: over the old bytes, cut to length,
// flushed to disk.
uint16_t WriteInPlace(int dir, const std::string& path, std::string_view bytes) {
  const int fd = ::openat(dir, path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return LastError(kDosAccessDenied);
  uint16_t error = kDosOk;
  off_t at = 0;
  while (error == kDosOk && static_cast<size_t>(at) < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - static_cast<size_t>(at), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n == 0 ? uint16_t{kDosDiskWriteError} : LastError(kDosDiskWriteError);
    else at += n;
  }
  if (error == kDosOk && (::ftruncate(fd, at) != 0 || ::fsync(fd) != 0)) error = LastError(kDosDiskWriteError);
  if (::close(fd) != 0 && error == kDosOk) error = LastError(kDosDiskWriteError);
  return error;
}

// The bytes of the temporary file, read back for a write in place.
bool ReadBack(int dir, const std::string& path, std::string& bytes) {
  const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return n == 0;
}

bool WritableFile(int dir, const std::string& path) {
  struct stat st {};
  return ::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(dir, path.c_str(), W_OK, AT_EACCESS) == 0;
}

FileRecords records;
FilePlace* place = nullptr;

// Writes all of `bytes` to a new file `path` (never an existing one) and
// makes them durable; on failure nothing is left and errno tells why.
bool WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  ok = ok && ::fsync(fd) == 0;
  const int saved_errno = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    errno = saved_errno != 0 ? saved_errno : errno;
  }
  return ok;
}

// Makes `dir` and any missing parent, each 0700.
bool MakeDirectories(const std::string& dir) {
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

const FileRecords& Files() { return records; }
void ForgetFileRecords() {
  records = FileRecords{};
  place = nullptr;
}

std::string RescueDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/quilbex-apply";
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] == '/' ? home : "";
  if (base.empty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') base = pw->pw_dir;
  if (base.empty()) return {};
  if (base != "/") base += '/';
  return base + ".local/state/quilbex-apply";
}

namespace {

// One line naming a file to the user. A name is shown, never obeyed: no
// control codes reach the terminal.
std::string RecordLine(std::string_view what, std::string_view path, std::string_view line_end) {
  std::string line = "quilbex-apply: ";
  line += what;
  for (char c : path) line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  line += line_end;
  return line;
}

// Keeps `bytes` as a new file named after `name` in `dir`; its path, or ""
// with `error` set.
std::string KeepIn(const std::string& dir, std::string_view name, std::string_view bytes, std::string& error) {
  if (!MakeDirectories(dir)) {
    error = dir + ": " + std::strerror(errno);
    return {};
  }
  std::string host_name = Cp437NameToHost(name);
  if (!PlainName(host_name)) host_name = "NO_NAME.QBX";
  const size_t dot = host_name.rfind('.');
  const std::string stem = host_name.substr(0, dot == 0 ? std::string::npos : dot);
  const std::string extension = dot == 0 || dot == std::string::npos ? "" : host_name.substr(dot);
  for (int n = 0; n < 1000; ++n) {
    const std::string path = dir + "/" + (n == 0 ? host_name : stem + "-" + std::to_string(n) + extension);
    if (WriteNewFile(path, bytes)) return path;
    error = path + ": " + std::strerror(errno);
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string RescueRecordLine(std::string_view line_end) {
  const FileRecords& files = Files();
  if (!files.rescue_tried) return {};
  if (!files.rescued.empty()) return RecordLine("the answers are kept in ", files.rescued, line_end);
  return RecordLine("the answers could not be kept elsewhere either: ", files.rescue_error, line_end);
}

std::string SavedRecordLine(std::string_view full_path, std::string_view line_end) {
  return RecordLine("saved ", full_path, line_end);
}

std::string FileRecordLines(std::string_view line_end) {
  std::string lines = RescueRecordLine(line_end);
  for (const std::string& path : Files().saved) lines += SavedRecordLine(path, line_end);
  return lines;
}

std::string KeptForCallerLine(std::string_view keeper, std::string_view line_end) {
  const FileRecords& files = Files();
  if (!files.rescue_tried) return {};
  std::string line = files.rescued.empty() ? std::string("Your answers could not be kept; please apply again later.")
                                           : std::string(keeper) + " kept your answers; its sysop will pass them on.";
  if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
  return line += line_end;
}

void SetFilePlace(FilePlace* p) { place = p; }

uint16_t RunDirectory(std::string& dir) {
  dir.clear();
  return place ? place->Directory(dir) : uint16_t{kDosOk};
}

void KeepRescueCopy(std::string_view name, std::string_view bytes) {
  records.rescue_tried = true;
  std::string errors;
  const std::string places[] = {place ? place->RescueDirectory() : std::string(), RescueDirectory()};
  for (const std::string& dir : places) {
    std::string error;
    if (dir.empty()) {
      if (&dir == &places[0]) continue;
      error = "no home directory (HOME is not set)";
    } else if (std::string path = KeepIn(dir, name, bytes, error); !path.empty()) {
      records.rescued = std::move(path);
      records.rescue_error.clear();
      return;
    }
    if (!errors.empty()) errors += "; ";
    errors += error;
  }
  records.rescue_error = errors;
}

void RemoveUnfinishedFile() {
  if (!unfinished) return;
  unfinished = 0;
  ::unlink(unfinished_path);
}

std::string Cp437NameToHost(std::string_view name) {
  std::string out;
  out.reserve(name.size() * 3);
  for (char c : name) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

uint16_t DosErrorFromErrno(int error, uint16_t fallback) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
      return kDosAccessDenied;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EILSEQ:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDosDiskWriteError;
    case EROFS:
      return kDosWriteProtected;
    case ENXIO:
    case ENODEV:
      return kDosDriveNotReady;
    case EIO:
      return kDosWriteFault;
    case EBADF:
      return kDosInvalidHandle;
    default:
      return fallback != 0 ? fallback : uint16_t{kDosAccessDenied};
  }
}

std::string DosFullPath(std::string_view dir, std::string_view host_name) {
  std::string full;
  if (!dir.starts_with('/')) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) full = cwd;
  }
  if (!dir.empty() && dir != ".") {
    if (!full.empty() && full.back() != '/') full += '/';
    full += dir;
  }
  if (!full.empty() && full.back() != '/') full += '/';
  return full += host_name;
}

uint16_t DosCreateIn(DosFile& file, std::string_view dir, std::string_view name, FileWatch watch) {
  // A file-size limit must come back as an error from write(), not as a
  // signal that kills the program before it can report.
  std::signal(SIGXFSZ, SIG_IGN);

  file = DosFile{};
  const std::string path = Cp437NameToHost(name);
  if (!PlainName(name) || !PlainName(path)) return kDosPathNotFound;
  const std::string dir_path(dir);
  const int dir_fd = ::open(dir_path.empty() ? "." : dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return LastError(kDosPathNotFound);
  file.dir = dir_fd;
  file.dir_path = dir_path;
  file.watch = watch;

  mode_t mode = 0666;  // less the umask, as for any new file
  struct stat st {};
  if (::fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // DOS refuses to create over a directory or a read-only file; the
    // rename at the end would not ask, so ask here.
    uint16_t error = kDosOk;
    if (S_ISDIR(st.st_mode)) error = kDosAccessDenied;
    else if (S_ISREG(st.st_mode) && ::faccessat(dir_fd, path.c_str(), W_OK, AT_EACCESS) != 0)
      error = LastError(kDosAccessDenied);
    if (error != kDosOk) {
      CloseAll(file);
      return error;
    }
    if (S_ISREG(st.st_mode)) mode = st.st_mode & 0777;  // never set-user-ID, set-group-ID or sticky
  } else if (errno != ENOENT) {
    const uint16_t error = LastError(kDosAccessDenied);
    CloseAll(file);
    return error;
  }

  const int fd = OpenTemporary(file, mode);
  if (fd < 0) {
    const int temp_error = errno;
    if ((temp_error == EACCES || temp_error == EPERM) && S_ISREG(st.st_mode)) {
      // The directory takes no new name, but the file may be written: it
      // is written in place when closed.
      file.path = path;
      file.in_place = true;
      return kDosOk;
    }
    CloseAll(file);
    return DosErrorFromErrno(temp_error, kDosAccessDenied);
  }
  file.fd = fd;
  file.path = path;
  // An existing file keeps its permissions, as it would have when truncated.
  if (S_ISREG(st.st_mode)) ::fchmod(fd, mode);
  return kDosOk;
}

uint16_t DosCreate(DosFile& file, std::string_view name) {
  file = DosFile{};
  std::string dir;
  if (const uint16_t error = RunDirectory(dir)) return error;
  return DosCreateIn(file, dir, name, FileWatch::Run);
}

uint16_t DosWrite(DosFile& file, std::string_view bytes) {
  if (file.in_place) {
    file.bytes.append(bytes);
    return kDosOk;
  }
  if (file.fd < 0) return kDosInvalidHandle;
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const uint16_t error = n == 0 ? uint16_t{kDosDiskWriteError} : LastError(kDosDiskWriteError);
      Abandon(file);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return kDosOk;
}

namespace {

// Notes a file put in place, once, if it is the run's own.
void RecordSaved(const DosFile& file) {
  if (file.watch != FileWatch::Run) return;
  const std::string full = DosFullPath(file.dir_path, file.path);
  records.writings.push_back(full);
  bool known = false;
  for (const std::string& saved : records.saved) known |= saved == full;
  if (!known) records.saved.push_back(full);
}

}  // namespace

uint16_t DosClose(DosFile& file) {
  if (file.in_place) {
    const uint16_t error = WriteInPlace(file.dir, file.path, file.bytes);
    if (error == kDosOk) RecordSaved(file);
    CloseAll(file);
    file = DosFile{};
    return error;
  }
  if (file.fd < 0) return kDosInvalidHandle;
  if (::fsync(file.fd) != 0) {
    const uint16_t error = LastError(kDosDiskWriteError);
    Abandon(file);
    return error;
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) {
    const uint16_t error = LastError(kDosDiskWriteError);
    Abandon(file);
    return error;
  }
  if (::renameat(file.dir, file.temp_path.c_str(), file.dir, file.path.c_str()) != 0) {
    // A sticky directory lets only a file's owner replace it; another
    // user's file this user may write is written in place instead.
    const int rename_error = errno;
    uint16_t error = DosErrorFromErrno(rename_error, kDosAccessDenied);
    std::string bytes;
    if ((rename_error == EPERM || rename_error == EACCES) && WritableFile(file.dir, file.path) &&
        ReadBack(file.dir, file.temp_path, bytes))
      error = WriteInPlace(file.dir, file.path, bytes);
    if (error == kDosOk) RecordSaved(file);
    Abandon(file);
    return error;
  }
  if (file.watch == FileWatch::Run) unfinished = 0;
  file.temp_path.clear();
  RecordSaved(file);
  // Make the new name itself durable; the bytes already are, and the file is
  // in place whatever this says.
  ::fsync(file.dir);
  CloseAll(file);
  return kDosOk;
}

}  // namespace qbx
