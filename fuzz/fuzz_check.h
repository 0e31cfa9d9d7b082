// CHECK for the fuzz targets: a failed invariant aborts, which libFuzzer
// reports as a crash and saves the input. A target that must clean up
// first defines QBX_FUZZ_BEFORE_ABORT() before including this header.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifndef QBX_FUZZ_BEFORE_ABORT
#define QBX_FUZZ_BEFORE_ABORT() ((void)0)
#endif

#define CHECK(cond)                                                                 \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      QBX_FUZZ_BEFORE_ABORT();                                                      \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
