/*
 * Reads an application body by parsing JSON without exceptions and checking it is an object with
 * exactly "form" and "answers". It picks the artist or board form by "form" and fills each field
 * from "answers" through SetAnswer. Fill walks every page and field in order and stops at the
 * first missing, non-text or refused answer, then rejects extra keys by comparing counts. Every
 * failure returns nullopt and leaves a message in error.
 */
#include "serve/application_request.h"

#include <nlohmann/json.hpp>

#include "forms/application_answers.h"

namespace qbx::serve {

namespace {

using Json = nlohmann::json;

// Every field of `form` from `answers`, an object with exactly the form's
// labels as keys and text as values.
template <typename Form>
std::optional<ReceivedForm> Fill(Form form, const Json& answers, std::string& error) {
  size_t fields = 0;
  for (int page = 1; page <= Form::kPages; ++page) {
    for (int i = 1; i <= form.FieldCount(page); ++i) {
      FormField& field = form.Field(page, i);
      ++fields;
      const auto it = answers.find(field.label);
      if (it == answers.end()) {
        error = "no answer to '" + field.label + "'";
        return std::nullopt;
      }
      if (!it->is_string()) {
        error = "the answer to '" + field.label + "' is not text";
        return std::nullopt;
      }
      if (std::string why = SetAnswer(field, it->template get_ref<const std::string&>()); !why.empty()) {
        error = std::move(why);
        return std::nullopt;
      }
    }
  }
  // Every label was found by now, so answers holding more keys than fields counted means keys that
  // no field reads.
  if (answers.size() != fields) {
    error = "answers to fields the form does not have";
    return std::nullopt;
  }
  return ReceivedForm(std::move(form));
}

}  // namespace

std::optional<ReceivedForm> ReadApplication(std::string_view body, std::string& error) {
  // No exceptions: a body that is not JSON comes back as a discarded value.
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    error = "the body is not JSON";
    return std::nullopt;
  }
  // A size of 2 with both keys present rules out any third member.
  if (!json.is_object() || json.size() != 2 || !json.contains("form") || !json.contains("answers")) {
    error = "the body is not an object of \"form\" and \"answers\"";
    return std::nullopt;
  }
  const Json& kind = json["form"];
  const Json& answers = json["answers"];
  if (!answers.is_object()) {
    error = "\"answers\" is not an object";
    return std::nullopt;
  }
  if (kind == "artist") return Fill(NewArtistForm(), answers, error);
  if (kind == "board") return Fill(NewBoardForm(), answers, error);
  error = "\"form\" is neither \"artist\" nor \"board\"";
  return std::nullopt;
}

}  // namespace qbx::serve
