// File services: create, write and close a file by name, the way DOS's
// INT 21h functions 3Ch, 40h and 3Eh do it, each reporting 0 or a DOS error
// number.
//
// Unlike DOS, the bytes go to a temporary file beside the target, which is
// flushed to disk and renamed over the target only by DosClose. A failure at
// any step therefore neither destroys an earlier file of that name nor
// leaves a half-written one behind: the temporary file is removed and the
// handle closed before the error number is returned.
//
// Where the directory takes no temporary file (no write permission) or
// will not let this user replace the name (a sticky directory, another
// user's file), an existing file this user may write is written in place
// at DosClose instead, as DOS would: over the old bytes, cut to length,
// flushed to disk. A replaced file keeps its permission bits, but never
// the set-user-ID, set-group-ID or sticky bit.
//
// Names are code page 437 bytes, as typed; on the host's file system they
// are written in UTF-8. A name is always a plain file in its directory: a
// name with a path separator, or "." or "..", is refused.
//
// A file is made in a directory given by its path and reached through a
// descriptor of its own, never by changing the working directory: files
// in different directories, written at the same time, share nothing. The
// run's own files (DosCreate) go to the emulated DOS's current directory:
// the process's, unless a FilePlace says otherwise (the door's inbox); they
// alone are watched -- RemoveUnfinishedFile removes the temporary file of
// one cut short, and Files() records where each went.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

// DOS error numbers the services report.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosDiskWriteError = 101,
  kDosWriteProtected = 150,
  kDosDriveNotReady = 152,
  kDosWriteFault = 160,
};

// Whether a file is the run's own (see above) or anyone's.
enum class FileWatch : uint8_t { None, Run };

struct DosFile {
  int dir = -1;           // the directory, open while the file is
  std::string dir_path;   // its path as given ("" for the working directory)
  int fd = -1;
  std::string path;       // the target's name in `dir`, as the host names it
  std::string temp_path;  // the name the bytes have in `dir` until DosClose
  bool in_place = false;  // no temporary file: `bytes` go over the target at DosClose
  FileWatch watch = FileWatch::None;
  std::string bytes;
};

// Creates `name` for writing in the directory `dir` ("" for the working
// directory); an existing file of that name is replaced when the file is
// closed. A directory of that name, or a file that may not be written, is
// refused with 5, as DOS would; a directory that cannot be opened, with its
// own error (3 when it is missing).
uint16_t DosCreateIn(DosFile& file, std::string_view dir, std::string_view name, FileWatch watch = FileWatch::None);
// Creates `name` in the run's current directory (the FilePlace's, made
// now if need be, whose error it reports), as the run's own file.
uint16_t DosCreate(DosFile& file, std::string_view name);
// Writes all of `bytes`. A write that stores fewer bytes reports 101.
uint16_t DosWrite(DosFile& file, std::string_view bytes);
// Flushes the bytes to disk and puts the file in place under its name.
uint16_t DosClose(DosFile& file);
// The full path of a file put in place by DosClose (`dir_path` and the
// name, from the root).
std::string DosFullPath(std::string_view dir, std::string_view host_name);

// Where the run's files go when not in the working directory: a host's
// place of its own (the door's inbox, with a directory per caller made
// when the first file is written).
class FilePlace {
 public:
  virtual ~FilePlace() = default;
  // The directory for the next file, made if need be; 0 or a DOS error.
  virtual uint16_t Directory(std::string& dir) = 0;
  // Where the answers go first when a file cannot be written there ("":
  // straight to the user's state directory).
  virtual std::string RescueDirectory() const { return {}; }
};
// The run's current directory from now on: `place`'s (kept by the caller
// for the run), or the working directory for nullptr. PowerOn resets it.
void SetFilePlace(FilePlace* place);
// The run's current directory: "" for the working directory; 0 or the
// DOS error of making it.
uint16_t RunDirectory(std::string& dir);

// What this run put on disk, for the host to name once the run is over.
struct FileRecords {
  std::vector<std::string> saved;  // full path of each file DosClose put in place
  std::vector<std::string> writings;  // the same for each time it did, in order (a path again when rewritten)
  bool rescue_tried = false;
  std::string rescued;       // where KeepRescueCopy put the bytes
  std::string rescue_error;  // why it could not, when it could not
};
const FileRecords& Files();
void ForgetFileRecords();
// The files this run wrote or rescued, one line each ending in `line_end`,
// for the user's screen after the run ("quilbex-apply: saved PATH").
std::string FileRecordLines(std::string_view line_end);
// The line of one saved file, `full_path` ("quilbex-apply: saved PATH").
std::string SavedRecordLine(std::string_view full_path, std::string_view line_end);
// The first of those lines alone: where the answers were kept, or why they
// could not be; "" when nothing had to be kept.
std::string RescueRecordLine(std::string_view line_end);
// For a caller from afar, who is never shown the server's paths: whether
// `keeper` ("Cold Static BBS") kept the answers, or that they could not be
// kept, in one line ending in `line_end`; "" when nothing had to be kept.
std::string KeptForCallerLine(std::string_view keeper, std::string_view line_end);

// Keeps `bytes`, meant for the file `name` that could not be written, as a
// new 0600 file that never replaces another: `name`, or `name` with -1,
// -2, ... before its extension. It goes to the run's FilePlace's rescue
// directory when it has one, else (or when that fails too) to the user's
// state directory ($XDG_STATE_HOME/quilbex-apply, else
// ~/.local/state/quilbex-apply). Missing directories are made 0700. The
// outcome goes into Files().
void KeepRescueCopy(std::string_view name, std::string_view bytes);
// The state directory KeepRescueCopy uses, or "" when neither variable
// gives one.
std::string RescueDirectory();

// Removes the temporary file of the run's own file being written, if there
// is one: for the hosts' signal handlers and sudden ends, so that a run cut
// short between the file's creation and its rename leaves nothing behind.
// Safe in a signal handler.
void RemoveUnfinishedFile();

// The host's name for a code page 437 file name: UTF-8.
std::string Cp437NameToHost(std::string_view name);

// The DOS error number for a host errno, never 0. `fallback` is reported
// for errors that have no closer DOS meaning.
uint16_t DosErrorFromErrno(int error, uint16_t fallback);

}  // namespace qbx
