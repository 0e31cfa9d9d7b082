// Random handles through ApplicationFileName, and random names through the
// conversion to the host's file names.
//
// Checked for the file name of any handle of up to 255 characters:
// - it is a stem of 1 to 8 characters and ".QBX";
// - an empty handle gives "NO_NAME.QBX", any other the handle's first eight
//   characters with each unsafe one (and only those) made "_";
// - no unsafe character is left in the stem.
// Checked for the host's name of any name, the application file's or not:
// - it is never empty for a name that is not, never "." or ".." unless the
//   name was, and holds a "/" only where the name did;
// - it is UTF-8 that gives back the name byte for byte, so no two names
//   meet in one file. Names with a 00h byte are left out of this: the file
//   services refuse them before they are converted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "forms/application_file.h"
#include "platform/files.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kUnsafe = " '*,./;\\`";
constexpr std::string_view kExtension = ".QBX";

// The host spelling of each byte that may stand in a file name (all but
// 00h), looked up backwards.
const std::map<std::string, uint8_t>& HostSpellings() {
  static const std::map<std::string, uint8_t> spellings = [] {
    std::map<std::string, uint8_t> m;
    for (int b = 1; b < 256; ++b) m[qbx::Cp437NameToHost(std::string(1, static_cast<char>(b)))] = static_cast<uint8_t>(b);
    return m;
  }();
  return spellings;
}

// The bytes of UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

void CheckHostName(std::string_view name) {
  const std::string host = qbx::Cp437NameToHost(name);
  CHECK(host.empty() == name.empty());
  CHECK((host == ".") == (name == "."));
  CHECK((host == "..") == (name == ".."));
  CHECK((host.find('/') != std::string::npos) == (name.find('/') != std::string_view::npos));
  if (name.find('\0') != std::string_view::npos) return;

  // Decoding gives the name back.
  std::string back;
  for (size_t at = 0; at < host.size();) {
    const size_t n = SequenceLength(static_cast<uint8_t>(host[at]));
    CHECK(n != 0 && at + n <= host.size());
    for (size_t k = 1; k < n; ++k) CHECK((static_cast<uint8_t>(host[at + k]) & 0xC0) == 0x80);
    const auto found = HostSpellings().find(host.substr(at, n));
    CHECK(found != HostSpellings().end());
    back.push_back(static_cast<char>(found->second));
    at += n;
  }
  CHECK(back == name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The unsafe set is exactly the nine characters, and every byte of a name
  // has a host spelling of its own.
  for (int c = 0; c < 256; ++c)
    CHECK(qbx::FileNameUnsafe.test(static_cast<size_t>(c)) ==
          (kUnsafe.find(static_cast<char>(c)) != std::string_view::npos));
  CHECK(HostSpellings().size() == 255);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A field holds at most 255 characters.
  const std::string_view handle(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));

  const std::string name = qbx::ApplicationFileName(handle);
  CHECK(name.size() > kExtension.size());
  CHECK(name.substr(name.size() - kExtension.size()) == kExtension);
  const std::string stem = name.substr(0, name.size() - kExtension.size());
  CHECK(stem.size() >= 1 && stem.size() <= 8);
  for (char c : stem) CHECK(!qbx::FileNameUnsafe.test(static_cast<uint8_t>(c)));
  if (handle.empty()) {
    CHECK(name == "NO_NAME.QBX");
  } else {
    const std::string_view kept = handle.substr(0, 8);
    CHECK(stem.size() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
      CHECK(stem[i] == (kUnsafe.find(kept[i]) != std::string_view::npos ? '_' : kept[i]));
  }

  // The application file's host name: a plain, non-empty name.
  CheckHostName(name);
  const std::string host = qbx::Cp437NameToHost(name);
  CHECK(!host.empty() && host != "." && host != "..");
  CHECK(host.find('/') == std::string::npos);

  // Any name at all: the conversion neither invents nor hides a separator.
  CheckHostName(handle);
  return 0;
}
