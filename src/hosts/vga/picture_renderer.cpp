#include "hosts/vga/picture_renderer.h"

#include <algorithm>
#include <cstring>

namespace qbx::vga {

namespace {

// For each nine-pixel pattern, a mask per pixel: all ones where the
// foreground shows.
struct GlyphMasks {
  uint32_t masks[512][kCellWidth];
  constexpr GlyphMasks() : masks() {
    for (int bits = 0; bits < 512; ++bits)
      for (int x = 0; x < kCellWidth; ++x) masks[bits][x] = (bits & (0x100 >> x)) ? 0xFFFFFFFFu : 0;
  }
};
constexpr GlyphMasks kGlyphMasks;

// `a` and `b` mixed byte by byte, `weight` 256ths of `b` (0-255).
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t odd = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
  const uint32_t even = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return odd | even;
}

// Eight pixels at a time in the vector registers both compilers offer, two
// bytes a colour channel: SSE2 on any x86-64, AVX2 where the processor has
// it (a second copy of each loop, chosen when the program starts); plain
// code where there are none.
typedef uint32_t Pixels8 __attribute__((vector_size(32)));
typedef uint16_t Channels16 __attribute__((vector_size(32)));

// (Not under AddressSanitizer: the copy is chosen before its run time is
// set up.)
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__)
#define QBX_EACH_VECTOR_UNIT __attribute__((target_clones("avx2", "default")))
#else
#define QBX_EACH_VECTOR_UNIT
#endif

// (By reference: a 32-byte vector passed by value would take another
// calling convention in the AVX2 copy.)
inline void Load8(Pixels8& v, const uint32_t* p) { std::memcpy(&v, p, sizeof v); }
inline void Store8(uint32_t* p, const Pixels8& v) { std::memcpy(p, &v, sizeof v); }

// Mix of eight pixels: red and blue, then green and alpha, each in a
// 16-bit lane.
inline void Mix8(const uint32_t* a, const uint32_t* b, uint16_t keep, uint16_t take, Pixels8& mixed) {
  Pixels8 pa, pb;
  Load8(pa, a);
  Load8(pb, b);
  const auto odd_a = reinterpret_cast<Channels16>(pa & 0x00FF00FFu);
  const auto odd_b = reinterpret_cast<Channels16>(pb & 0x00FF00FFu);
  const auto even_a = reinterpret_cast<Channels16>((pa >> 8) & 0x00FF00FFu);
  const auto even_b = reinterpret_cast<Channels16>((pb >> 8) & 0x00FF00FFu);
  const Channels16 odd = (odd_a * keep + odd_b * take) >> 8;
  const Channels16 even = (even_a * keep + even_b * take) & 0xFF00;
  mixed = reinterpret_cast<Pixels8>(odd) | reinterpret_cast<Pixels8>(even);
}

// Eight pixels, each twice.
inline void StoreTwice8(uint32_t* out, const Pixels8& v) {
  const Pixels8 left = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
  const Pixels8 right = __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7);
  Store8(out, left);
  Store8(out + 8, right);
}

QBX_EACH_VECTOR_UNIT
void MixLine(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t weight) {
  const auto keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Pixels8 mixed;
    Mix8(a + i, b + i, keep, take, mixed);
    Store8(out + i, mixed);
  }
  for (; i < n; ++i) out[i] = Mix(a[i], b[i], weight);
}

// MixLine and Widen2 in one pass.
QBX_EACH_VECTOR_UNIT
void MixWiden2(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t weight) {
  const auto keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Pixels8 mixed;
    Mix8(a + i, b + i, keep, take, mixed);
    StoreTwice8(out + 2 * i, mixed);
  }
  for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = Mix(a[i], b[i], weight);
}

QBX_EACH_VECTOR_UNIT
void Widen2(const uint32_t* in, uint32_t* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Pixels8 v;
    Load8(v, in + i);
    StoreTwice8(out + 2 * i, v);
  }
  for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i];
}

}  // namespace

