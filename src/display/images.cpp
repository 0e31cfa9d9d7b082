/*
 * Turns eight linked-in .BIN byte arrays into read-only ScreenImage views and copies their rows
 * into VideoText. QBX_ART declares each array with its size; FromBin reads the bytes as TextCells
 * and counts whole rows. The three fixed images are built during static initialization, and the
 * page images on their function's first call.
 */
#include "display/images.h"

#include <cstddef>
#include <cstring>

namespace qbx {

namespace art {
#define QBX_ART(name)                        \
  extern const unsigned char name[];         \
  extern const std::size_t name##_size;
QBX_ART(title)
QBX_ART(menu)
QBX_ART(artist1)
QBX_ART(artist2)
QBX_ART(artist3)
QBX_ART(board1)
QBX_ART(board2)
QBX_ART(nfo)
#undef QBX_ART
}  // namespace art

namespace {
// A .BIN is the raw cells, 160 bytes a row, so the bytes are the cells.
ScreenImage FromBin(const unsigned char* bytes, std::size_t size) {
  // The reinterpret is only right while a TextCell is exactly the two bytes of a .BIN cell.
  static_assert(sizeof(TextCell) == 2);
  // A partial row at the end is dropped: 3840 bytes give 24 rows.
  return {reinterpret_cast<const TextCell*>(bytes), static_cast<int>(size / (2 * kScreenColumns))};
}
}  // namespace

const ScreenImage TitleImage = FromBin(art::title, art::title_size);
const ScreenImage MenuImage = FromBin(art::menu, art::menu_size);
const ScreenImage NfoImage = FromBin(art::nfo, art::nfo_size);

const ScreenImage& ArtistPageImage(int page) {
  static const ScreenImage pages[3] = {FromBin(art::artist1, art::artist1_size),
                                       FromBin(art::artist2, art::artist2_size),
                                       FromBin(art::artist3, art::artist3_size)};
  // Pages count from 1, so valid pages are 1 to 3.
  return pages[page - 1];
}

const ScreenImage& BoardPageImage(int page) {
  static const ScreenImage pages[2] = {FromBin(art::board1, art::board1_size),
                                       FromBin(art::board2, art::board2_size)};
  return pages[page - 1];
}

void PutImage(const ScreenImage& image, int firstRow, int rowCount, int screenRow) {
  // Rows lie end to end, so one copy moves rowCount × 80 cells; both row numbers count from 1.
  std::memcpy(&VideoText[screenRow - 1][0], image.cells + (firstRow - 1) * kScreenColumns,
              static_cast<std::size_t>(rowCount) * kScreenColumns * sizeof(TextCell));
}

}  // namespace qbx
