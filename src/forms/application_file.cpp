#include "forms/application_file.h"

#include <cstdio>
#include <vector>

#include "forms/form_tables.h"
#include "platform/files.h"
#include "platform/pc.h"

namespace qbx {

uint16_t (*PrepareApplicationDirectory)() = nullptr;

const std::bitset<256> FileNameUnsafe = [] {
  std::bitset<256> set;
  for (unsigned char c : std::string_view(" '*,./;\\`")) set.set(c);
  return set;
}();

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kAnswerPrefix = "    > ";

// Where in the program each failing step sits, for the run-time error
// report: one code segment, an offset per step and writer.
struct FailurePlaces {
  uint16_t create, header, label, answer, close;
};
constexpr uint16_t kCodeSegment = 0x0001;

struct ApplicationLayout {
  std::string_view header;
  const FormField* fields;  // pages x kFieldSlots, page 1 first
  const int16_t* fieldCount;
  int pages;
  FailurePlaces places;
};

[[noreturn]] void RuntimeError(uint16_t error, uint16_t offset) {
  char report[48];
  std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(error),
                static_cast<unsigned>(kCodeSegment), static_cast<unsigned>(offset));
  EndProgram(error, ExitReason::RuntimeError, report);
}

struct Line {
  size_t end;  // where the line ends in the file's bytes
  uint16_t place;
};

void WriteApplication(const ApplicationLayout& form) {
  // The whole file first: if it cannot be written where it belongs, its
  // bytes are kept elsewhere before the run ends, so no answer is lost.
  std::string bytes;
  std::vector<Line> lines;
  auto add = [&](std::string_view prefix, std::string_view text, uint16_t place) {
    bytes.append(prefix).append(text).append(kLineEnd);
    lines.push_back({bytes.size(), place});
  };
  add({}, form.header, form.places.header);
  for (int page = 0; page < form.pages; ++page) {
    for (int i = 0; i < form.fieldCount[page]; ++i) {
      const FormField& field = form.fields[page * kFieldSlots + i];
      add({}, field.label, form.places.label);
      add(kAnswerPrefix, field.value, form.places.answer);
    }
  }

  const std::string name = ApplicationFileName(form.fields[0].value);
  auto fail = [&](uint16_t error, uint16_t place) {
    KeepRescueCopy(name, bytes);
    RuntimeError(error, place);
  };
  DosFile file;
  if (PrepareApplicationDirectory)
    if (const uint16_t error = PrepareApplicationDirectory()) fail(error, form.places.create);
  if (const uint16_t error = DosCreate(file, name)) fail(error, form.places.create);
  // Line by line, each checked at once: the first failure ends the run.
  size_t start = 0;
  for (const Line& line : lines) {
    if (const uint16_t error = DosWrite(file, std::string_view(bytes).substr(start, line.end - start)))
      fail(error, line.place);
    start = line.end;
  }
  if (const uint16_t error = DosClose(file)) fail(error, form.places.close);
}

}  // namespace

std::string ApplicationFileName(std::string_view handle) {
  std::string name(handle.empty() ? std::string_view("NO_NAME") : handle.substr(0, 8));
  for (char& c : name)
    if (FileNameUnsafe.test(static_cast<unsigned char>(c))) c = '_';
  return name + ".QBX";
}

void WriteArtistApplication() {
  WriteApplication({"applying for artist : ", &ArtistForm.fields[0][0], ArtistForm.fieldCount,
                    ArtistFormTable::kPages, {0x0A31, 0x0A5C, 0x0A9E, 0x0AC4, 0x0B07}});
}

void WriteBoardApplication() {
  WriteApplication({"applying for board : ", &BoardForm.fields[0][0], BoardForm.fieldCount,
                    BoardFormTable::kPages, {0x0B6D, 0x0B98, 0x0BDA, 0x0C00, 0x0C43}});
}

}  // namespace qbx
