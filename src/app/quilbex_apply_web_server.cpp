// quilbex-apply-web-server: serves the web page and takes the applications
// it sends into the group's inbox. `quilbex-apply --serve-web ADDR:PORT
// --inbox DIR` reads the command line and runs it, so the terminal program
// never loads an HTTP library.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serve/web_options.h"
#include "serve/web_server.h"

// Where the page is installed, from the directory of this program.
#ifndef QBX_PAGE_FROM_PROGRAM
#define QBX_PAGE_FROM_PROGRAM "../../share/quilbex-apply/web"
#endif

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  qbx::serve::WebServerOptions options;
  if (const std::string error = qbx::serve::ReadServerArguments(args, options); !error.empty()) {
    std::fprintf(stderr, "quilbex-apply-web-server: %s (run quilbex-apply --serve-web)\n", error.c_str());
    return 2;
  }
  if (options.page.empty()) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("/nonexistent/program");
    dir.erase(dir.rfind('/') + 1);
    options.page = dir + QBX_PAGE_FROM_PROGRAM;
    if (char* real = realpath(options.page.c_str(), nullptr)) {
      options.page = real;
      std::free(real);
    }
  }
  return qbx::serve::RunWebServer(options);
}
