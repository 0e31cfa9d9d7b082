// The field editor on the scripted host: keys in; the result, the exit key,
// the field's cells and the hardware cursor out.
#include "forms/field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/scripted/scripted_host.h"
#include "key_script.h"
#include "platform/pc.h"

namespace qbx {
namespace {

using test::AddKeys;

// Screen coordinates are 1-based, while VideoText is indexed [row - 1][column - 1].
constexpr int kColumn = 10;
constexpr int kRow = 5;
// A cell value the editor never writes, so any change to it shows a stray write.
constexpr TextCell kSentinel{'#', 0x4E};
constexpr int kStillEditing = -1;

// One table row: the EditField arguments, followed by what must be seen afterwards.
struct EditCase {
  const char* name;
  std::string initial;
  int n;
  // -1 lets the editor choose: just after the text, or on the last character when the text fills
  // the field.
  int cursor;  // initial cursor index
  bool insert;
  const char* keys;
  // Expected:
  std::string text;  // the result (ignored while still editing)
  int exit;          // the exit key, or kStillEditing when the keys ran out
  std::string shown;  // the field's N cells
  int at;             // cursor index: hardware cursor column - kColumn
  // An empty mask shows the text itself; otherwise every text cell shows the mask's first
  // character.
  std::string mask = "";
  std::string fill = ".";
};

// gtest prints a failing parameter through this, showing the case name instead of the struct's raw
// bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditFieldTest : public ::testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override {
    PowerOn(host);
    // Cells around the field must never be touched.
    for (auto& cell : VideoText[kRow - 1]) cell = kSentinel;
    TextAttribute = 0x1F;  // the editor must not draw in the console's colour
  }
  ScriptedHost host;
};

TEST_P(EditFieldTest, KeysGiveTextExitKeyScreenAndCursor) {
  const EditCase& c = GetParam();
  AddKeys(host, c.keys);
  // The marker values reveal whether EditField returned before the scripted keys ran out.
  std::string result = "(never returned)";
  uint8_t exitKey = 0xEE;
  // When the keys run out while editing, the lambda never finishes, so result and exitKey keep
  // their markers.
  RunUntilEnd([&] {
    // CharRange(32, 175) is the set of characters that may be typed; the insert flag is passed as
    // 1 or 0.
    result = EditField(kColumn, kRow, c.initial, c.fill, c.mask, static_cast<int16_t>(c.n),
                       static_cast<int16_t>(c.cursor), CharRange(32, 175), c.insert ? 1 : 0, exitKey);
  });
  if (c.exit == kStillEditing) {
    EXPECT_EQ(exitKey, 0xEE) << "the exit key is written only when editing ends";
    EXPECT_EQ(result, "(never returned)");
  } else {
    EXPECT_EQ(exitKey, c.exit);
    EXPECT_EQ(result, c.text);
  }
  EXPECT_EQ(ScreenText(kColumn, kRow, c.n), c.shown);
  // Every field cell is drawn in attribute 0x08, whatever TextAttribute holds.
  for (int i = 0; i < c.n; ++i) EXPECT_EQ(AttrAt(kColumn + i, kRow), 0x08) << "cell " << i;
  // Index kColumn - 2 is screen column kColumn - 1, the cell just left of the field; kColumn - 1 +
  // N is the cell just right of it.
  EXPECT_EQ(VideoText[kRow - 1][kColumn - 2], kSentinel);
  EXPECT_EQ(VideoText[kRow - 1][kColumn - 1 + c.n], kSentinel);
  EXPECT_EQ(CursorRow(), kRow);
  EXPECT_EQ(CursorColumn() - kColumn, c.at);
  EXPECT_TRUE(Cursor().visible());
  EXPECT_EQ(TextAttribute, 0x1F);
}

