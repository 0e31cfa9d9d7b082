// The two application forms: every field's place, width, file label and
// the answer typed into it. The answers last for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

struct FormField {
  int16_t column;
  int16_t row;
  int16_t width;
  std::string label;  // caption in the application file
  std::string value;  // the answer, never longer than width
};

inline constexpr int kFieldSlots = 8;

// The characters an answer may hold: code page 437 from the blank up to
// the last letter and sign before the block and line-drawing characters
// (176 on: blocks, lines, Greek, mathematics).
inline constexpr uint8_t kFirstFieldCharacter = 32;
inline constexpr uint8_t kLastFieldCharacter = 175;

template <int Pages>
struct FormTable {
  static constexpr int kPages = Pages;
  FormField fields[Pages][kFieldSlots];
  int16_t fieldCount[Pages];

  // One-based page and field numbers.
  FormField& Field(int page, int field) { return fields[page - 1][field - 1]; }
  const FormField& Field(int page, int field) const { return fields[page - 1][field - 1]; }
  int16_t FieldCount(int page) const { return fieldCount[page - 1]; }
};

using ArtistFormTable = FormTable<3>;
using BoardFormTable = FormTable<2>;

// The run's two forms, with the answers typed in this run.
extern ArtistFormTable ArtistForm;
extern BoardFormTable BoardForm;

// The forms as they start, every answer empty: a value of its own, for
// answers that do not come from this run's screens.
ArtistFormTable NewArtistForm();
BoardFormTable NewBoardForm();

// Empties every answer (the state at program start).
void ClearFormAnswers();

}  // namespace qbx
