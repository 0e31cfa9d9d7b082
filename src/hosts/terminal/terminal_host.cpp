#include "hosts/terminal/terminal_host.h"

#include <cstdio>

namespace qbx {

int RunInTerminal(void (*)()) {
  std::fputs("quilbex-apply: terminal host not built yet\n", stderr);
  return 1;
}

}  // namespace qbx
