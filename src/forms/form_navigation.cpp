#include "forms/form_navigation.h"

#include <string_view>

#include "display/images.h"
#include "forms/application_file.h"
#include "forms/field_editor.h"
#include "forms/form_tables.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx {

namespace {

// What tells the two forms apart on the screen; everything else is shared.
struct FormDescription {
  FormKind kind;
  const ScreenImage& (*background)(int page);
  void (*writeApplication)();
};

constexpr FormDescription kArtist{FormKind::Artist, &ArtistPageImage, &WriteArtistApplication};
constexpr FormDescription kBoard{FormKind::Board, &BoardPageImage, &WriteBoardApplication};

// The fixed arguments of every edit.
constexpr std::string_view kFill = ".";
constexpr std::string_view kNoMask = "";
constexpr int16_t kCursorAtEnd = -1;
const CharSet kTypeable = CharRange(kFirstFieldCharacter, kLastFieldCharacter);

// The prompt.
constexpr int kPromptColumn = 24;
constexpr int kPromptRow = 24;
constexpr std::string_view kPrompt = "Are you done? ";
constexpr std::string_view ConfirmChoices[2] = {"yes", "nah"};
constexpr int kFirstChoiceColumn = 39;
constexpr int kChoiceSpacing = 6;
constexpr uint8_t kSelectedBackground = 3;
// Blanks row 24 from column 24 on; the console wraps the last two onto
// row 25.
constexpr std::string_view kPromptEraser = "                                                           ";
static_assert(kPromptEraser.size() == 59);

constexpr uint8_t kFormColor = 8;

// Key codes the prompt and the form run compare (the prompt compares every
// code ReadKeyChar gives, so 'K' and 'M' move it as Left and Right do).
constexpr int16_t kKeyEnter = BiosWord(PcKey::Enter) & 0xFF;
constexpr int16_t kKeyEsc = BiosWord(PcKey::Esc) & 0xFF;
constexpr int16_t kKeyUp = ExtendedCode(PcKey::Up);
constexpr int16_t kKeyPrevPage = ExtendedCode(PcKey::PgUp);
constexpr int16_t kKeyLeft = ExtendedCode(PcKey::Left);
constexpr int16_t kKeyRight = ExtendedCode(PcKey::Right);
constexpr int16_t kKeyNextPage = ExtendedCode(PcKey::PgDn);

FormField& Field(const FormDescription& form, int16_t page, int16_t field) {
  return FormFieldAt(form.kind, {page, field});
}

int16_t FieldCount(const FormDescription& form, int16_t page) { return FormFieldCount(form.kind, page); }

void DrawPage(const FormDescription& form, int16_t page) {
  HideCursor();
  for (int16_t i = 1; i <= FieldCount(form, page); ++i) {
    const FormField& f = Field(form, page, i);
    MoveCursor(f.column, f.row);
    for (int k = 0; k < f.width; ++k) WriteChar('.');
    MoveCursor(f.column, f.row);
    WriteText(f.value);
  }
}

void PutBackground(const FormDescription& form, int16_t page) {
  const ScreenImage& image = form.background(page);
  PutImage(image, 1, image.rows, 1);
}

int16_t EditFormField(const FormDescription& form, int16_t field, int16_t page) {
  // The first field of page 2 starts in overwrite mode: the one-cell sysop
  // answer of the artist form, the board's name on the board form.
  const uint8_t insert = page == 2 && field == 1 ? 0 : 1;
  FormField& f = Field(form, page, field);
  uint8_t exitKey = 0;
  f.value = EditField(static_cast<uint8_t>(f.column), static_cast<uint8_t>(f.row), f.value, kFill, kNoMask, f.width,
                      kCursorAtEnd, kTypeable, insert, exitKey);
  DrawPage(form, page);
  return exitKey;
}

void RunForm(const FormDescription& form) {
  FormPlace at{1, 1};
  bool done = false;
  PutBackground(form, at.page);
  DrawPage(form, at.page);
  while (!done) {
    SetTextColor(kFormColor);
    const int16_t key = EditFormField(form, at.field, at.page);

    const bool asked = AsksIfDone(form.kind, at, key);
    if (asked) {
      if (ConfirmDone() == 1) {
        done = true;
        form.writeApplication();
      }
      MoveCursor(kPromptColumn, kPromptRow);
      WriteText(kPromptEraser);
    }

    const FormMove move = MoveAfterEdit(form.kind, at, key, asked);
    at = move.place;
    if (move.pageEntered) {
      PutBackground(form, at.page);
      DrawPage(form, at.page);
    }
  }
}

}  // namespace