PictureRenderer::PictureRenderer(const VgaFont& font, PixelLayout layout) : layout_(layout) {
  for (int ch = 0; ch < 256; ++ch)
    for (int line = 0; line < kGlyphHeight; ++line)
      glyphs_[static_cast<size_t>(ch)][static_cast<size_t>(line)] = NinePixels(font, static_cast<uint8_t>(ch), line);
  changed_x0_.fill(kScreenWidth);
  changed_x1_.fill(0);
  for (int y = 0; y < kScreenHeight; ++y) line_at_[static_cast<size_t>(y)] = static_cast<int16_t>(y);
  SetOutput(kScreenWidth, kScreenHeight, 1);
}

std::vector<PictureRenderer::Tap> PictureRenderer::MakeTaps(int card_size, int scale, int out_size) {
  // The card enlarged `scale` times, then sampled at the centre of each
  // output pixel, linearly between the two nearest.
  const int64_t enlarged = int64_t{card_size} * scale;
  std::vector<Tap> taps(static_cast<size_t>(out_size));
  for (int i = 0; i < out_size; ++i) {
    int64_t pos = (int64_t{2 * i + 1} * enlarged * 256) / (int64_t{2} * out_size) - 128;
    pos = std::clamp<int64_t>(pos, 0, (enlarged - 1) * 256);
    const int64_t i0 = pos >> 8, i1 = std::min(i0 + 1, enlarged - 1);
    Tap t;
    t.from = static_cast<uint16_t>(i0 / scale);
    t.next = static_cast<uint16_t>(i1 / scale);
    t.weight = static_cast<uint16_t>(pos & 255);
    if (t.next == t.from || t.weight == 0) {
      t.next = t.from;
      t.weight = 0;
    }
    taps[static_cast<size_t>(i)] = t;
  }
  return taps;
}

void PictureRenderer::SetOutput(int width, int height, int scale) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  scale = std::max(scale, 1);
  if (width == width_ && height == height_ && scale == scale_ && !rows_.empty()) return;
  width_ = width;
  height_ = height;
  scale_ = scale;
  rows_ = MakeTaps(kScreenHeight, scale, height);
  columns_ = MakeTaps(kScreenWidth, scale, width);
  // Which output columns a span of card columns reaches: from the first
  // that reads the span's first column or a later one, to the last that
  // reads its last column or an earlier one.
  column_lo_.assign(kScreenWidth, width);
  column_hi_.assign(kScreenWidth, 0);
  int x = 0;
  for (int c = 0; c < kScreenWidth; ++c) {
    while (x < width && columns_[static_cast<size_t>(x)].next < c) ++x;
    column_lo_[static_cast<size_t>(c)] = x;
  }
  x = width - 1;
  for (int c = kScreenWidth - 1; c >= 0; --c) {
    while (x >= 0 && columns_[static_cast<size_t>(x)].from > c) --x;
    column_hi_[static_cast<size_t>(c)] = x + 1;
  }
  line_.assign(kScreenWidth, 0);
  whole_ = true;
}

void PictureRenderer::MarkLines(int first_line, int count, int x0, int x1) {
  for (int y = first_line; y < first_line + count; ++y) {
    changed_x0_[static_cast<size_t>(y)] = static_cast<int16_t>(std::min<int>(changed_x0_[static_cast<size_t>(y)], x0));
    changed_x1_[static_cast<size_t>(y)] = static_cast<int16_t>(std::max<int>(changed_x1_[static_cast<size_t>(y)], x1));
  }
  any_changed_ = true;
}

