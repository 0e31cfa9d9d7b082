// Form navigation on the scripted host. The form runs from scripted keys;
// before every key an observer notes where the user is: the page whose
// background is on the screen and the field under the cursor ("2.4"), a "*"
// when the background was put again since the last key, or the prompt with
// its selected choice ("ask:yes").
#include "forms/form_navigation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "display/images.h"
#include "forms/form_tables.h"
#include "hosts/scripted/scripted_host.h"
#include "test_support.h"
#include "key_script.h"
#include "platform/pc.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using test::AddKeys;
using test::Repeat;

enum class Form { Artist, Board };

// The cell the observer marks to tell whether the background was put again.
constexpr int kMarkColumn = 80;
constexpr int kMarkRow = 1;
// Rows that every page background covers (the board's have 22).
constexpr int kBackgroundRows = 22;

// Sends each question to the artist or board tables and images: the artist form has 3 pages, the
// board form 2.
struct FormView {
  Form form;
  int Pages() const { return form == Form::Artist ? 3 : 2; }
  const ScreenImage& Background(int page) const {
    return form == Form::Artist ? ArtistPageImage(page) : BoardPageImage(page);
  }
  const FormField& Field(int page, int field) const {
    return form == Form::Artist ? ArtistForm.Field(page, field) : BoardForm.Field(page, field);
  }
  int FieldCount(int page) const {
    return form == Form::Artist ? ArtistForm.FieldCount(page) : BoardForm.FieldCount(page);
  }
  // Fields are numbered from 1; a cell belongs to a field when it is on the field's row and in
  // [column, column + width). The first match wins and its number is written through the optional
  // pointer.
  bool InField(int page, int column, int row, int* field = nullptr) const {
    for (int i = 1; i <= FieldCount(page); ++i) {
      const FormField& f = Field(page, i);
      if (row == f.row && column >= f.column && column < f.column + f.width) {
        if (field) *field = i;
        return true;
      }
    }
    return false;
  }
  // The page whose background shows everywhere but in its fields, or 0.
  int PageOnScreen() const {
    for (int page = 1; page <= Pages(); ++page) {
      const ScreenImage& image = Background(page);
      bool same = true;
      for (int row = 1; row <= kBackgroundRows && same; ++row)
        for (int column = 1; column <= kScreenColumns && same; ++column) {
          if ((column == kMarkColumn && row == kMarkRow) || InField(page, column, row)) continue;
          same = VideoText[row - 1][column - 1] == image.At(column, row);
        }
      if (same) return page;
    }
    return 0;
  }
};

class FormNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers outlive a form run, so each test starts and ends with them cleared.
    ClearFormAnswers();
    PowerOn(host);
    SetTextColor(8);
    SetTextBackground(0);
    ShowCursor();
    // "yes" writes a file into the current directory.
  }
  void TearDown() override {
    ClearFormAnswers();
  }

  std::string Observe(const FormView& view) {
    std::string state;
    const int page = view.PageOnScreen();
    if (!Cursor().visible()) {
      // A hidden cursor means the done prompt is up; the choice whose background nibble is 3 is
      // the highlighted one.
      if (ScreenText(24, 24, 14) != "Are you done? ") return "hidden";
      return (AttrAt(39, 24) >> 4) == 3 ? "ask:yes" : (AttrAt(45, 24) >> 4) == 3 ? "ask:nah" : "ask:?";
    }
    int field = 0;
    // "?" means no page background matched, or the cursor is outside every field of the page
    // shown.
    if (page == 0 || !view.InField(page, CursorColumn(), CursorRow(), &field)) return "?";
    state = std::to_string(page) + "." + std::to_string(field);
    TextCell& mark = VideoText[kMarkRow - 1][kMarkColumn - 1];
    const TextCell fresh = view.Background(page).At(kMarkColumn, kMarkRow);
    // The mark still equals the background cell only if the background was drawn again since the
    // last observation.
    if (mark == fresh) state += "*";
    // Flipping the character bits makes the mark differ from the background until the page is
    // drawn again.
    mark = {static_cast<uint8_t>(fresh.ch ^ 0xFF), fresh.attr};
    return state;
  }

  // Runs the form on `keys`; returns the states seen before every key and
  // after the last, joined by blanks. `returned` tells whether the form run
  // ended.
  std::string Run(Form form, std::string_view keys, bool* returned = nullptr) {
    const FormView view{form};
    std::string trail;
    // The host calls on_wait before each key read, so the trail gets one state per key and one
    // after the last key.
    host.on_wait = [&] { trail += (trail.empty() ? "" : " ") + Observe(view); };
    AddKeys(host, keys);
    bool done = false;
    RunUntilEnd([&] {
      form == Form::Artist ? RunArtistForm() : RunBoardForm();
      // Reached only when the form returns; if the keys run out first, `done` stays false.
      done = true;
    });
    host.on_wait = nullptr;
    if (returned) *returned = done;
    return trail;
  }

  std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  ScriptedHost host;
  qbx::test_support::TempWorkDir dir;
};

