/*
 * Builds the starting artist form (three pages) and board form (two pages), and holds the run's
 * two global copies: the screens fill in their answers and ClearFormAnswers empties them. Each
 * page is a fixed row of eight field slots. Slots past a page's count are zero-width placeholders
 * with empty labels, and the second brace list gives each page's count of real slots.
 */
#include "forms/form_tables.h"

namespace qbx {

// The counts {8, 7, 4} match the real slots above them: page 2 ends in one empty slot and page 3
// in four. Page 3 uses full-width lines from column 2.
ArtistFormTable NewArtistForm() {
  return {
      {
          {{20, 13, 25, "handle", ""},
           {20, 14, 3, "abbreviation", ""},
           {20, 15, 25, "real name", ""},
           {20, 16, 2, "age", ""},
           {20, 17, 59, "street address", ""},
           {20, 18, 59, "city, country", ""},
           {20, 19, 25, "phone number", ""},
           {20, 20, 59, "e-mail", ""}},
          {{22, 13, 1, "are you a sysop", ""},
           {22, 14, 25, "boardname", ""},
           {22, 15, 25, "board number", ""},
           {22, 16, 58, "previous groups", ""},
           {22, 17, 58, "active groups", ""},
           {22, 18, 3, "years drawing", ""},
           // Row 20: row 19 carries the first line of this field's caption.
           {22, 20, 58, "what do you draw", ""},
           {0, 0, 0, "", ""}},
          {{2, 17, 78, "info #1", ""},
           {2, 18, 78, "info #2", ""},
           {2, 19, 78, "info #3", ""},
           {2, 20, 78, "info #4", ""},
           {0, 0, 0, "", ""},
           {0, 0, 0, "", ""},
           {0, 0, 0, "", ""},
           {0, 0, 0, "", ""}},
      },
      {8, 7, 4},
  };
}

// Both pages fill all eight slots, so the counts are {8, 8}. Every field starts at column 20, on
// rows 13 to 20.
BoardFormTable NewBoardForm() {
  return {
      {
          {{20, 13, 25, "handle", ""},
           {20, 14, 25, "real name", ""},
           {20, 15, 2, "age", ""},
           {20, 16, 59, "street address", ""},
           {20, 17, 59, "city, country", ""},
           {20, 18, 25, "phone number", ""},
           {20, 19, 59, "e-mail", ""},
           {20, 20, 59, "homepage", ""}},
          {{20, 13, 25, "boardname", ""},
           {20, 14, 25, "node 1 :", ""},
           {20, 15, 25, "node 2 :", ""},
           {20, 16, 25, "node 3 :", ""},
           {20, 17, 11, "max speed", ""},
           {20, 18, 6, "years online", ""},
           {20, 19, 6, "nr of users", ""},
           {20, 20, 6, "nr of calls/day", ""}},
      },
      {8, 8},
  };
}

// Built during static initialization by the same functions a caller can use to get a fresh, empty
// form.
ArtistFormTable ArtistForm = NewArtistForm();
BoardFormTable BoardForm = NewBoardForm();

// Clears only the answers; positions, widths, labels and counts stay as built.
void ClearFormAnswers() {
  for (auto& page : ArtistForm.fields)
    for (auto& f : page) f.value.clear();
  for (auto& page : BoardForm.fields)
    for (auto& f : page) f.value.clear();
}

}  // namespace qbx