void PictureRenderer::DrawCell(int row, int column) {
  const TextCell cell = cells_[row][column];
  const uint32_t fg = colors_[cell.attr & 15];
  const uint32_t bg = colors_[(cell.attr >> 4) & 7];
  const uint32_t diff = fg ^ bg;
  const bool cursor_here = cursor_.row == row && cursor_.column == column;
  const auto& glyph = glyphs_[cell.ch];
  for (int line = 0; line < kGlyphHeight; ++line) {
    const int y = row * kGlyphHeight + line;
    uint32_t* p = Line(y) + column * kCellWidth;
    ink_stale_[static_cast<size_t>(line_at_[static_cast<size_t>(y)])] = true;
    uint16_t bits = glyph[static_cast<size_t>(line)];
    if (cursor_here && line >= cursor_.first && line <= cursor_.last) bits = 0x1FF;
    const uint32_t* mask = kGlyphMasks.masks[bits];
    for (int x = 0; x < kCellWidth; ++x) p[x] = bg ^ (diff & mask[x]);
  }
  MarkLines(row * kGlyphHeight, kGlyphHeight, column * kCellWidth, (column + 1) * kCellWidth);
}

void PictureRenderer::MoveRows(const int (&from)[kScreenRows]) {
  // Each moved row takes its source's lines and cells; a row that stays
  // keeps its own, unless they went to another row: then it takes lines
  // no row took any more (and their cells, which the cell pass draws over).
  std::array<int16_t, kScreenHeight> lines = line_at_;
  TextCell cells[kScreenRows][kScreenColumns];
  std::memcpy(cells, cells_, sizeof cells);
  bool taken[kScreenRows] = {};
  for (int r = 0; r < kScreenRows; ++r)
    if (from[r] >= 0) taken[from[r]] = true;
  int spare[kScreenRows], spares = 0;
  for (int r = 0; r < kScreenRows; ++r)
    if (from[r] >= 0 && !taken[r]) spare[spares++] = r;
  auto give = [&](int to, int source) {
    for (int line = 0; line < kGlyphHeight; ++line)
      line_at_[static_cast<size_t>(to * kGlyphHeight + line)] = lines[static_cast<size_t>(source * kGlyphHeight + line)];
    std::memcpy(cells_[to], cells[source], sizeof cells_[to]);
  };
  for (int r = 0; r < kScreenRows; ++r) {
    if (from[r] >= 0) give(r, from[r]);
    else if (taken[r]) give(r, spare[--spares]);
  }
}

void PictureRenderer::FindInk(int stored) {
  const uint32_t* p = card_.data() + static_cast<ptrdiff_t>(stored) * kScreenWidth;
  Ink ink{p[0], 0, 0};
  int x0 = 0, x1 = kScreenWidth;
  while (x0 < x1 && p[x0] == ink.background) ++x0;
  while (x1 > x0 && p[x1 - 1] == ink.background) --x1;
  ink.x0 = static_cast<int16_t>(x0);
  ink.x1 = static_cast<int16_t>(x1);
  ink_[static_cast<size_t>(stored)] = ink;
  ink_stale_[static_cast<size_t>(stored)] = false;
}

