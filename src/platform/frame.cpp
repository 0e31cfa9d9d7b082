#include "platform/frame.h"

#include <cstring>

namespace qbx {

Rgb DacToRgb(const DacEntry& e) { return {Dac6To8(e.red), Dac6To8(e.green), Dac6To8(e.blue)}; }

bool CaptureFrame(Frame& frame) {
  bool changed = !frame.captured;
  frame.captured = true;
  if (std::memcmp(frame.cells, VideoText, sizeof frame.cells) != 0) {
    std::memcpy(frame.cells, VideoText, sizeof frame.cells);
    changed = true;
  }
  const uint8_t* regs = AttributePalette();
  if (changed || frame.dac_generation != DacGeneration() ||
      std::memcmp(frame.palette_registers, regs, sizeof frame.palette_registers) != 0) {
    frame.dac_generation = DacGeneration();
    std::memcpy(frame.palette_registers, regs, sizeof frame.palette_registers);
    const DacEntry* dac = DacTable();
    for (int c = 0; c < 16; ++c) {
      const Rgb rgb = DacToRgb(dac[regs[c]]);
      if (!(frame.colors[c] == rgb)) changed = true;
      frame.colors[c] = rgb;
    }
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
