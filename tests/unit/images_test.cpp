// The stored pictures against the form tables, and PutImage.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/images.h"
#include "forms/form_tables.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "shell/program_flow.h"

namespace qbx {
namespace {

constexpr uint8_t kLabel = 0x07, kDim = 0x08, kWhite = 0x0F, kLightCyan = 0x0B;

std::string ImageText(const ScreenImage& image, int column, int row, int length) {
  std::string s;
  for (int c = column; c < column + length; ++c) s += static_cast<char>(image.At(c, row).ch);
  return s;
}

bool CellIsBlank(const TextCell& cell) { return cell.ch == ' ' && (cell.attr & 0x70) == 0; }

bool RowIsBlank(const ScreenImage& image, int row, int from = 1, int to = kScreenColumns) {
  for (int c = from; c <= to; ++c)
    if (!CellIsBlank(image.At(c, row))) return false;
  return true;
}

// Expects `text` at (column, row), every cell in attribute `attr`.
void ExpectText(const ScreenImage& image, int column, int row, const std::string& text, uint8_t attr) {
  EXPECT_EQ(ImageText(image, column, row, static_cast<int>(text.size())), text) << "row " << row;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    EXPECT_EQ(image.At(column + i, row).attr, attr) << "column " << column + i << ", row " << row;
}

struct Picture {
  const char* file;
  const ScreenImage* image;
  int rows;
};

std::vector<Picture> AllPictures() {
  return {{"title", &TitleImage, 24},           {"menu", &MenuImage, 23},
          {"artist1", &ArtistPageImage(1), 23}, {"artist2", &ArtistPageImage(2), 23},
          {"artist3", &ArtistPageImage(3), 24}, {"board1", &BoardPageImage(1), 22},
          {"board2", &BoardPageImage(2), 22},   {"nfo", &NfoImage, 73}};
}

// One form page: the image, its fields and the captions shown on screen.
struct FormPage {
  const char* name;
  const ScreenImage* image;
  const FormField* fields;
  int fieldCount;
  std::vector<std::pair<int, std::string>> captions;  // caption column and text, per field
  std::string pageCaption;
};

std::vector<FormPage> AllFormPages() {
  return {
      {"artist1", &ArtistPageImage(1), ArtistForm.fields[0], ArtistForm.FieldCount(1),
       {{1, "handle"}, {1, "abbreviation"}, {1, "real name"}, {1, "age"}, {1, "street address"},
        {1, "city, country"}, {1, "phone number"}, {1, "e-mail"}},
       "apply for artist, page 1/3"},
      {"artist2", &ArtistPageImage(2), ArtistForm.fields[1], ArtistForm.FieldCount(2),
       {{1, "are you a sysop"}, {2, "boardname"}, {2, "board number"}, {1, "previous groups"},
        {1, "active groups"}, {1, "years drawing"}, {1, "ansi/ascii/etc"}},
       "apply for artist, page 2/3"},
      {"artist3", &ArtistPageImage(3), ArtistForm.fields[2], ArtistForm.FieldCount(3), {},
       "apply for artist, page 3/3"},
      {"board1", &BoardPageImage(1), BoardForm.fields[0], BoardForm.FieldCount(1),
       {{1, "handle"}, {1, "real name"}, {1, "age"}, {1, "street address"}, {1, "city, country"},
        {1, "phone number"}, {1, "e-mail"}, {1, "homepage"}},
       "apply for bbs, 1/2"},
      {"board2", &BoardPageImage(2), BoardForm.fields[1], BoardForm.FieldCount(2),
       {{1, "boardname"}, {1, "phone nr node1"}, {1, "phone nr node2"}, {1, "phone nr node3"},
        {1, "max. speed"}, {1, "years online"}, {1, "nr of users"}, {1, "callers/day"}},
       "apply for bbs, 2/2"},
  };
}

TEST(ImagesTest, CatalogueRowCountsAndNoBlinkingCell) {
  for (const Picture& p : AllPictures()) {
    SCOPED_TRACE(p.file);
    ASSERT_EQ(p.image->rows, p.rows);
    for (int row = 1; row <= p.rows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col)
        ASSERT_EQ(p.image->At(col, row).attr & 0x80, 0) << "column " << col << ", row " << row;
  }
}

// A caller on a BBS sees the pictures through the door, whose terminal
// takes a byte below 20h as a control code (11h is XON, 09h a tab), so a
// cell holding one would show as a blank there, or worse: every glyph in
// the pictures is a printable one.
TEST(ImagesTest, NoCellHoldsAControlCode) {
  for (const Picture& p : AllPictures()) {
    SCOPED_TRACE(p.file);
    for (int row = 1; row <= p.rows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col)
        EXPECT_GE(p.image->At(col, row).ch, 0x20) << "column " << col << ", row " << row;
  }
}

// In 9-dot letters the shade characters B0h-B2h get a ninth column of
// background. Light and medium shade on black only add a little more black
// to what is already a dark texture: a glow, a soft shadow, a falloff into
// the night, as wide as the picture wants. Where the ninth column is not
// the colour the eye takes the cell for, a row of them shows vertical
// stripes: the dark shade (mostly foreground, its ninth column background)
// on any background, and any shade on a coloured background. Those are
// kept to narrow bands between two tones, at most two cells in a row.
bool StripesInARow(const TextCell& c) {
  if (c.ch == 0xB2) return true;
  return (c.ch == 0xB0 || c.ch == 0xB1) && (c.attr & 0x70) != 0;
}

TEST(ImagesTest, ShadesThatWouldStripeOnlyInNarrowBands) {
  constexpr int kWidestBand = 2;
  for (const Picture& p : AllPictures()) {
    SCOPED_TRACE(p.file);
    for (int row = 1; row <= p.rows; ++row) {
      int run = 0;
      for (int col = 1; col <= kScreenColumns; ++col) {
        run = StripesInARow(p.image->At(col, row)) ? run + 1 : 0;
        EXPECT_LE(run, kWidestBand) << "column " << col << ", row " << row;
      }
    }
  }
}

// The files under art/ are 80-column BinaryText pictures with a SAUCE
// record, so the scene editors open them at the right width, and the
// program embeds exactly their cells.
TEST(ImagesTest, ArtFilesCarrySauceAndMatchTheEmbeddedCells) {
  for (const Picture& p : AllPictures()) {
    SCOPED_TRACE(p.file);
    std::ifstream in(std::string(QBX_ART_DIR) + "/" + p.file + ".bin", std::ios::binary);
    ASSERT_TRUE(in) << "cannot open the picture";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t content = static_cast<size_t>(p.rows) * kScreenColumns * 2;
    ASSERT_EQ(bytes.size(), content + 1 + 128);
    EXPECT_EQ(std::memcmp(bytes.data(), p.image->cells, content), 0);
    EXPECT_EQ(bytes[content], 0x1A);
    const uint8_t* sauce = bytes.data() + content + 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sauce), 7), "SAUCE00");
    uint32_t fileSize = sauce[90] | sauce[91] << 8 | sauce[92] << 16 | static_cast<uint32_t>(sauce[93]) << 24;
    EXPECT_EQ(fileSize, content);
    EXPECT_EQ(sauce[94], 5) << "DataType BinaryText";
    EXPECT_EQ(sauce[95], 40) << "FileType: width / 2";
    EXPECT_EQ(sauce[104], 0) << "no comment block";
    EXPECT_EQ(sauce[105] & 1, 0) << "blink mode, as the program runs";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sauce + 106)), "IBM VGA");
  }
}