// clang-format off
const EditCase kKeyTable[] = {
  // name, initial, N, cursor, insert, keys -> text, exit, shown, cursor index
  {"TypingFillsFromTheLeft", "", 5, -1, true, "abc<Enter>", "abc", 13, "abc..", 3},
  {"InsertInside", "abcd", 6, -1, true, "<Home><Right>X<Tab>", "aXbcd", 9, "aXbcd.", 2},
  {"OverwriteInside", "abcd", 6, -1, false, "<Home><Right>X<Tab>", "aXcd", 9, "aXcd..", 2},
  {"OverwriteAtTheEndAppends", "ab", 6, -1, false, "c<Enter>", "abc", 13, "abc...", 3},
  {"InsFlipsTheMode", "abcd", 6, -1, true, "<Home><Ins>X<Ins>Y<Enter>", "XYbcd", 13, "XYbcd.", 2},
  {"RightStopsAtTheEndOfTheText", "abc", 6, 0, true, "<Right><Right><Right><Right><Right>", "", kStillEditing, "abc...", 3},
  {"LeftStopsAtTheFirstCell", "abc", 6, 1, true, "<Left><Left><Left>", "", kStillEditing, "abc...", 0},
  {"HomeAndEnd", "abc", 6, -1, true, "<Home><End><Left>", "", kStillEditing, "abc...", 2},
  {"BackspaceRemovesBeforeTheCursor", "abcd", 6, -1, true, "<Left><Left><BS><Enter>", "acd", 13, "acd...", 1},
  {"BackspaceAtTheEnd", "abcd", 6, -1, true, "<BS><BS><Enter>", "ab", 13, "ab....", 2},
  {"BackspaceOnTheFirstCellDoesNothing", "abcd", 6, 0, true, "<BS><Enter>", "abcd", 13, "abcd..", 0},
  {"DelRemovesUnderTheCursor", "abcd", 6, -1, true, "<Home><Del><Enter>", "bcd", 13, "bcd...", 0},
  {"DelAfterTheTextDoesNothing", "abcd", 6, -1, true, "<Del><Enter>", "abcd", 13, "abcd..", 4},
  {"CtrlYEmptiesTheField", "abcd", 6, -1, true, "<^Y><Enter>", "", 13, "......", 0},
  {"CtrlYOnAnEmptyField", "", 4, -1, true, "<^Y><Enter>", "", 13, "....", 0},
  {"EmptyFieldIgnoresMovesAndRemovals", "", 4, -1, true, "<BS><Del><Left><Right><Home><End>", "", kStillEditing, "....", 0},
  {"EscAfterEditsReturnsTheInitialTextAndDrawsNothing", "abc", 5, -1, true, "xy<Esc>", "abc", 27, "abcxy", 4},
  {"EscWithoutEdits", "abc", 5, -1, true, "<Esc>", "abc", 27, "abc..", 3},
  {"LongerValueIsShownAndReturnedCut", "abcdef", 3, -1, true, "<Enter>", "abc", 13, "abc", 2},
  {"LongerValueIsReturnedCutAfterEsc", "abcdef", 3, -1, true, "x<Esc>", "abc", 27, "abc", 2},
  // A full initial value with the cursor at -1: it starts on the last character.
  {"FullValueCursorOnTheLastCharacter", "abcd", 4, -1, true, "", "", kStillEditing, "abcd", 3},
  {"FullValueInsertIgnoresTyping", "abcd", 4, -1, true, "x<Enter>", "abcd", 13, "abcd", 3},
  {"FullValueOverwriteReplacesTheLast", "abcd", 4, -1, false, "x<Enter>", "abcx", 13, "abcx", 3},
  {"FullValueBackspaceTakesTheLastAndStays", "abcd", 4, -1, true, "<BS><Enter>", "abc", 13, "abc.", 3},
  {"FullValueBackspaceThenTypeAppends", "abcd", 4, -1, true, "<BS>x<Enter>", "abcx", 13, "abcx", 3},
  // Typing N characters: the cursor stays on the N-th.
  {"TypingNCharacters", "", 3, -1, true, "abc", "", kStillEditing, "abc", 2},
  {"TypingPastNInInsertIsDropped", "", 3, -1, true, "abcd<Enter>", "abc", 13, "abc", 2},
  {"TypingPastNInOverwriteReplacesTheLast", "", 3, -1, false, "abcde<Enter>", "abe", 13, "abe", 2},
  {"EndAndRightKeepTheCursorOnTheLastCell", "", 3, -1, true, "abc<Home><End><Right>", "", kStillEditing, "abc", 2},
  {"BackspaceInsideAFullField", "abcde", 5, -1, true, "<Left><Left><BS><Enter>", "acde", 13, "acde.", 1},
  {"InsertInsideAFullFieldIsDropped", "abcde", 5, 1, true, "X<Enter>", "abcde", 13, "abcde", 1},
  // N = 1.
  {"N1OverwriteTakesTheFirstCharacter", "", 1, -1, false, "y", "", kStillEditing, "y", 0},
  {"N1OverwriteReplaces", "", 1, -1, false, "yn<Enter>", "n", 13, "n", 0},
  {"N1BackspaceDoesNothing", "", 1, -1, false, "y<BS><Enter>", "y", 13, "y", 0},
  {"N1DelEmpties", "", 1, -1, false, "y<Del><Enter>", "", 13, ".", 0},
  {"N1MovesStayPut", "y", 1, -1, false, "<Left><Right><Home><End>", "", kStillEditing, "y", 0},
  {"N1InsertIgnoresFurther", "", 1, -1, true, "yn<Enter>", "y", 13, "y", 0},
  {"N1InsertAfterDel", "", 1, -1, true, "y<Del>n<Enter>", "n", 13, "n", 0},
  // Initial cursor index.
  {"CursorZero", "abc", 5, 0, true, "", "", kStillEditing, "abc..", 0},
  {"CursorInside", "abc", 5, 1, true, "X<Enter>", "aXbc", 13, "aXbc.", 2},
  {"CursorBeyondTheText", "abc", 5, 9, true, "", "", kStillEditing, "abc..", 3},
  {"CursorBeyondAFullText", "abcde", 5, 9, true, "", "", kStillEditing, "abcde", 4},
  // Keys without a meaning change nothing and do not end editing.
  {"KeysOutsideTheTable", "ab", 5, -1, true,
   "<ShiftTab><CtrlLeft><AltX><F11><Ext0><#1><#7><#10><#31><#176><#219><#255>", "", kStillEditing, "ab...", 2},
  {"Character127IsTyped", "a", 5, -1, true, "<#127><#175><Enter>", "a\x7F\xAF", 13, "a\x7F\xAF..", 3},
  // A mask shows only mask and fill characters.
  {"MaskHidesTheText", "ab", 5, -1, true, "cd<Enter>", "abcd", 13, "****.", 4, "*+"},
  {"MaskInsertInside", "ab", 5, -1, true, "<Home>X<Enter>", "Xab", 13, "***..", 1, "*"},
  {"MaskBackspace", "abcd", 5, -1, true, "<BS><Enter>", "abc", 13, "***..", 3, "*"},
  {"MaskDelOnTheFirstCell", "ab", 5, -1, true, "<Home><Del><Enter>", "b", 13, "*....", 0, "*"},
  {"MaskFullFieldOverwrite", "abc", 3, -1, false, "x<Enter>", "abx", 13, "***", 2, "*"},
  // The fill character.
  {"EmptyFillIsABlank", "ab", 5, -1, true, "<BS><Enter>", "a", 13, "a    ", 1, "", ""},
  {"OnlyTheFirstFillCharacterCounts", "ab", 5, -1, true, "<Enter>", "ab", 13, "ab---", 2, "", "-="},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(KeyTable, EditFieldTest, ::testing::ValuesIn(kKeyTable),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pair is a key script and the exit value EditField must report. 9, 13 and 27 are the ASCII
// codes of Tab, Enter and Esc; the rest are the PC keyboard scan codes, such as 59 for F1 and 72
// for Up.
class EditFieldExitTest : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(EditFieldExitTest, EndsOnlyOnTheExitKeys) {
  ScriptedHost host;
  PowerOn(host);
  AddKeys(host, std::string("ab") + GetParam().first);
  uint8_t exitKey = 0;
  std::string result;
  RunUntilEnd([&] { result = EditField(1, 1, "", ".", "", 10, -1, CharRange(32, 175), 1, exitKey); });
  EXPECT_EQ(exitKey, GetParam().second);
  // Esc returns the initial text, which is "" here; every other exit key returns the typed "ab".
  EXPECT_EQ(result, GetParam().second == 27 ? "" : "ab");
}

INSTANTIATE_TEST_SUITE_P(ExitKeys, EditFieldExitTest,
                         ::testing::Values(std::pair{"<Tab>", 9}, std::pair{"<Enter>", 13}, std::pair{"<Esc>", 27},
                                           std::pair{"<F1>", 59}, std::pair{"<F5>", 63}, std::pair{"<F10>", 68},
                                           std::pair{"<Up>", 72}, std::pair{"<PgUp>", 73}, std::pair{"<Down>", 80},
                                           std::pair{"<PgDn>", 81}));

TEST(EditField, InsDoesNotCarryOverToTheNextCall) {
  ScriptedHost host;
  PowerOn(host);
  // The first call toggles Ins and exits; the second call starts again in the insert mode its
  // argument asks for, so X is inserted before "abc".
  AddKeys(host, "<Ins><Enter><Home>X<Enter>");
  uint8_t exitKey = 0;
  EditField(1, 1, "abc", ".", "", 10, -1, CharRange(32, 175), 1, exitKey);
  // Recorded after the first call, to show that the Ins toggle did not leave a different cursor
  // shape behind.
  const uint16_t shape = Cursor().shape;
  EXPECT_EQ(EditField(1, 1, "abc", ".", "", 10, -1, CharRange(32, 175), 1, exitKey), "Xabc");
  EXPECT_EQ(Cursor().shape, shape);  // one cursor shape for both modes
}

TEST(EditField, TheAllowedSetDecidesWhatIsTyped) {
  ScriptedHost host;
  PowerOn(host);
  // With digits plus character 200 allowed, the letters are dropped; 200 becomes the byte "\xC8".
  AddKeys(host, "a1b2<#200><Enter>");
  CharSet digits = CharRange('0', '9');
  digits.set(200);
  uint8_t exitKey = 0;
  EXPECT_EQ(EditField(1, 1, "", ".", "", 10, -1, digits, 1, exitKey), "12\xC8");
}

TEST(FieldHelpers, RepeatCharTruncateTextAndPutText) {
  // RepeatChar repeats the first character of its argument n times.
  EXPECT_EQ(RepeatChar("ab", 3), "aaa");
  EXPECT_EQ(RepeatChar(".", 0), ".");  // one copy, never none
  EXPECT_EQ(TruncateText("abc", 5), "abc");
  EXPECT_EQ(TruncateText("abc", 2), "ab");
  EXPECT_EQ(TruncateText("abc", 0), "");

  ScriptedHost host;
  PowerOn(host);
  // The cursor is parked at 3,3 to show that PutText does not move it.
  MoveCursor(3, 3);
  // x lands at 79,1, y at 80,1, and z wraps to 1,2.
  PutText(79, 1, "xyz");  // text memory is one run of cells
  EXPECT_EQ(ScreenText(79, 1, 2), "xy");
  EXPECT_EQ(ScreenText(1, 2, 1), "z");
  EXPECT_EQ(AttrAt(1, 2), 0x08);
  // p fills the last cell at 80,25 and q is dropped.
  PutText(80, 25, "pq");  // nothing lands past the last cell
  EXPECT_EQ(ScreenText(80, 25, 1), "p");
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 3);
}

}  // namespace
}  // namespace qbx
