// The body of an application sent to the web server (the format in
// forms/application_answers.h), read into a form of its own: nothing is
// shared with any other request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "forms/form_tables.h"

namespace qbx::serve {

using ReceivedForm = std::variant<ArtistFormTable, BoardFormTable>;

// The form `body` fills in, or nullopt with `error` saying what is wrong
// with the body (never quoting an answer).
std::optional<ReceivedForm> ReadApplication(std::string_view body, std::string& error);

}  // namespace qbx::serve
