// The two application forms on the scripted host, driven by random keys:
// the keys that end an edit, the prompt's keys, and a few editing keys and
// characters (among them "y" for the sysop question and unsafe characters
// for the handle). The first byte picks the form of each run, the others
// are keys. A confirmed form run is followed by another while keys are left;
// the answers carry over as in the program.
//
// A model of the moves follows the keys that end edits. Before every key is
// read (ScriptedHost::on_wait), checked on the screen:
// - while a field is edited: the cursor is shown and stands inside the box
//   of the model's field, on the page whose picture is on the screen (rows
//   1-22 outside the fields), at the end of the stored answer when the edit
//   has just begun; the other fields show their answers on dots;
// - while the prompt is up: the cursor is hidden, "Are you done? " stands on
//   row 24 and the model's choice is the highlighted one;
// - every answer fits its field.
// A form run ends exactly when the model says "yes", and then one file
// stands in the (otherwise empty) directory: the handle's name, with every
// label and answer in the file's format. A run-time error report from the
// writer is a failure too: the directory is a fresh one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/images.h"
#include "forms/application_file.h"
#include "forms/form_navigation.h"
#include "forms/form_tables.h"
#include "forms/field_editor.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/files.h"
#include "platform/pc.h"

using qbx::FormField;

namespace {

namespace fs = std::filesystem;

// Where the program was started, and the scratch directory the forms write
// their files into.
int home_fd = -1;
std::string scratch;

void RemoveScratch();

}  // namespace

#define QBX_FUZZ_BEFORE_ABORT() RemoveScratch()
#include "fuzz_check.h"

namespace {

struct Key {
  uint8_t first;
  uint8_t scan;
};

// A key by its BIOS word, and a character typed by its US key (or `key`).
constexpr Key K(qbx::PcKey key, qbx::KeyMods mods = qbx::kModNone) {
  const uint16_t w = qbx::BiosWord(key, mods);
  return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)};
}
constexpr Key T(uint8_t ch, qbx::PcKey key = qbx::PcKey::None) {
  return {ch, qbx::ScanCode(key != qbx::PcKey::None ? key : qbx::UsKeyFor(ch).key)};
}
using qbx::PcKey;