TEST(ImagesTest, FormPagesShowEveryFieldsBoxColonAndCaption) {
  for (const FormPage& page : AllFormPages()) {
    SCOPED_TRACE(page.name);
    const ScreenImage& image = *page.image;
    for (int i = 0; i < page.fieldCount; ++i) {
      const FormField& f = page.fields[i];
      SCOPED_TRACE("field " + std::to_string(i + 1));
      ExpectText(image, f.column - 1, f.row, "[" + std::string(f.width, '.') + "]", kDim);
      if (page.captions.empty()) continue;
      ExpectText(image, f.column - 4, f.row, ":", kDim);
      const auto& [at, caption] = page.captions[i];
      ExpectText(image, at, f.row, caption, kLabel);
      EXPECT_TRUE(RowIsBlank(image, f.row, 1, at - 1));
      EXPECT_TRUE(RowIsBlank(image, f.row, at + static_cast<int>(caption.size()), f.column - 5));
      EXPECT_TRUE(RowIsBlank(image, f.row, f.column - 3, f.column - 2));
    }
  }
}

TEST(ImagesTest, FormPagesShareTheFrameRows) {
  for (const FormPage& page : AllFormPages()) {
    SCOPED_TRACE(page.name);
    const ScreenImage& image = *page.image;
    EXPECT_TRUE(RowIsBlank(image, 1));
    EXPECT_TRUE(RowIsBlank(image, 21));
    for (int row = 23; row <= image.rows; ++row) EXPECT_TRUE(RowIsBlank(image, row)) << "row " << row;
    // The logo, its tag and the rule under it (every cell that is not
    // blank on rows 2 to 11 of the first page) are the same on every page,
    // so turning a page never moves them. The logo ends on its rule's row:
    // nothing of the q's tail or its shadow hangs into row 12 beside the
    // heading. The sky around the logo and the rest of row 12 are each
    // page's own, for its motif.
    constexpr int kTailColumns = 18;
    const ScreenImage& first = ArtistPageImage(1);
    for (int row = 2; row <= 11; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        if (CellIsBlank(first.At(col, row))) continue;
        EXPECT_EQ(image.At(col, row), first.At(col, row)) << "column " << col << ", row " << row;
      }
    }
    EXPECT_TRUE(RowIsBlank(image, 12, 1, kTailColumns)) << "the logo reaches down into row 12";
    int lines = 0;
    for (int col = 1; col <= kScreenColumns; ++col)
      lines += image.At(col, 11).ch == 0xC4 && image.At(col, 11).attr == kDim;
    EXPECT_GE(lines, 20) << "row 11 is a dark grey rule";
    // Row 22: the caption in brackets from column 19 and the mark at 73-75.
    ExpectText(image, 19, 22, "[", kDim);
    ExpectText(image, 20, 22, " " + page.pageCaption + " ", kWhite);
    ExpectText(image, 22 + static_cast<int>(page.pageCaption.size()), 22, "]", kDim);
    EXPECT_EQ(ImageText(image, 73, 22, 3), "[\xB0]");
    EXPECT_EQ(image.At(73, 22).attr, kDim);
    EXPECT_EQ(image.At(75, 22).attr, kDim);
  }
}

