/*
 * Builds and writes a form's application file. LayoutOf reduces either form table to a FileLayout.
 * Text renders that layout as CR LF lines, noting where each line ends and which step it belongs
 * to. Write sends those lines one DosWrite at a time, so a failure can be tied to its step. Save
 * runs Write in the run's directory; after a failure it keeps a rescue copy and builds the
 * run-time error report from that step's offset in FailurePlaces.
 */
#include "forms/application_file.h"

#include <cstdio>
#include <vector>

#include "platform/pc.h"

namespace qbx {

const std::bitset<256> FileNameUnsafe = [] {
  std::bitset<256> set;
  for (unsigned char c : std::string_view(" '*,./;\\`")) set.set(c);
  return set;
}();

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kAnswerPrefix = "    > ";

// What tells the two files apart.
struct FileLayout {
  std::string_view header;
  // This is a flat view of the two-dimensional table: field i of page p (both counted from 0) sits
  // at p * kFieldSlots + i.
  const FormField* fields;  // pages x kFieldSlots, page 1 first
  const int16_t* fieldCount;
  int pages;
};

FileLayout LayoutOf(const ArtistFormTable& form) {
  return {"applying for artist : ", &form.fields[0][0], form.fieldCount, ArtistFormTable::kPages};
}
FileLayout LayoutOf(const BoardFormTable& form) {
  return {"applying for board : ", &form.fields[0][0], form.fieldCount, BoardFormTable::kPages};
}

struct Line {
  // The offsets are cumulative. The artist header "applying for artist : " has 22 characters, so
  // with CR LF its line ends at 24, and each later line's end counts on from there.
  size_t end;  // where the line ends in the file's bytes
  ApplicationStep step;
};

// The file's bytes, and where each line ends.
std::string Text(const FileLayout& form, std::vector<Line>* lines) {
  std::string bytes;
  auto add = [&](std::string_view prefix, std::string_view text, ApplicationStep step) {
    bytes.append(prefix).append(text).append(kLineEnd);
    // ApplicationText passes no vector and gets only the bytes.
    if (lines) lines->push_back({bytes.size(), step});
  };
  add({}, form.header, ApplicationStep::Header);
  for (int page = 0; page < form.pages; ++page) {
    for (int i = 0; i < form.fieldCount[page]; ++i) {
      const FormField& field = form.fields[page * kFieldSlots + i];
      add({}, field.label, ApplicationStep::Label);
      add(kAnswerPrefix, field.value, ApplicationStep::Answer);
    }
  }
  return bytes;
}

ApplicationResult Write(const FileLayout& form, std::string_view dir, FileWatch watch) {
  std::vector<Line> lines;
  const std::string bytes = Text(form, &lines);
  ApplicationResult result;
  // The first field of page 1 holds the handle the file is named after.
  result.name = ApplicationFileName(form.fields[0].value);
  auto fail = [&](uint16_t error, ApplicationStep step) {
    result.error = error;
    result.step = step;
    return result;
  };
  DosFile file;
  if (const uint16_t error = DosCreateIn(file, dir, result.name, watch)) return fail(error, ApplicationStep::Create);
  // Line by line, each checked at once: the first failure ends the writing.
  size_t start = 0;
  for (const Line& line : lines) {
    // The slice from the previous end to this one is exactly one line with its CR LF, and a
    // failure here is reported as that line's step.
    if (const uint16_t error = DosWrite(file, std::string_view(bytes).substr(start, line.end - start)))
      return fail(error, line.step);
    start = line.end;
  }
  if (const uint16_t error = DosClose(file)) return fail(error, ApplicationStep::Close);
  // The path is filled in only after a successful close.
  result.path = DosFullPath(dir, Cp437NameToHost(result.name));
  return result;
}

// Where in the program each failing step sits, for the run-time error
// report: one code segment, an offset per step and writer.
struct FailurePlaces {
  uint16_t create, header, label, answer, close;
  uint16_t Of(ApplicationStep step) const {
    switch (step) {
      case ApplicationStep::Header: return header;
      case ApplicationStep::Label: return label;
      case ApplicationStep::Answer: return answer;
      case ApplicationStep::Close: return close;
      // Create and None both map to the create offset.
      default: return create;
    }
  }
};
constexpr uint16_t kCodeSegment = 0x0001;
constexpr FailurePlaces kArtistPlaces{0x0A31, 0x0A5C, 0x0A9E, 0x0AC4, 0x0B07};
constexpr FailurePlaces kBoardPlaces{0x0B6D, 0x0B98, 0x0BDA, 0x0C00, 0x0C43};

std::string RuntimeErrorReport(uint16_t error, uint16_t offset) {
  char report[48];
  // %03u and %04X pad the numbers, so error 5 at offset 0A31h gives "Runtime error 005 at
  // 0001:0A31.", which fits in the 48 bytes.
  std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(error),
                static_cast<unsigned>(kCodeSegment), static_cast<unsigned>(offset));
  return report;
}

// The file in the run's current directory; if it cannot be written there,
// its bytes are kept elsewhere, so no answer is lost.
template <typename Form>
Confirmation Save(const Form& form, const FailurePlaces& places) {
  std::string dir;
  Confirmation done;
  // If the run directory cannot be found, the failure counts as the creation's. The name is still
  // made from the handle, so the rescue copy has one.
  if (const uint16_t error = RunDirectory(dir)) {
    done.result.error = error;
    done.result.step = ApplicationStep::Create;
    done.result.name = ApplicationFileName(form.Field(1, 1).value);
  } else {
    done.result = WriteApplicationFile(form, dir, FileWatch::Run);
  }
  if (done.result) return done;
  // The rescue copy is rebuilt from the form, however much of the file was written before the
  // failure.
  KeepRescueCopy(done.result.name, ApplicationText(form));
  done.report = RuntimeErrorReport(done.result.error, places.Of(done.result.step));
  return done;
}

void EndOnFailure(const Confirmation& done) {
  if (!done.result) EndProgram(done.result.error, ExitReason::RuntimeError, done.report);
}

}  // namespace

std::string ApplicationFileName(std::string_view handle) {
  // The handle is cut to 8 characters before the replacement, so "Mr. Smithson" keeps "Mr. Smit"
  // and becomes "Mr__Smit.QBX".
  std::string name(handle.empty() ? std::string_view("NO_NAME") : handle.substr(0, 8));
  for (char& c : name)
    if (FileNameUnsafe.test(static_cast<unsigned char>(c))) c = '_';
  return name + ".QBX";
}

std::string ApplicationText(const ArtistFormTable& form) { return Text(LayoutOf(form), nullptr); }
std::string ApplicationText(const BoardFormTable& form) { return Text(LayoutOf(form), nullptr); }

ApplicationResult WriteApplicationFile(const ArtistFormTable& form, std::string_view dir, FileWatch watch) {
  return Write(LayoutOf(form), dir, watch);
}

ApplicationResult WriteApplicationFile(const BoardFormTable& form, std::string_view dir, FileWatch watch) {
  return Write(LayoutOf(form), dir, watch);
}

Confirmation SaveArtistApplication() { return Save(ArtistForm, kArtistPlaces); }
Confirmation SaveBoardApplication() { return Save(BoardForm, kBoardPlaces); }

void WriteArtistApplication() { EndOnFailure(SaveArtistApplication()); }
void WriteBoardApplication() { EndOnFailure(SaveBoardApplication()); }

}  // namespace qbx
