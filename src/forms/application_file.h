// The application file: every label and answer of a confirmed form, in a
// text file named after the applicant's handle.
//
// Two layers. WriteApplicationFile writes any form's answers into any
// directory and returns what went wrong: it reads only its arguments and
// changes nothing but the file, so applications written at the same time
// (a server's) share nothing. WriteArtistApplication and
// WriteBoardApplication are the forms' confirmation: ArtistForm or
// BoardForm into the run's current directory (SaveArtistApplication and
// SaveBoardApplication say how it went, for any front end; the writers of
// the full-screen forms end the run with the run-time error report after a
// failure, as DOS would).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/form_tables.h"
#include "platform/files.h"

namespace qbx {

// Characters that become "_" in a file name: the blank and ' * , . / ; \ `
extern const std::bitset<256> FileNameUnsafe;

// The file name for a handle: "NO_NAME" for an empty one, cut to 8
// characters, unsafe characters replaced, ".QBX" appended.
std::string ApplicationFileName(std::string_view handle);

// The file's bytes: the header line, then each used field's label and
// answer, page by page, every line ended by CR LF.
std::string ApplicationText(const ArtistFormTable& form);
std::string ApplicationText(const BoardFormTable& form);

// The step of the writing that failed; each has its own place in the
// run-time error report.
enum class ApplicationStep : uint8_t { None, Create, Header, Label, Answer, Close };

struct ApplicationResult {
  uint16_t error = kDosOk;  // 0, or the DOS error number of `step`
  ApplicationStep step = ApplicationStep::None;
  std::string name;  // the file's name (code page 437)
  std::string path;  // where it was put, from the root, once written
  explicit operator bool() const { return error == kDosOk; }
};

// Writes `form`'s application file into the directory `dir` ("" for the
// working directory), replacing a file of that name: line by line, each
// checked, the first failure ending the writing (nothing is left of the
// new file then, and an earlier one stays). `watch` Run for the run's own
// file (platform/files.h).
ApplicationResult WriteApplicationFile(const ArtistFormTable& form, std::string_view dir,
                                       FileWatch watch = FileWatch::None);
ApplicationResult WriteApplicationFile(const BoardFormTable& form, std::string_view dir,
                                       FileWatch watch = FileWatch::None);

// The confirmation of a form, for every front end of the forms: ArtistForm
// or BoardForm written to the file of its handle in the run's current
// directory, as the run's own file. When that fails, the answers are kept
// elsewhere (KeepRescueCopy) and `report` holds the run-time error report
// ("Runtime error 005 at 0001:0A31."), whose number is `result.error`.
struct Confirmation {
  ApplicationResult result;
  std::string report;
};
Confirmation SaveArtistApplication();
Confirmation SaveBoardApplication();

// The full-screen forms' confirmation: as above, and a failure ends the
// program with the run-time error report, as DOS would.
void WriteArtistApplication();
void WriteBoardApplication();

}  // namespace qbx
