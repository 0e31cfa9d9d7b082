#include "hosts/vga/vga_screen.h"

#include "hosts/vga/frame_record.h"
#include "hosts/vga/vga_render.h"

namespace qbx::vga {

bool VgaScreen::Update(uint64_t now_us) {
  const bool changed = CaptureFrame(frame_);
  const bool phase = CursorPhase(now_us / kMicrosPerFrame);
  // The blink only matters while the cursor shows.
  const bool blink_turned = frame_.cursor_visible && phase != phase_;
  if (!changed && !blink_turned && drawn_) return false;
  phase_ = phase;
  drawn_ = true;
  return true;
}

std::optional<uint64_t> VgaScreen::NextBlink(uint64_t now_us) const {
  if (!frame_.cursor_visible || !CursorScanLines(frame_.cursor_shape)) return std::nullopt;
  // The phase turns at the start of every 16th frame.
  const uint64_t period = kCursorBlinkFrames * kMicrosPerFrame;
  return (now_us / period + 1) * period;
}

void VgaScreen::Render(const VgaFont& font, uint32_t* pixels, int pitch) const {
  RenderScreen(frame_, phase_, font, pixels, pitch);
}

std::string VgaScreen::Record(uint64_t now_us) const {
  return FrameRecord(frame_, phase_, static_cast<uint32_t>(now_us / kMicrosPerFrame));
}

}  // namespace qbx::vga
