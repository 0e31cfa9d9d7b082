// quilbex-apply: apply to quilbex as an artist or a board.
#include "hosts/terminal/terminal_host.h"
#include "shell/program_flow.h"

int main() { return qbx::RunInTerminal([] { qbx::RunProgram(); }); }
