/*
 * Brings a Frame up to date with the emulated PC's text memory, palette registers, DAC and cursor,
 * and reports whether anything shown differs. Colours are converted again only where an attribute
 * colour's DAC entry changed.
 */
#include "platform/frame.h"

#include <cstring>

namespace qbx {

bool CaptureFrame(Frame& frame) {
  // A first capture counts as changed and converts all 16 colours, whatever the stored entries
  // hold.
  const bool first = !frame.captured;
  bool changed = first;
  frame.captured = true;
  if (std::memcmp(frame.cells, VideoText, sizeof frame.cells) != 0) {
    std::memcpy(frame.cells, VideoText, sizeof frame.cells);
    changed = true;
  }
  // 48 bytes compared instead of 16 conversions; the DAC generation cannot
  // serve, as it starts again at every PowerOn.
  const uint8_t* regs = AttributePalette();
  const DacEntry* dac = DacTable();
  for (int c = 0; c < 16; ++c) {
    const DacEntry& e = dac[regs[c]];
    if (!first && frame.dac[c] == e) continue;
    frame.dac[c] = e;
    // For example, entry (63, 21, 0) becomes RGB (255, 85, 0).
    const Rgb rgb = DacToRgb(e);
    if (!(frame.colors[c] == rgb)) changed = true;
    frame.colors[c] = rgb;
  }
  const CursorState& cursor = Cursor();
  if (frame.cursor_column != cursor.column || frame.cursor_row != cursor.row ||
      frame.cursor_visible != cursor.visible() || frame.cursor_shape != cursor.shape)
    changed = true;
  frame.cursor_column = cursor.column;
  frame.cursor_row = cursor.row;
  frame.cursor_visible = cursor.visible();
  frame.cursor_shape = cursor.shape;
  return changed;
}

}  // namespace qbx
