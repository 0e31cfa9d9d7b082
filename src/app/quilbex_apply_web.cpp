// The web page's module: the program on the page's canvas.
#include "forms/application_answers.h"
#include "hosts/web/web_host.h"
#include "shell/program_flow.h"

// Served by quilbex-apply --serve-web, the page sends each application to
// the group's inbox ("received by quilbex"); served as plain files, it
// offers the file for download, and the exit lines say where to send it.
int main() {
  return qbx::RunInPage(
      [] { qbx::RunProgram({.received_by = "quilbex", .all_received = qbx::PageApplicationsReceived}); },
      qbx::AnswersOfSavedFile);
}
