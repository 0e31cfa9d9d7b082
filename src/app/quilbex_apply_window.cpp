// quilbex-apply-window: the program in a window that shows the VGA text
// screen itself. `quilbex-apply --window` runs it, so the terminal program
// never loads SDL.
#include <cstdio>
#include <string_view>

#include "hosts/window/window_host.h"
#include "shell/program_flow.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build checks our memory, not the desktop's libraries':
// D-Bus and X keep a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2-2.0.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  // quilbex-apply has read the command line; it passes the shape on.
  qbx::WindowOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--aspect=square") {
      options.square_pixels = true;
    } else if (arg != "--aspect=4:3" && arg != "--window") {
      std::fprintf(stderr, "quilbex-apply-window: unknown argument '%s' (run quilbex-apply --window)\n", argv[i]);
      return 2;
    }
  }
  return qbx::RunInWindow(options, [] { qbx::RunProgram(); });
}
