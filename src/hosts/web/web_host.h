// The web host: the emulated PC's VGA text screen on a browser page.
#pragma once

#include <functional>

namespace qbx {

// Runs `program` on the page; returns only when it cannot start (the
// built-in font unreadable): the exit code. Every other way out ends the
// run inside the host.
int RunInPage(const std::function<void()>& program);

// Whether every application the run saved reached the server the page
// came from (waiting for those still on their way); false where the page
// is served as plain files. For ProgramOptions::all_received.
bool PageApplicationsReceived();

}  // namespace qbx
