// A confirmed form's answers as they travel from the web page to the
// group's server, which writes them into the inbox with the program's own
// application file (application_file.h). JSON in UTF-8, one object:
//
//   {"form": "artist", "answers": {"handle": "Zoë Ann", "abbreviation": "ZA", ...}}
//
// "form" is "artist" or "board"; "answers" has every field of that form
// under its label (the file's label line), each answer as text: characters
// that code page 437 has, from the blank up (no control codes, which would
// break the file's lines), at most the field's width.
// docs/applications-over-http.md describes it for others.
#pragma once

#include <string>
#include <string_view>

#include "forms/form_tables.h"

namespace qbx {

// The answers of `form`, in the format above.
std::string AnswersJson(const ArtistFormTable& form);
std::string AnswersJson(const BoardFormTable& form);

// The answers a file the run saved holds: those of the run's form whose
// file it is, as the form stands now (the program writes a form's file and
// goes back to the menu, its answers kept); "" for no form's.
std::string AnswersOfSavedFile(std::string_view bytes);

// Stores `text` (UTF-8) into `field` as the field's code page 437 answer.
// Returns "" when the field could hold it, else why not (naming the
// field's label, never the answer), and leaves the field as it was.
std::string SetAnswer(FormField& field, std::string_view text);

}  // namespace qbx
