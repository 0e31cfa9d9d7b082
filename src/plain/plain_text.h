// The words of the plain mode: the questions as lines of text, the
// answers checked and turned into code page 437, the info screen as its
// readable text. Pure functions over the form tables and the pictures, so
// they are tested without a terminal. All text here is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "display/images.h"
#include "forms/form_navigation.h"

namespace qbx::plain {

// The lines that answer questions in a special way.
inline constexpr std::string_view kBackLine = "<";   // back to the question before
inline constexpr std::string_view kClearLine = "-";  // the answer becomes empty

// "applying for artist, page 1 of 3"
std::string PageAnnouncement(FormKind form, int16_t page);

// What the page's picture says besides its fields' captions (artist page
// 3: what its box is for), one paragraph a line, code page 437; often
// nothing.
std::vector<std::string> PageWords(FormKind form, int16_t page);

// The question for the field at `place`, ending in ": ": its name, which row
// of a text box it is, its limit, and its answer when it has one, e.g.
//   handle (at most 25 characters, now "Zapper"):
//   info, row 2 of 4 (at most 78 characters):
std::string Question(FormKind form, FormPlace place);

// An answer line checked against a field of `width` characters named
// `name`: the code page 437 text to store, or why it cannot be stored.
// Nothing is ever cut: a line too long, with a character the forms do not
// take, with a control character, or not valid UTF-8 is refused whole.
struct CheckedAnswer {
  bool ok = false;
  std::string text;     // code page 437, when ok
  std::string refusal;  // one line without its end, when not
};
CheckedAnswer CheckAnswer(std::string_view line, int width, std::string_view name);

// The field's name as the questions say it: its label without a trailing
// " :" and without a text box's " #n".
std::string FieldName(FormKind form, FormPlace place);

// Code page 437 text as UTF-8 (the VGA's glyphs for every byte).
std::string Cp437ToUtf8(std::string_view cp437);

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(std::string_view s);

// `line` for showing: control characters as ^X (Esc as ^[, Delete as ^?),
// the C1 controls as <U+0085>; nothing in it can move a cursor.
std::string Visible(std::string_view line);

// The picture's readable text: the rows whose words begin with a letter or
// a digit (perhaps after a mark in the margin, such as a timeline's line),
// each up to where the art goes on, a mark between its words (a note's
// square) left out, without the margin they share, one blank line between
// paragraphs; the art's rows (logos, rules, drawings, signatures in
// blocks) are left out. Code page 437 lines.
std::vector<std::string> ReadableText(const ScreenImage& image);

// An exit text (bullet, blank, words) without the bullet and its blank:
// the words alone, which is what a reader needs.
std::string_view WithoutBullet(std::string_view exit_text);

}  // namespace qbx::plain