struct Move {
  const char* name;
  Form form;
  std::string keys;
  const char* trail;
};

void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }

class FormMoves : public FormNavigationTest, public ::testing::WithParamInterface<Move> {};

// Each case is a key script and the exact trail of states it must produce.
TEST_P(FormMoves, VisitTheFieldsInOrder) {
  EXPECT_EQ(Run(GetParam().form, GetParam().keys), GetParam().trail);
}

// clang-format off
const Move kMoves[] = {
  {"EnterThroughAFreshArtistForm", Form::Artist, Repeat("<Enter>", 17),
   "1.1* 1.2 1.3 1.4 1.5 1.6 1.7 1.8 2.1* 2.4 2.5 2.6 2.7 3.1* 3.2 3.3 3.4 ask:yes"},
  {"ASysopVisitsFields2And3", Form::Artist, Repeat("<Enter>", 8) + "y<Enter><Enter><Enter><Up>",
   "1.1* 1.2 1.3 1.4 1.5 1.6 1.7 1.8 2.1* 2.1 2.2 2.3 2.4 2.3"},
  {"UpperCaseYCountsToo", Form::Artist, "<PgDn>Y<Tab>", "1.1* 2.1* 2.1 2.2"},
  {"ANonSysopSkipsFields2And3BothWays", Form::Artist, "<PgDn>n<Down><Up>", "1.1* 2.1* 2.1 2.4 2.1"},
  {"ClearingTheSysopAnswerSkipsAgain", Form::Artist, "<PgDn>y<Tab><Up><^Y><F1>",
   "1.1* 2.1* 2.1 2.2 2.1 2.1 2.4"},
  {"PgUpAndPgDnOnTheSysopFieldChangePages", Form::Artist, "<PgDn><PgUp><PgDn><PgDn>", "1.1* 2.1* 1.1* 2.1* 3.1*"},
  {"PgUpOnPage1Field1PutsPage1Again", Form::Artist, "<PgUp>", "1.1* 1.1*"},
  {"UpFromPage3Field1", Form::Artist, "<PgDn><PgDn><Up>", "1.1* 2.1* 3.1* 2.7*"},
  {"UpFromPage1Field1PutsPage1Again", Form::Artist, "<Up>", "1.1* 1.8*"},
  {"PgUpOnPage1Field8GoesToPage2", Form::Artist, "<Up><PgUp>", "1.1* 1.8* 2.1*"},
  {"PgUpOnPage3Field4GoesToPage1", Form::Artist, "<PgDn><PgDn><Down><Down><Down><PgUp>", "1.1* 2.1* 3.1* 3.2 3.3 3.4 1.1*"},
  {"PgUpElsewhereOnPage1", Form::Artist, "<Down><Down><PgUp>", "1.1* 1.2 1.3 1.1*"},
  {"PgDnAfterTheLastPage", Form::Artist, "<PgDn><PgDn><PgDn>", "1.1* 2.1* 3.1* 1.1*"},
  {"FunctionKeysMoveOn", Form::Artist, "<F1><F10><F5>", "1.1* 1.2 1.3 1.4"},
  {"TabOnTheLastFieldWraps", Form::Artist, "<PgDn><PgDn><Down><Down><Down><Tab>", "1.1* 2.1* 3.1* 3.2 3.3 3.4 1.1*"},
  {"DownOnTheLastFieldWraps", Form::Artist, "<PgDn><PgDn><Down><Down><Down><Down>", "1.1* 2.1* 3.1* 3.2 3.3 3.4 1.1*"},
  {"F10OnTheLastFieldWraps", Form::Artist, "<PgDn><PgDn><Down><Down><Down><F10>", "1.1* 2.1* 3.1* 3.2 3.3 3.4 1.1*"},
  {"EscAsks", Form::Artist, "<Down><Esc>", "1.1* 1.2 ask:yes"},
  {"EnterElsewhereDoesNotAsk", Form::Artist, "<PgDn><PgDn><Enter><Enter><Enter>", "1.1* 2.1* 3.1* 3.2 3.3 3.4"},
  {"NahStaysOnTheField", Form::Artist, "<Down><Esc><Right><Enter>", "1.1* 1.2 ask:yes ask:nah 1.2"},
  {"EscInThePromptIsNah", Form::Artist, "<PgDn><Down><Down><Down><Esc><Esc>", "1.1* 2.1* 2.4 2.5 2.6 ask:yes 2.6"},
  {"NahOnTheSysopFieldStaysThere", Form::Artist, "<PgDn><Esc><Esc>", "1.1* 2.1* ask:yes 2.1"},
  {"NahAfterEnterOnTheLastField", Form::Artist, "<PgDn><PgDn><Up><PgDn><Down><Down><Down><Enter><Esc>",
   "1.1* 2.1* 3.1* 2.7* 3.1* 3.2 3.3 3.4 ask:yes 3.4"},
  {"PromptKeys", Form::Artist, "<Esc><Right><Right><Left><Left>K<#77>Mx<Down>",
   "1.1* ask:yes ask:nah ask:yes ask:nah ask:yes ask:nah ask:yes ask:nah ask:nah ask:nah"},
  {"BoardEnterThroughTheForm", Form::Board, Repeat("<Enter>", 16),
   "1.1* 1.2 1.3 1.4 1.5 1.6 1.7 1.8 2.1* 2.2 2.3 2.4 2.5 2.6 2.7 2.8 ask:yes"},
  {"BoardUpFromPage1Field1", Form::Board, "<Up>", "1.1* 1.8*"},
  {"BoardUpFromPage2Field1", Form::Board, "<PgDn><Up>", "1.1* 2.1* 1.8*"},
  {"BoardTabOnTheLastFieldWraps", Form::Board, "<PgDn>" + Repeat("<Down>", 7) + "<Tab>",
   "1.1* 2.1* 2.2 2.3 2.4 2.5 2.6 2.7 2.8 1.1*"},
  {"BoardPgDnAfterTheLastPage", Form::Board, "<PgDn><PgDn>", "1.1* 2.1* 1.1*"},
  {"BoardHasNoSysopRule", Form::Board, "<PgDn><Tab><Up>", "1.1* 2.1* 2.2 2.1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Moves, FormMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormNavigationTest, BoardPage2PgUpGoesToPage1Field1FromEveryField) {
  for (int field = 1; field <= 8; ++field) {
    SCOPED_TRACE(field);
    // Goes to board page 2, steps down to the field under test and presses PgUp there.
    const std::string trail = Run(Form::Board, "<PgDn>" + Repeat("<Down>", field - 1) + "<PgUp>");
    // rfind(' ') + 1 picks the last state in the trail.
    EXPECT_EQ(trail.substr(trail.rfind(' ') + 1), "1.1*");
    // Confirms that PgUp really was pressed on field `field` of page 2.
    EXPECT_NE(trail.find("2." + std::to_string(field)), std::string::npos);
  }
}

TEST_F(FormNavigationTest, NahAfterEscEditsTheFieldAgainWithItsOldText) {
  // "abc" is committed with Enter; "xyz" is then typed, Esc opens the prompt, and "nah" reopens
  // the field.
  EXPECT_EQ(Run(Form::Artist, "abc<Enter><Up>xyz<Esc><Right><Enter>"),
            "1.1* 1.1 1.1 1.1 1.2 1.1 1.1 1.1 1.1 ask:yes ask:nah 1.1");
  // The field keeps its committed "abc"; the dropped "xyz" never becomes the value.
  EXPECT_EQ(ArtistForm.Field(1, 1).value, "abc");
  // Artist page 1 field 1 starts at column 20 of row 13; the cursor column 23 is 20 + 3.
  EXPECT_EQ(ScreenText(20, 13, 6), "abc...");
  EXPECT_EQ(CursorColumn(), 23);  // the edit starts again at the end of "abc"
}

TEST_F(FormNavigationTest, AnEditedFieldShowsItsAnswerInTheFormColour) {
  Run(Form::Artist, "ab<Home>c<Enter>");
  EXPECT_EQ(ScreenText(20, 13, 6), "cab...");
  // All 25 cells from column 20 get the form attribute 0x08, fill included.
  for (int column = 20; column < 20 + 25; ++column) EXPECT_EQ(AttrAt(column, 13), 0x08);
  EXPECT_EQ(ArtistForm.Field(1, 1).value, "cab");
}

TEST_F(FormNavigationTest, FirstFieldOfPage2StartsInOverwriteMode) {
  ArtistForm.Field(1, 1).value = "abc";
  ArtistForm.Field(2, 1).value = "y";
  BoardForm.Field(1, 1).value = "abc";
  BoardForm.Field(2, 1).value = "abc";
  // Page 1 field 1 inserts X before "abc". Page 2 field 1 overwrites: X replaces the a, Ins turns
  // on insert, and Y goes in before "bc".
  Run(Form::Board, "<Home>X<Enter><PgDn><Home>X<Ins>Y<Enter>");
  EXPECT_EQ(BoardForm.Field(1, 1).value, "Xabc");
  EXPECT_EQ(BoardForm.Field(2, 1).value, "XYbc");
  Run(Form::Artist, "<Home>X<PgDn>n<Enter>");
  EXPECT_EQ(ArtistForm.Field(1, 1).value, "Xabc");
  EXPECT_EQ(ArtistForm.Field(2, 1).value, "n");  // insert mode would have dropped it: the cell was full
}

TEST_F(FormNavigationTest, ThePromptAndItsEraser) {
  Run(Form::Artist, "<Esc>");
  EXPECT_EQ(ScreenText(24, 24, 14), "Are you done? ");
  EXPECT_EQ(ScreenText(39, 24, 3), "yes");
  EXPECT_EQ(ScreenText(45, 24, 3), "nah");
  EXPECT_EQ(AttrAt(24, 24), 0x08);
  // 0x38 puts the highlight background 3 behind "yes"; "nah" keeps the plain 0x08.
  EXPECT_EQ(AttrAt(39, 24), 0x38);
  EXPECT_EQ(AttrAt(45, 24), 0x08);
  EXPECT_EQ(TextAttribute, 0x08);

  // Sentinels sit at row 24 column 23, just left of the prompt, and at row 25 column 3, just past
  // the two wrapped blanks.
  VideoText[23][22] = {'#', 0x4E};
  VideoText[24][2] = {'#', 0x4E};
  Run(Form::Artist, "<Esc><Esc>");
  // Choosing "nah" blanks the prompt from column 24 to 80 of row 24 and columns 1 to 2 of row 25,
  // leaving both sentinels.
  EXPECT_EQ(ScreenText(24, 24, 57), std::string(57, ' '));
  EXPECT_EQ(ScreenText(1, 25, 2), "  ");  // the console wrapped the last two blanks
  for (int column = 24; column <= 80; ++column) EXPECT_EQ(AttrAt(column, 24), 0x08);
  EXPECT_EQ(AttrAt(1, 25), 0x08);
  EXPECT_EQ(VideoText[24][2], (TextCell{'#', 0x4E}));
  EXPECT_EQ(VideoText[23][22], (TextCell{'#', 0x4E}));
}

TEST_F(FormNavigationTest, YesWritesTheFileAndEndsTheRun) {
  bool returned = false;
  Run(Form::Artist, "Zo<#130><Esc>", &returned);  // Esc drops the edit: the handle stays empty
  EXPECT_FALSE(returned);
  // Tab commits the handle, Esc opens the prompt, and Enter takes the preselected "yes", which
  // writes the file and returns.
  Run(Form::Artist, "Zo<#130><Tab><Esc><Enter>", &returned);
  EXPECT_TRUE(returned);
  const std::string text = FileText("Zo\xC3\xA9.QBX");  // the name in UTF-8
  // The file uses CRLF line ends and stores the handle's byte 130 as it was typed.
  const std::string start = "applying for artist : \r\nhandle\r\n    > Zo\x82\r\nabbreviation\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
}

TEST_F(FormNavigationTest, AnswersLastAcrossRunsAndTheFormsAreIndependent) {
  bool returned = false;
  // Fills page 1 field 1, answers "y" on page 2 field 1, types "info" into page 3 field 1, then
  // confirms with yes.
  Run(Form::Artist, "abc<Tab><PgDn>y<PgDn>info<Tab><Esc><Enter>", &returned);
  ASSERT_TRUE(returned);
  // The second run starts on page 1 field 1 with the answers drawn.
  EXPECT_EQ(Run(Form::Artist, "<PgDn><PgDn>"), "1.1* 2.1* 3.1*");
  // Page 3 field 1 starts at column 2 of row 17, and page 2 field 1 at column 22 of row 13.
  EXPECT_EQ(ScreenText(2, 17, 5), "info.");
  Run(Form::Artist, "<PgDn>");
  EXPECT_EQ(ScreenText(22, 13, 1), "y");
  Run(Form::Artist, "");
  EXPECT_EQ(ScreenText(20, 13, 4), "abc.");
  Run(Form::Board, "");
  // The board form's first field sits at the same place but shows only fill: its answers are kept
  // apart from the artist form's.
  EXPECT_EQ(ScreenText(20, 13, 4), "....");
}

}  // namespace
}  // namespace qbx
