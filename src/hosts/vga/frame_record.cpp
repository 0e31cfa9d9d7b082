/*
 * Serializes a frame into one flat byte string: the cell array as it lies in memory, each palette
 * entry's red, green and blue, the cursor's position and drawn scan lines, then the frame number,
 * low byte first.
 */
#include "hosts/vga/frame_record.h"

#include "hosts/vga/vga_render.h"

namespace qbx::vga {

std::string FrameRecord(const Frame& frame, bool cursor_phase, uint32_t number) {
  std::string bytes(reinterpret_cast<const char*>(frame.cells), sizeof frame.cells);
  for (const Rgb& c : frame.colors)
    for (uint8_t v : {c.r, c.g, c.b}) bytes.push_back(static_cast<char>(v));
  std::optional<CursorLines> cursor;
  // Scan lines are recorded only when the cursor is visible and in its shown blink phase;
  // otherwise both bytes below become FFh.
  if (frame.cursor_visible && cursor_phase) cursor = CursorScanLines(frame.cursor_shape);
  bytes.push_back(static_cast<char>(frame.cursor_column));
  bytes.push_back(static_cast<char>(frame.cursor_row));
  bytes.push_back(static_cast<char>(cursor ? cursor->first : 0xFF));
  bytes.push_back(static_cast<char>(cursor ? cursor->last : 0xFF));
  for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<char>((number >> shift) & 0xFF));
  return bytes;
}

}  // namespace qbx::vga