int16_t FormPages(FormKind form) {
  return form == FormKind::Artist ? ArtistFormTable::kPages : BoardFormTable::kPages;
}

int16_t FormFieldCount(FormKind form, int16_t page) {
  return form == FormKind::Artist ? ArtistForm.FieldCount(page) : BoardForm.FieldCount(page);
}

FormField& FormFieldAt(FormKind form, FormPlace place) {
  return form == FormKind::Artist ? ArtistForm.Field(place.page, place.field)
                                  : BoardForm.Field(place.page, place.field);
}

bool IsSysop() {
  const std::string& answer = FormFieldAt(FormKind::Artist, kSysopQuestion).value;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool AsksIfDone(FormKind form, FormPlace at, int16_t exitKey) {
  const bool lastField = at.page == FormPages(form) && at.field == FormFieldCount(form, at.page);
  return exitKey == kKeyEsc || (exitKey == kKeyEnter && lastField);
}

FormMove MoveAfterEdit(FormKind form, FormPlace at, int16_t exitKey, bool asked) {
  int16_t key = exitKey;
  int16_t page = at.page;
  int16_t field = at.field;
  if (asked) --field;  // the field step below brings it back to the same field

  if (form == FormKind::Artist && page == kSysopQuestion.page && !IsSysop()) {
    // Not a sysop: fields 2 and 3 ("boardname", "board number") are
    // skipped both ways.
    if (key == kKeyUp && field == 4) field = 2;
    if (key != kKeyUp && field == 1) field = 3;
  }

  if (key == kKeyUp)
    --field;
  else
    ++field;

  if (field > FormFieldCount(form, page)) key = kKeyNextPage;
  if (field < 1) key = kKeyPrevPage;

  bool entered = false;
  if (key == kKeyPrevPage) {
    --page;
    if (page == 0) page = 1;
    field = field < 1 ? FormFieldCount(form, page) : 1;
    entered = true;
  }
  if (key == kKeyNextPage) {
    ++page;
    if (page > FormPages(form)) page = 1;
    field = 1;
    entered = true;
  }
  return {{page, field}, entered};
}

void DrawArtistPage(int16_t page) { DrawPage(kArtist, page); }
void DrawBoardPage(int16_t page) { DrawPage(kBoard, page); }

int16_t EditArtistField(int16_t field, int16_t page) { return EditFormField(kArtist, field, page); }
int16_t EditBoardField(int16_t field, int16_t page) { return EditFormField(kBoard, field, page); }

int16_t ConfirmDone() {
  int16_t selection = 1;
  MoveCursor(kPromptColumn, kPromptRow);
  WriteText(kPrompt);
  uint8_t code;
  do {
    for (int16_t i = 1; i <= 2; ++i) {
      MoveCursor(kFirstChoiceColumn + kChoiceSpacing * (i - 1), kPromptRow);
      SetTextBackground(i == selection ? kSelectedBackground : 0);
      WriteText(ConfirmChoices[i - 1]);
      SetTextBackground(0);
    }
    // Codes are compared as they come: the 0 of an extended key only
    // redraws, and the letters K and M act like Left and Right.
    code = ReadKeyChar();
    if (code == kKeyRight) ++selection;
    if (code == kKeyLeft) --selection;
    if (selection == 3) selection = 1;
    if (selection == 0) selection = 2;
  } while (code != kKeyEnter && code != kKeyEsc);
  if (code == kKeyEsc) return 2;
  return selection;
}

void RunArtistForm() { RunForm(kArtist); }
void RunBoardForm() { RunForm(kBoard); }

}  // namespace qbx