void PictureRenderer::UpdateCard(const Frame& frame, bool cursor_phase) {
  uint32_t colors[16];
  unsigned changed_colors = 0;
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = frame.colors[i];
    colors[i] = layout_.opaque | uint32_t{c.r} << layout_.red_shift | uint32_t{c.g} << layout_.green_shift |
                uint32_t{c.b} << layout_.blue_shift;
    if (colors[i] != colors_[i]) changed_colors |= 1u << i;
  }
  CursorDrawn cursor;
  if (frame.cursor_visible && cursor_phase && frame.cursor_row >= 1 && frame.cursor_row <= kScreenRows &&
      frame.cursor_column >= 1 && frame.cursor_column <= kScreenColumns) {
    if (const auto lines = CursorScanLines(frame.cursor_shape))
      cursor = {frame.cursor_row - 1, frame.cursor_column - 1, lines->first, lines->last};
  }

  if (!card_drawn_) {
    std::memcpy(cells_, frame.cells, sizeof cells_);
    std::memcpy(colors_, colors, sizeof colors_);
    cursor_ = cursor;
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c) DrawCell(r, c);
    for (int y = 0; y < kScreenHeight; ++y) FindInk(y);
    card_drawn_ = true;
    return;
  }

  // Rows that moved, all by the same number of rows, with the same colours
  // (a scroll, or a few steps of one between two frames): their lines
  // change places. Rows whose pixels hold the cursor stay put.
  const std::array<int16_t, kScreenHeight> shown = line_at_;
  bool moved = false;
  if (changed_colors == 0) {
    auto same = [&](int r, int old_r) { return std::memcmp(frame.cells[r], cells_[old_r], sizeof cells_[0]) == 0; };
    auto movable = [&](int r, int old_r) {
      return old_r >= 0 && old_r < kScreenRows && r != cursor.row && old_r != cursor_.row && same(r, old_r);
    };
    int from[kScreenRows];
    int shift = 0;
    for (int r = 0; r < kScreenRows; ++r) {
      from[r] = -1;
      if (same(r, r)) continue;
      if (shift == 0) {
        // The shift is the first one under which this row was shown.
        for (int k = 1; k < kScreenRows && shift == 0; ++k) {
          if (movable(r, r + k)) shift = k;
          else if (movable(r, r - k)) shift = -k;
        }
      }
      if (shift != 0 && movable(r, r + shift)) {
        from[r] = r + shift;
        moved = true;
      }
    }
    if (moved) MoveRows(from);
  }
  const std::array<Ink, kScreenHeight> ink_shown = ink_;

  const CursorDrawn old_cursor = cursor_;
  std::memcpy(colors_, colors, sizeof colors_);
  cursor_ = cursor;
  for (int r = 0; r < kScreenRows; ++r) {
    const bool row_same = std::memcmp(frame.cells[r], cells_[r], sizeof cells_[0]) == 0;
    const bool cursor_row = (r == old_cursor.row || r == cursor.row) && !(old_cursor == cursor);
    if (row_same && changed_colors == 0 && !cursor_row) continue;
    for (int c = 0; c < kScreenColumns; ++c) {
      const TextCell cell = frame.cells[r][c];
      const bool redraw = !(cell == cells_[r][c]) ||
                          (changed_colors & (1u << (cell.attr & 15) | 1u << ((cell.attr >> 4) & 7))) != 0 ||
                          (cursor_row && ((r == old_cursor.row && c == old_cursor.column) ||
                                          (r == cursor.row && c == cursor.column)));
      if (!redraw) continue;
      cells_[r][c] = cell;
      DrawCell(r, c);
    }
  }
  for (int stored = 0; stored < kScreenHeight; ++stored)
    if (ink_stale_[static_cast<size_t>(stored)]) FindInk(stored);

  // A line that now shows another stored line changed where either has
  // ink, or everywhere when their backgrounds differ.
  if (!moved) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int was = shown[static_cast<size_t>(y)], is = line_at_[static_cast<size_t>(y)];
    if (was == is) continue;
    const Ink& before = ink_shown[static_cast<size_t>(was)];
    const Ink& now = ink_[static_cast<size_t>(is)];
    if (before.background != now.background) {
      MarkLines(y, 1, 0, kScreenWidth);
      continue;
    }
    int x0 = kScreenWidth, x1 = 0;
    if (before.x0 < before.x1) x0 = before.x0, x1 = before.x1;
    if (now.x0 < now.x1) x0 = std::min<int>(x0, now.x0), x1 = std::max<int>(x1, now.x1);
    if (x0 < x1) MarkLines(y, 1, x0, x1);
  }
}

const uint32_t* PictureRenderer::CardLine(const Tap& t, int x0, int x1) {
  const uint32_t* from = Line(t.from);
  if (t.weight == 0) return from;
  const uint32_t* next = Line(t.next);
  MixLine(from + x0, next + x0, line_.data() + x0, x1 - x0, t.weight);
  return line_.data();
}

