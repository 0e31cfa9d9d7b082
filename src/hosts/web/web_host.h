// The web host: the emulated PC's VGA text screen on a browser page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qbx {

// Runs `program` on the page; returns only when it cannot start (the
// built-in font unreadable): the exit code. Every other way out ends the
// run inside the host. `answers_of` gives the answers a saved file holds,
// as the page sends them to the server it came from ("" for none).
int RunInPage(const std::function<void()>& program,
              const std::function<std::string(std::string_view file)>& answers_of);

// Whether every application the run saved reached the server the page
// came from (waiting for those still on their way); false where the page
// is served as plain files. For ProgramOptions::all_received.
bool PageApplicationsReceived();

}  // namespace qbx