TEST(ImagesTest, ArtistPagesTwoAndThreeCarryTheirExtraLines) {
  const ScreenImage& two = ArtistPageImage(2);
  ExpectText(two, 1, 19, "what do you draw", kLabel);
  ExpectText(two, 18, 19, ":", kDim);
  EXPECT_TRUE(RowIsBlank(two, 19, 17, 17));
  EXPECT_TRUE(RowIsBlank(two, 19, 19, 80)) << "no box on row 19";

  const ScreenImage& three = ArtistPageImage(3);
  EXPECT_TRUE(RowIsBlank(three, 13));
  EXPECT_TRUE(RowIsBlank(three, 16));
  const std::string lines[] = {
      "in this box you can explain why you want to join, and give some additional info",
      "you think you should mention because we forgot to ask you about it"};
  for (int i = 0; i < 2; ++i) {
    ExpectText(three, 1, 14 + i, lines[i], kLabel);
    EXPECT_TRUE(RowIsBlank(three, 14 + i, static_cast<int>(lines[i].size()) + 1, 80));
  }
}

TEST(ImagesTest, MenuLeavesItsItemAreaEmptyUnderTheCaption) {
  for (int row = 18; row <= 22; ++row) EXPECT_TRUE(RowIsBlank(MenuImage, row, 52, 75)) << "row " << row;
  ExpectText(MenuImage, 54, 17, "quilbex apply program", kLabel);
}

TEST(ImagesTest, InfoScreenLayout) {
  const ScreenImage& nfo = NfoImage;
  EXPECT_TRUE(RowIsBlank(nfo, 1));
  EXPECT_TRUE(RowIsBlank(nfo, 2));
  // Two sections of light grey text, each opened by a white heading, every
  // line short enough for the viewer's frame. The text may give way to a
  // small drawing between its paragraphs, and it sets the names in it in
  // white and where to send the file in light cyan; every letter, figure
  // and stop of it is one of those three on black.
  for (auto [first, last] : {std::pair{13, 54}, {57, 64}}) {
    SCOPED_TRACE("section from row " + std::to_string(first));
    EXPECT_TRUE(RowIsBlank(nfo, first, 1, 1)) << "the heading is indented";
    bool heading = false;
    for (int col = 2; col <= 80; ++col)
      if (nfo.At(col, first).ch != ' ') heading = heading || nfo.At(col, first).attr == kWhite;
    EXPECT_TRUE(heading);
    for (int row = first; row <= last; ++row) {
      EXPECT_TRUE(RowIsBlank(nfo, row, 76, 80)) << "row " << row;
      for (int col = 1; col <= 80; ++col) {
        const TextCell& c = nfo.At(col, row);
        const bool text = c.ch > ' ' && c.ch < 0x7F;
        if (row > first && text) {
          EXPECT_TRUE(c.attr == kLabel || c.attr == kWhite || c.attr == kLightCyan)
              << "column " << col << ", row " << row << ": attribute " << int{c.attr};
        }
      }
    }
  }
}

