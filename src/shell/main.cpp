// quilbex-apply: apply to quilbex as an artist or a board.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hosts/terminal/terminal_host.h"
#include "shell/program_flow.h"

// Where the window program is installed, from the directory of this one.
#ifndef QBX_WINDOW_FROM_BIN
#define QBX_WINDOW_FROM_BIN "../libexec/quilbex-apply"
#endif

namespace {

// --window: the window is a program of its own, so SDL and its libraries
// cost the terminal program nothing. It is looked for beside this program
// (a build directory), then where it is installed. Returns only if it
// cannot be started.
int RunWindowProgram(char** argv) {
  constexpr std::string_view kName = "quilbex-apply-window";
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
  if (dir.find('/') == std::string::npos) dir = "/nonexistent/";  // never a program from the working directory
  dir.erase(dir.rfind('/') + 1);
  const std::string beside = dir + std::string(kName);
  const std::string installed = dir + QBX_WINDOW_FROM_BIN "/" + std::string(kName);
  for (const std::string& path : {beside, installed}) {
    if (access(path.c_str(), X_OK) != 0) continue;
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);
    std::fprintf(stderr, "quilbex-apply: cannot start the window program %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr,
               "quilbex-apply: the window is not available: %s is not installed "
               "(it is built where SDL2 is, Debian package libsdl2-dev)\n",
               installed.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool window = false, aspect = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--window") {
      window = true;
    } else if (arg == "--aspect=square" || arg == "--aspect=4:3") {
      aspect = true;
    } else {
      std::fprintf(stderr, "quilbex-apply: unknown option '%s'\n", argv[i]);
      return 2;
    }
  }
  if (aspect && !window) {
    std::fputs("quilbex-apply: --aspect is for the window (--window)\n", stderr);
    return 2;
  }
  if (window) return RunWindowProgram(argv);
  return qbx::RunInTerminal([] { qbx::RunProgram(); });
}
