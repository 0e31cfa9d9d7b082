// The presented frame and its "what changed" signal.
#include "platform/frame.h"

#include <gtest/gtest.h>

#include "hosts/scripted/scripted_host.h"

namespace qbx {
namespace {

TEST(FrameTest, ReportsAChangeOnlyWhenTheScreenChanged) {
  ScriptedHost host;
  PowerOn(host);
  Frame frame;
  EXPECT_TRUE(CaptureFrame(frame)) << "the first capture";
  // The second capture of an unchanged screen reports no change, so CaptureFrame compares the
  // screen against what `frame` already holds.
  EXPECT_FALSE(CaptureFrame(frame));
  EXPECT_EQ(frame.colors[7], (Rgb{170, 170, 170}));
  EXPECT_EQ(frame.cursor_shape, 0x0607);

  VideoText[3][4] = {'x', 0x1E};
  EXPECT_TRUE(CaptureFrame(frame));
  EXPECT_EQ(frame.cells[3][4], (TextCell{'x', 0x1E}));
  EXPECT_FALSE(CaptureFrame(frame));

  PortOut(0x3C8, 7);  // DAC entry 7, what attribute colour 7 shows
  // 63 is the top of a DAC component's six-bit range, and the capture scales it to 255 in the
  // frame's Rgb.
  for (uint8_t v : {63, 0, 0}) PortOut(0x3C9, v);
  EXPECT_TRUE(CaptureFrame(frame));
  EXPECT_EQ(frame.colors[7], (Rgb{255, 0, 0}));

  HideCursor();
  EXPECT_TRUE(CaptureFrame(frame));
  EXPECT_FALSE(frame.cursor_visible);
  // Moving a hidden cursor still counts as a change.
  MoveCursor(10, 5);
  EXPECT_TRUE(CaptureFrame(frame));
  EXPECT_FALSE(CaptureFrame(frame));

  PowerOn(host);  // the standard DAC again
  // `frame` still holds red for colour 7, so the standard DAC restored by PowerOn reports a
  // change.
  EXPECT_TRUE(CaptureFrame(frame));
  EXPECT_EQ(frame.colors[7], (Rgb{170, 170, 170}));
}

}  // namespace
}  // namespace qbx
