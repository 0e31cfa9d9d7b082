// File services: create, write and close a file by name in the current
// directory, the way DOS's INT 21h functions 3Ch, 40h and 3Eh do it, each
// reporting 0 or a DOS error number.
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
// are written in UTF-8. A name is always a plain file in the current
// directory: a name with a path separator, or "." or "..", is refused.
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

struct DosFile {
  int fd = -1;
  std::string path;       // the target, as the host names it
  std::string temp_path;  // where the bytes go until DosClose
  bool in_place = false;  // no temporary file: `bytes` go over the target at DosClose
  std::string bytes;
};

// Creates `name` for writing; an existing file of that name is replaced when
// the file is closed. A directory of that name, or a file that may not be
// written, is refused with 5, as DOS would.
uint16_t DosCreate(DosFile& file, std::string_view name);
// Writes all of `bytes`. A write that stores fewer bytes reports 101.
uint16_t DosWrite(DosFile& file, std::string_view bytes);
// Flushes the bytes to disk and puts the file in place under its name.
uint16_t DosClose(DosFile& file);

// What this run put on disk, for the host to name once the run is over.
struct FileRecords {
  std::vector<std::string> saved;  // full path of each file DosClose put in place
  bool rescue_tried = false;
  std::string rescued;       // where KeepRescueCopy put the bytes
  std::string rescue_error;  // why it could not, when it could not
};
const FileRecords& Files();
void ForgetFileRecords();
// The files this run wrote or rescued, one line each ending in `line_end`,
// for the user's screen after the run ("quilbex-apply: saved PATH").
std::string FileRecordLines(std::string_view line_end);
// The first of those lines alone: where the answers were kept, or why they
// could not be; "" when nothing had to be kept.
std::string RescueRecordLine(std::string_view line_end);
// For a caller from afar, who is never shown the server's paths: whether
// `keeper` ("Cold Static BBS") kept the answers, or that they could not be
// kept, in one line ending in `line_end`; "" when nothing had to be kept.
std::string KeptForCallerLine(std::string_view keeper, std::string_view line_end);

// Keeps `bytes`, meant for the file `name` that could not be written, as a
// new 0600 file that never replaces another: `name`, or `name` with -1,
// -2, ... before its extension. It goes to the first rescue directory when
// a host set one, else (or when that fails too) to the user's state
// directory ($XDG_STATE_HOME/quilbex-apply, else
// ~/.local/state/quilbex-apply). Missing directories are made 0700. The
// outcome goes into Files().
void KeepRescueCopy(std::string_view name, std::string_view bytes);
// The state directory KeepRescueCopy uses, or "" when neither variable
// gives one.
std::string RescueDirectory();
// Where a host that writes applications elsewhere than the user's own
// directory keeps them first when that place fails (the door's inbox: a
// rescue directory beside it); "" for none.
void SetFirstRescueDirectory(std::string dir);

// Removes the temporary file of an application being written, if there is
// one: for the hosts' signal handlers and sudden ends, so that a run cut
// short between the file's creation and its rename leaves nothing behind.
// Safe in a signal handler.
void RemoveUnfinishedFile();

// The host's name for a code page 437 file name: UTF-8.
std::string Cp437NameToHost(std::string_view name);

// The DOS error number for a host errno, never 0. `fallback` is reported
// for errors that have no closer DOS meaning.
uint16_t DosErrorFromErrno(int error, uint16_t fallback);

}  // namespace qbx
