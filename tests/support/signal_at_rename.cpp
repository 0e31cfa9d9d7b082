// Preloaded into the program by tests (LD_PRELOAD): a signal comes just as
// an application's temporary file is about to be renamed into place -- the
// one moment a signal could leave the file behind. QBX_SIGNAL_AT_RENAME
// holds the signal's number; without it rename() and renameat() are left
// alone.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace {

void SignalIfTemporary(const char* from) {
  const char* sig = std::getenv("QBX_SIGNAL_AT_RENAME");
  const char* base = std::strrchr(from, '/');
  if (sig && std::strncmp(base ? base + 1 : from, ".qbx-", 5) == 0) raise(std::atoi(sig));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  SignalIfTemporary(from);
  return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  using RenameAt = int (*)(int, const char*, int, const char*);
  static const auto real = reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"));
  SignalIfTemporary(from);
  return real(from_dir, from, to_dir, to);
}