// The viewer pages the info screen in windows of 24 rows whose tops are
// rows 1, 26 and 50 (the last clamped to the picture's end). A drawing
// (rows of block characters standing together) must fit in one of those
// windows, or paging through the screen cuts it in two.
TEST(ImagesTest, InfoScreenDrawingsStandWhollyOnOnePage) {
  const ScreenImage& nfo = NfoImage;
  const auto drawn = [&](int row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const uint8_t ch = nfo.At(col, row).ch;
      if (ch >= 0xDB && ch <= 0xDF) return true;
    }
    return false;
  };
  constexpr int kWindow = 24;
  const int tops[] = {1, 26, nfo.rows - kWindow + 1};
  for (int first = 1; first <= nfo.rows; ++first) {
    if (!drawn(first)) continue;
    int last = first;
    while (last < nfo.rows && drawn(last + 1)) ++last;
    bool fits = false;
    for (int top : tops) fits = fits || (first >= top && last < top + kWindow);
    EXPECT_TRUE(fits) << "the drawing on rows " << first << " to " << last << " is cut by a page";
    first = last;
  }
}

// The info screen tells where to send the file: the same board, number and
// address as the lines printed at exit.
TEST(ImagesTest, InfoScreenNamesTheExitAddresses) {
  std::string howTo;
  for (int row = 57; row <= 64; ++row) howTo += ImageText(NfoImage, 1, row, 80) + "\n";
  for (std::string_view line : {kExitUploadText, kExitEmailText}) {
    std::string where(line.substr(line.find(" : ") + 3));
    EXPECT_NE(howTo.find(where), std::string::npos) << where << " in\n" << howTo;
  }
}

class PutImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn(host);
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c) VideoText[r][c] = {static_cast<uint8_t>('A' + r), 0x1E};
    MoveCursor(7, 9);
    SetTextColor(0x0C);
    SetTextBackground(2);
  }
  void ExpectUntouched(int row) {
    for (int c = 0; c < kScreenColumns; ++c)
      ASSERT_EQ(VideoText[row - 1][c], (TextCell{static_cast<uint8_t>('A' + row - 1), 0x1E})) << "row " << row;
  }
  ScriptedHost host;
};

TEST_F(PutImageTest, CopiesExactlyTheRowsAskedFor) {
  struct Case {
    const ScreenImage* image;
    int first, count, screenRow;
  };
  for (const Case& k : {Case{&NfoImage, 1, 24, 2}, Case{&NfoImage, 50, 24, 2}, Case{&MenuImage, 1, 23, 1},
                        Case{&BoardPageImage(2), 1, 22, 1}, Case{&TitleImage, 1, 24, 1}}) {
    SetUp();
    const uint8_t attr = TextAttribute;
    const CursorState cursor = Cursor();
    PutImage(*k.image, k.first, k.count, k.screenRow);
    for (int row = 1; row <= kScreenRows; ++row) {
      int imageRow = row - k.screenRow + k.first;
      if (row < k.screenRow || row >= k.screenRow + k.count) {
        ExpectUntouched(row);
      } else {
        ASSERT_EQ(std::memcmp(VideoText[row - 1], &k.image->At(1, imageRow), 160), 0) << "row " << row;
      }
    }
    EXPECT_EQ(TextAttribute, attr);
    EXPECT_EQ(Cursor().column, cursor.column);
    EXPECT_EQ(Cursor().row, cursor.row);
    EXPECT_EQ(Cursor().shape, cursor.shape);
  }
}

// The pages show every field empty, exactly as the form draws an empty
// field, so drawing the fields over a fresh page changes nothing.
TEST_F(PutImageTest, EmptyFieldsDrawnOverAFreshPageChangeNothing) {
  for (const FormPage& page : AllFormPages()) {
    SCOPED_TRACE(page.name);
    ClearScreen();
    PutImage(*page.image, 1, page.image->rows, 1);
    TextCell before[kScreenRows][kScreenColumns];
    std::memcpy(before, VideoText, sizeof before);
    for (int i = 0; i < page.fieldCount; ++i) {
      const FormField& f = page.fields[i];
      for (int c = f.column; c < f.column + f.width; ++c) VideoText[f.row - 1][c - 1] = {'.', kDim};
    }
    EXPECT_EQ(std::memcmp(before, VideoText, sizeof before), 0);
  }
}

}  // namespace
}  // namespace qbx
