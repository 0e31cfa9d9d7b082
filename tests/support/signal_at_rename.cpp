// Preloaded into the program by tests (LD_PRELOAD): a signal comes just as
// an application's temporary file is about to be renamed into place -- the
// one moment a signal could leave the file behind. QBX_SIGNAL_AT_RENAME
// holds the signal's number; without it rename() is left alone.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const char* sig = std::getenv("QBX_SIGNAL_AT_RENAME");
  const char* base = std::strrchr(from, '/');
  if (sig && std::strncmp(base ? base + 1 : from, ".qbx-", 5) == 0) raise(std::atoi(sig));
  return real(from, to);
}