void PictureRenderer::DrawOutput(uint32_t* pixels, int pitch) {
  const bool whole_columns = width_ == kScreenWidth * scale_;
  // Runs of lines written, as rectangles; runs a few lines apart are one
  // rectangle (fewer, larger updates cost the display less).
  constexpr int kJoinGap = 8;
  PixelRect run;
  int run_end = -1;  // the line after the last one written in `run`
  auto close_run = [&] {
    if (run.height > 0) written_.push_back(run);
    run = PixelRect{};
  };
  int last_x0 = 0, last_x1 = 0;
  const Tap* last_tap = nullptr;
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    int x0 = changed_x0_[t.from], x1 = changed_x1_[t.from];
    if (t.weight) {
      x0 = std::min<int>(x0, changed_x0_[t.next]);
      x1 = std::max<int>(x1, changed_x1_[t.next]);
    }
    const int ox0 = x0 < x1 ? column_lo_[static_cast<size_t>(x0)] : 0;
    const int ox1 = x0 < x1 ? column_hi_[static_cast<size_t>(x1 - 1)] : 0;
    if (ox0 >= ox1) {
      if (y - run_end >= kJoinGap) close_run();
      last_tap = nullptr;
      continue;
    }
    uint32_t* out = pixels + static_cast<ptrdiff_t>(y) * pitch;
    if (last_tap && last_tap->from == t.from && last_tap->next == t.next && last_tap->weight == t.weight &&
        last_x0 == ox0 && last_x1 == ox1) {
      // The same line as the one above (an enlargement by whole lines).
      std::memcpy(out + ox0, out - pitch + ox0, static_cast<size_t>(ox1 - ox0) * sizeof(uint32_t));
    } else if (whole_columns && scale_ == 2 && t.weight) {
      MixWiden2(Line(t.from) + ox0 / 2, Line(t.next) + ox0 / 2, out + ox0, (ox1 - ox0) / 2, t.weight);
    } else if (whole_columns) {
      const int cx0 = ox0 / scale_, cx1 = (ox1 + scale_ - 1) / scale_;
      const uint32_t* src = CardLine(t, cx0, cx1);
      if (scale_ == 1) {
        std::memcpy(out + cx0, src + cx0, static_cast<size_t>(cx1 - cx0) * sizeof(uint32_t));
      } else if (scale_ == 2) {
        Widen2(src + cx0, out + cx0 * 2, cx1 - cx0);
      } else {
        for (int cx = cx0; cx < cx1; ++cx)
          for (int k = 0; k < scale_; ++k) out[cx * scale_ + k] = src[cx];
      }
    } else {
      const int cx0 = columns_[static_cast<size_t>(ox0)].from;
      const int cx1 = columns_[static_cast<size_t>(ox1 - 1)].next + 1;
      const uint32_t* src = CardLine(t, cx0, cx1);
      for (int x = ox0; x < ox1; ++x) {
        const Tap& c = columns_[static_cast<size_t>(x)];
        out[x] = c.weight ? Mix(src[c.from], src[c.next], c.weight) : src[c.from];
      }
    }
    last_tap = &t;
    last_x0 = ox0;
    last_x1 = ox1;
    if (run.height == 0) {
      run = {ox0, y, ox1 - ox0, 1};
    } else {
      const int rx1 = std::max(run.x + run.width, ox1);
      run.x = std::min(run.x, ox0);
      run.width = rx1 - run.x;
      run.height = y + 1 - run.y;
    }
    run_end = y + 1;
  }
  close_run();
}

const std::vector<PixelRect>& PictureRenderer::Draw(const Frame& frame, bool cursor_phase, uint32_t* pixels,
                                                    int pitch) {
  written_.clear();
  UpdateCard(frame, cursor_phase);
  if (whole_) {
    MarkLines(0, kScreenHeight, 0, kScreenWidth);
    whole_ = false;
  }
  if (!any_changed_) return written_;
  DrawOutput(pixels, pitch);
  changed_x0_.fill(kScreenWidth);
  changed_x1_.fill(0);
  any_changed_ = false;
  return written_;
}

}  // namespace qbx::vga
