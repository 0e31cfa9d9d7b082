// The picture a VGA host shows (the window, the page): the frame it was
// drawn from, with the cursor's blink phase, and when it must be drawn
// again -- only when what the card shows has changed, so a host at rest
// draws nothing but the cursor's blink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/vga/vga_font.h"
#include "platform/frame.h"

namespace qbx::vga {

class VgaScreen {
 public:
  // Brings the frame up to the PC's screen at `now_us`; true when the
  // picture must be drawn: the cells, a colour, the cursor or its blink
  // phase changed, or nothing has been drawn since Invalidate().
  bool Update(uint64_t now_us);
  // The next Update() draws, changed or not (the host lost its pixels).
  void Invalidate() { drawn_ = false; }
  bool drawn() const { return drawn_; }

  const Frame& frame() const { return frame_; }
  // Whether the cursor is in the visible half of its blink in the picture.
  bool cursor_phase() const { return phase_; }
  // When the cursor's blink phase turns next, while the cursor shows.
  std::optional<uint64_t> NextBlink(uint64_t now_us) const;
  // The picture, 720 x 400 pixels of 0xFFRRGGBB, `pitch` pixels a row.
  void Render(const VgaFont& font, uint32_t* pixels, int pitch) const;
  // The frame record (frame_record.h) of the picture presented at `now_us`.
  std::string Record(uint64_t now_us) const;

 private:
  Frame frame_;
  bool phase_ = false;
  bool drawn_ = false;
};

}  // namespace qbx::vga
