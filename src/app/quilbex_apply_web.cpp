// The web page's module: the program on the page's canvas.
#include "hosts/web/web_host.h"
#include "shell/program_flow.h"

int main() { return qbx::RunInPage([] { qbx::RunProgram(); }); }
