/*
 * Converts the two forms' answers to and from the JSON their header describes, while the program
 * holds answers in code page 437. Json turns each stored byte into UTF-8 on the way out. SetAnswer
 * turns UTF-8 into code page 437 on the way in and checks it against the field's width.
 * AnswersOfSavedFile picks a form by matching a file's bytes against the text ApplicationText
 * makes from each form now.
 */
#include "forms/application_answers.h"

#include <cstdio>

#include "forms/application_file.h"
#include "platform/cp437.h"

namespace qbx {

namespace {

// Below the blank are the control codes: never in a line of the file.
constexpr uint8_t kFirstCharacter = 32;

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

template <typename Form>
std::string Json(const Form& form, std::string_view kind) {
  std::string out = "{\"form\":";
  AppendJsonString(out, kind);
  out += ",\"answers\":{";
  bool first = true;
  for (int page = 1; page <= Form::kPages; ++page) {
    for (int i = 1; i <= form.FieldCount(page); ++i) {
      const FormField& field = form.Field(page, i);
      // A comma goes before every pair but the first, so the object never ends in a trailing
      // comma.
      if (!first) out.push_back(',');
      first = false;
      AppendJsonString(out, field.label);
      out.push_back(':');
      std::string text;
      for (const char c : field.value) AppendUtf8(text, Cp437ToUnicode(static_cast<uint8_t>(c)));
      AppendJsonString(out, text);
    }
  }
  return out += "}}";
}

}  // namespace

std::string AnswersJson(const ArtistFormTable& form) { return Json(form, "artist"); }
std::string AnswersJson(const BoardFormTable& form) { return Json(form, "board"); }

std::string SetAnswer(FormField& field, std::string_view text) {
  std::string value;
  for (size_t i = 0; i < text.size();) {
    // A broken UTF-8 sequence comes back as U+FFFD, which code page 437
    // lacks: refused below with the rest.
    const char32_t ch = NextUtf8(text, i);
    const auto byte = UnicodeToCp437(ch);
    if (!byte || *byte < kFirstCharacter)
      return "the answer to '" + field.label + "' has a character code page 437 does not have";
    // The width is checked before each character is added, so a width of 2 and the text "ABC" fail
    // on the third character. The field is assigned only after the loop, so any failure leaves it
    // unchanged.
    if (value.size() == static_cast<size_t>(field.width))
      return "the answer to '" + field.label + "' is longer than its " + std::to_string(field.width) +
             " characters";
    value.push_back(static_cast<char>(*byte));
  }
  field.value = std::move(value);
  return {};
}

std::string AnswersOfSavedFile(std::string_view bytes) {
  // The artist form is tried first, so if both forms give the same bytes, the artist's answers are
  // returned.
  if (bytes == ApplicationText(ArtistForm)) return AnswersJson(ArtistForm);
  if (bytes == ApplicationText(BoardForm)) return AnswersJson(BoardForm);
  return {};
}

}  // namespace qbx
