// Small helpers shared by the C++ tests.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include "platform/pc.h"

namespace qbx::test_support {

// A fresh temporary directory made the current one for the life of the
// object, for code that writes into the current directory.
class TempWorkDir {
 public:
  TempWorkDir() {
    char templ[] = "/tmp/qbx-test-XXXXXX";
    if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempWorkDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_;
};

using Palette = std::array<DacEntry, 256>;

// The DAC as it stands.
inline Palette ReadDac() {
  Palette p;
  std::copy(DacTable(), DacTable() + 256, p.begin());
  return p;
}

}  // namespace qbx::test_support
