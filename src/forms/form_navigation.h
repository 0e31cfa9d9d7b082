// Form navigation: the pages and fields of the two application forms, the
// "Are you done?" prompt and the writing of the application file.
#pragma once

#include <cstdint>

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

}  // namespace qbx
