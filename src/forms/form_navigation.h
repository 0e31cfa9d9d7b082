// Form navigation: the pages and fields of the two application forms, the
// "Are you done?" prompt and the writing of the application file.
//
// The rules that lead from one field to the next (the moves of the exit
// keys, the sysop rule, when "Are you done?" is asked) are plain functions
// over the form tables, so every front end of the forms -- the full-screen
// pages here, the plain mode's questions -- follows the same ones.
#pragma once

#include <cstdint>

#include "forms/form_tables.h"

namespace qbx {

// Run one form from page 1, field 1 until the user confirms it; the
// confirmation writes the application file.
void RunArtistForm();
void RunBoardForm();

// Draw every field of a page: its row of dots and the stored answer.
void DrawArtistPage(int16_t page);
void DrawBoardPage(int16_t page);

// Edit one field, store the answer, redraw the page; returns the ExitKey.
int16_t EditArtistField(int16_t field, int16_t page);
int16_t EditBoardField(int16_t field, int16_t page);

// Ask "Are you done?" on row 24: 1 for "yes", 2 for "nah".
int16_t ConfirmDone();

// ---------------------------------------------------------------- the rules

enum class FormKind : uint8_t { Artist, Board };

// Where a form run stands: one-based page and field.
struct FormPlace {
  int16_t page;
  int16_t field;
  friend bool operator==(const FormPlace&, const FormPlace&) = default;
};

// Where a form run goes next. `pageEntered`: the page was entered anew
// (its background put again and its fields drawn), also when the page
// stayed the same.
struct FormMove {
  FormPlace place;
  bool pageEntered;
};

// The form's pages, and the fields on one of them.
int16_t FormPages(FormKind form);
int16_t FormFieldCount(FormKind form, int16_t page);
// The field at `place` in ArtistForm or BoardForm.
FormField& FormFieldAt(FormKind form, FormPlace place);

// The sysop rule: the answer to "are you a sysop" (artist page 2, field 1)
// decides whether fields 2 and 3 of that page are visited. The applicant is
// a sysop when it begins with y or Y; an empty answer is not a sysop.
inline constexpr FormPlace kSysopQuestion{2, 1};
bool IsSysop();

// Whether an edit at `at` that ended with `exitKey` asks "Are you done?":
// Esc anywhere, Enter on the last field of the last page.
bool AsksIfDone(FormKind form, FormPlace at, int16_t exitKey);

// Where the run goes after the edit at `at` ended with `exitKey`; `asked`
// when that edit asked "Are you done?" and the answer was "nah" (after
// "yes" the run ends). Tab, Enter, Down and F1-F10 go on, Up goes back,
// PgUp and PgDn change the page; the sysop rule skips the board's fields
// of artist page 2 both ways; after a "nah" the same field comes again.
FormMove MoveAfterEdit(FormKind form, FormPlace at, int16_t exitKey, bool asked);

}  // namespace qbx