// The keys the fuzzer strikes, chosen by a byte each.
constexpr Key kKeys[] = {
    K(PcKey::Tab), K(PcKey::Enter), K(PcKey::Esc), K(PcKey::F1), K(PcKey::F2), K(PcKey::F10),
    K(PcKey::Up), K(PcKey::PgUp), K(PcKey::Down), K(PcKey::PgDn),
    K(PcKey::Left), K(PcKey::Right), T('K'), T('M'),  // Left, Right and their codes as letters
    K(PcKey::Home), K(PcKey::End), K(PcKey::Backspace), K(PcKey::Delete), K(PcKey::Y, qbx::kModCtrl), K(PcKey::Insert),
    T('y'), T('Y'), T('n'), T('a'), T('Z'), T('0'), T(' '), T('.'), T('/'), T('\\'), T('*', PcKey::KpMultiply),
    T(0x94), T(0xAF), T(0xB0), T(0x7F), K(PcKey::G, qbx::kModCtrl),  // ö, », a block (not typed), DEL, ^G
    K(PcKey::Tab, qbx::kModShift), K(PcKey::X, qbx::kModAlt),        // Shift-Tab, Alt-X: nothing
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

constexpr int kFieldAttribute = 0x08;
constexpr int kBackgroundRows = 22;  // rows every page picture covers

struct FormView {
  bool artist;
  int Pages() const { return artist ? 3 : 2; }
  const qbx::ScreenImage& Background(int page) const {
    return artist ? qbx::ArtistPageImage(page) : qbx::BoardPageImage(page);
  }
  const FormField& Field(int page, int field) const {
    return artist ? qbx::ArtistForm.Field(page, field) : qbx::BoardForm.Field(page, field);
  }
  int FieldCount(int page) const { return artist ? qbx::ArtistForm.FieldCount(page) : qbx::BoardForm.FieldCount(page); }
  // The field whose box holds (column, row) on `page`, or 0.
  int FieldAt(int page, int column, int row) const {
    for (int i = 1; i <= FieldCount(page); ++i) {
      const FormField& f = Field(page, i);
      if (row == f.row && column >= f.column && column < f.column + f.width) return i;
    }
    return 0;
  }
  // The page whose picture shows everywhere but in its fields, or 0.
  int PageOnScreen() const {
    for (int page = 1; page <= Pages(); ++page) {
      const qbx::ScreenImage& image = Background(page);
      const auto& fields = FieldCells(page);
      bool same = true;
      for (int row = 1; row <= kBackgroundRows && same; ++row)
        for (int column = 1; column <= qbx::kScreenColumns && same; ++column)
          same = fields[row - 1][column - 1] || qbx::VideoText[row - 1][column - 1] == image.At(column, row);
      if (same) return page;
    }
    return 0;
  }

  // Which cells of the screen are field cells on `page`, worked out once.
  using CellMap = std::array<std::array<bool, qbx::kScreenColumns>, qbx::kScreenRows>;
  const CellMap& FieldCells(int page) const {
    static const auto maps = [] {
      std::array<std::array<CellMap, 3>, 2> m{};
      for (int form = 0; form < 2; ++form) {
        const FormView view{form == 0};
        for (int p = 1; p <= view.Pages(); ++p)
          for (int row = 1; row <= qbx::kScreenRows; ++row)
            for (int column = 1; column <= qbx::kScreenColumns; ++column)
              m[size_t(form)][size_t(p - 1)][size_t(row - 1)][size_t(column - 1)] = view.FieldAt(p, column, row) != 0;
      }
      return m;
    }();
    return maps[artist ? 0 : 1][size_t(page - 1)];
  }
};

// Where the user is, by the moves of the form run.
struct Model {
  FormView view;
  int page = 1;
  int field = 1;
  bool prompt = false;
  int selection = 1;
  bool confirmed = false;
  bool editBegins = true;  // no key of the current edit read yet

  static int ExitKeyOf(const Key& k) {
    if (k.first == qbx::kExitTab || k.first == qbx::kExitEnter || k.first == qbx::kExitEsc) return k.first;
    if (k.first == 0 && ((k.scan >= qbx::kExitF1 && k.scan <= qbx::kExitF10) || k.scan == qbx::kExitUp ||
                         k.scan == qbx::kExitPgUp || k.scan == qbx::kExitDown || k.scan == qbx::kExitPgDn))
      return k.scan;
    return 0;
  }

  bool Sysop() const {
    const std::string& answer = qbx::ArtistForm.Field(2, 1).value;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  }

  void NextPage() {
    page = page % view.Pages() + 1;
    field = 1;
  }

  // The move for an edit that ended with `key`, told as the table of moves
  // has it.
  void Move(int key) {
    const bool last = field == view.FieldCount(page);
    if (key == 27 || (key == 13 && last && page == view.Pages())) {
      prompt = true;
      selection = 1;
      return;
    }
    const bool skip = view.artist && page == 2 && !Sysop();
    editBegins = true;
    switch (key) {
      case 72:  // Up
        if (skip && field == 4) {
          field = 1;
        } else if (field > 1) {
          --field;
        } else {
          page = page == 1 ? 1 : page - 1;
          field = view.FieldCount(page);
        }
        break;
      case 73:  // PgUp: on the last field the step onward wins
        if (last) {
          NextPage();
        } else {
          page = page == 1 ? 1 : page - 1;
          field = 1;
        }
        break;
      case 81:  // PgDn
        NextPage();
        break;
      default:  // Tab, Enter, Down, F1-F10
        if (skip && field == 1)
          field = 4;
        else if (!last)
          ++field;
        else
          NextPage();
        break;
    }
  }

  void PromptCode(uint8_t code) {
    // Right: 1, 2, then round to 1; Left: 1, then round to 2.
    if (code == 77) selection = selection == 2 ? 1 : 2;
    if (code == 75) selection = selection == 1 ? 2 : 1;
    if (code == 13 && selection == 1) {
      confirmed = true;
    } else if (code == 13 || code == 27) {
      prompt = false;  // "nah": the same field again
      editBegins = true;
    }
  }

  void Apply(const Key& k) {
    CHECK(!confirmed);
    if (prompt) {
      PromptCode(k.first);
      if (k.first == 0 && prompt) PromptCode(k.scan);
      return;
    }
    if (const int key = ExitKeyOf(k))
      Move(key);
    else
      editBegins = false;
  }

  void CheckScreen() const {
    for (int p = 1; p <= view.Pages(); ++p)
      for (int i = 1; i <= view.FieldCount(p); ++i) CHECK(view.Field(p, i).value.size() <= size_t(view.Field(p, i).width));
    CHECK(view.PageOnScreen() == page);
    // Fields not being edited show their answers on dots.
    for (int i = 1; i <= view.FieldCount(page); ++i) {
      if (i == field && !prompt && !editBegins) continue;
      const FormField& f = view.Field(page, i);
      for (int k = 0; k < f.width; ++k) {
        const qbx::TextCell& cell = qbx::VideoText[f.row - 1][f.column - 1 + k];
        CHECK(cell.ch == (size_t(k) < f.value.size() ? uint8_t(f.value[size_t(k)]) : uint8_t('.')));
        CHECK(cell.attr == kFieldAttribute);
      }
    }
    if (prompt) {
      CHECK(!qbx::Cursor().visible());
      CHECK(qbx::ScreenText(24, 24, 14) == "Are you done? ");
      CHECK(qbx::ScreenText(39, 24, 3) == "yes" && qbx::ScreenText(45, 24, 3) == "nah");
      CHECK(((qbx::AttrAt(39, 24) >> 4) == 3) == (selection == 1));
      CHECK(((qbx::AttrAt(45, 24) >> 4) == 3) == (selection == 2));
      return;
    }
    CHECK(qbx::Cursor().visible());
    CHECK(view.FieldAt(page, qbx::CursorColumn(), qbx::CursorRow()) == field);
    if (editBegins) {
      const FormField& f = view.Field(page, field);
      CHECK(qbx::CursorColumn() == f.column + std::min<int>(static_cast<int>(f.value.size()), f.width - 1));
    }
  }
};

// The application file of a form, as its format has it.
std::string ExpectedFile(const FormView& view) {
  std::string out = view.artist ? "applying for artist : \r\n" : "applying for board : \r\n";
  for (int p = 1; p <= view.Pages(); ++p)
    for (int i = 1; i <= view.FieldCount(p); ++i) {
      const FormField& f = view.Field(p, i);
      out += f.label + "\r\n" + "    > " + f.value + "\r\n";
    }
  return out;
}

void CheckWrittenFile(const FormView& view) {
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(scratch)) entries.push_back(e.path());
  CHECK(entries.size() == 1);
  const std::string name = qbx::Cp437NameToHost(qbx::ApplicationFileName(view.Field(1, 1).value));
  CHECK(entries[0].filename() == name);
  CHECK(fs::is_regular_file(entries[0]));
  std::ifstream in(entries[0], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  CHECK(bytes == ExpectedFile(view));
  fs::remove(entries[0]);
}

// Also on the way out of a failed check: back home first, so that the
// crash input lands where libFuzzer was told.
void RemoveScratch() {
  if (home_fd >= 0) (void)fchdir(home_fd);
  std::error_code ignored;
  if (!scratch.empty()) fs::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The forms write into a scratch directory on a memory file system where
  // there is one: the writer flushes every file to disk.
  const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string templ = std::string(base) + "/qbx-fuzz-forms-XXXXXX";
  CHECK(mkdtemp(templ.data()) != nullptr);
  scratch = templ;
  std::atexit(RemoveScratch);

  // The form runs with the scratch directory as the current one, so a crash
  // there would put its input under a relative artifact prefix into the
  // wrong place: make the prefix absolute.
  static std::vector<std::string> args(*argv, *argv + *argc);
  static std::vector<char*> pointers;
  const std::string cwd = fs::current_path().string();
  for (std::string& a : args) {
    for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (a.rfind(flag, 0) == 0 && a.size() > flag.size() && a[flag.size()] != '/')
        a = flag + cwd + "/" + a.substr(flag.size());
    }
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<Key> keys;
  for (size_t i = 1; i < size; ++i) keys.push_back(kKeys[data[i] % kKeyCount]);

  qbx::ClearFormAnswers();
  qbx::ScriptedHost host;
  qbx::PowerOn(host);
  for (const Key& k : keys) host.After(1).Key(k.first, k.scan);

  int run = 0;
  auto artistRun = [&] { return (data[0] >> (run % 8) & 1) != 0; };
  Model model{{artistRun()}};
  size_t next = 0;
  bool pending = false;
  host.on_wait = [&] {
    if (pending) model.Apply(keys[next - 1]);
    CHECK(!model.confirmed);  // "yes" ends the run before another key is read
    model.CheckScreen();
    pending = true;
    ++next;
  };

  CHECK(chdir(scratch.c_str()) == 0);
  for (;;) {
    qbx::SetTextColor(8);
    qbx::SetTextBackground(0);
    qbx::ShowCursor();
    bool returned = false;
    const auto end = qbx::RunUntilEnd([&] {
      model.view.artist ? qbx::RunArtistForm() : qbx::RunBoardForm();
      returned = true;
    });
    if (end) std::fprintf(stderr, "the program ended: %s\n", end->report.c_str());
    CHECK(!end);
    if (!returned) break;  // the keys ran out
    CHECK(pending);
    model.Apply(keys[next - 1]);
    CHECK(model.confirmed);
    CheckWrittenFile(model.view);
    ++run;
    model = Model{{artistRun()}};
    pending = false;
  }
  CHECK(next == keys.size() + 1);
  for (const auto& e : fs::directory_iterator(scratch)) {
    std::fprintf(stderr, "left behind: %s\n", e.path().c_str());
    CHECK(false);
  }
  CHECK(fchdir(home_fd) == 0);
  return 0;
}
