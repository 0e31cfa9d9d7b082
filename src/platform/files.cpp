#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qbx {

namespace {

// Unicode for each byte of code page 437: the VGA glyphs, so that a name
// on disk reads as it did on the screen (1-31 and 127 are the glyphs the
// card shows for them, not control characters).
constexpr char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Eh are ASCII.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C,
    0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039,
    0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046,
    0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060,
    0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D,
    0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A,
    0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 80h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5,
    // 90h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3,
    0x00A5, 0x20A7, 0x0192,
    // A0h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB,
    // B0h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510,
    // C0h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567,
    // D0h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580,
    // E0h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
    0x03C6, 0x03B5, 0x2229,
    // F0h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F,
    0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, char16_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// Only a plain name in the current directory will do.
bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

uint16_t LastError(uint16_t fallback) { return DosErrorFromErrno(errno, fallback); }

// Drops the temporary file after a failure; the target is left as it was.
void Abandon(DosFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp_path.empty()) ::unlink(file.temp_path.c_str());
  file.temp_path.clear();
}

// Opens a fresh temporary file in the current directory. Its name is short
// and fixed in form, so it fits wherever the target's name fits.
int OpenTemporary(DosFile& file, mode_t mode) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = ".qbx-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      file.temp_path = std::move(temp);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string Cp437NameToHost(std::string_view name) {
  std::string out;
  out.reserve(name.size() * 3);
  for (char c : name) AppendUtf8(out, kCp437[static_cast<uint8_t>(c)]);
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

uint16_t DosCreate(DosFile& file, std::string_view name) {
  // A file-size limit must come back as an error from write(), not as a
  // signal that kills the program before it can report.
  std::signal(SIGXFSZ, SIG_IGN);

  file = DosFile{};
  const std::string path = Cp437NameToHost(name);
  if (!PlainName(name) || !PlainName(path)) return kDosPathNotFound;

  mode_t mode = 0666;  // less the umask, as for any new file
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // DOS refuses to create over a directory or a read-only file; the
    // rename at the end would not ask, so ask here.
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    if (S_ISREG(st.st_mode)) {
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return LastError(kDosAccessDenied);
      mode = st.st_mode & 07777;
    }
  } else if (errno != ENOENT) {
    return LastError(kDosAccessDenied);
  }

  const int fd = OpenTemporary(file, mode);
  if (fd < 0) {
    const uint16_t error = LastError(kDosAccessDenied);
    file = DosFile{};
    return error;
  }
  file.fd = fd;
  file.path = path;
  // An existing file keeps its permissions, as it would have when truncated.
  if (S_ISREG(st.st_mode)) ::fchmod(fd, mode);
  return kDosOk;
}

uint16_t DosWrite(DosFile& file, std::string_view bytes) {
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

uint16_t DosClose(DosFile& file) {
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
  if (::rename(file.temp_path.c_str(), file.path.c_str()) != 0) {
    const uint16_t error = LastError(kDosAccessDenied);
    Abandon(file);
    return error;
  }
  file.temp_path.clear();
  // Make the new name itself durable; the bytes already are, and the file is
  // in place whatever this says.
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return kDosOk;
}

}  // namespace qbx
