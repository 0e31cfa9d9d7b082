// The eight stored pictures and PutImage.
#pragma once

#include "platform/pc.h"

namespace qbx {

// Rows of 80 TextCells, row 1 first, constant for the run.
struct ScreenImage {
  const TextCell* cells;
  int rows;
  const TextCell& At(int column, int row) const { return cells[(row - 1) * kScreenColumns + column - 1]; }
};

extern const ScreenImage TitleImage;     // 24 rows
extern const ScreenImage MenuImage;      // 23 rows
extern const ScreenImage NfoImage;       // 73 rows
const ScreenImage& ArtistPageImage(int page);  // pages 1-3: 23, 23, 24 rows
const ScreenImage& BoardPageImage(int page);   // pages 1-2: 22 rows each

// Copies image rows firstRow .. firstRow + rowCount - 1 to screen rows
// screenRow .. screenRow + rowCount - 1. Leaves the cursor and
// TextAttribute alone and does not wait for the retrace.
void PutImage(const ScreenImage& image, int firstRow, int rowCount, int screenRow);

}  // namespace qbx
