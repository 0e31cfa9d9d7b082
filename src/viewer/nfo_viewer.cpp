// The info scroller: a 24-row window on screen rows 2 to 25 over a taller
// picture, moved by held keys read from KeyDown once per frame.
#include "viewer/nfo_viewer.h"

#include "display/palette.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx {

const ScreenImage* ViewerImage = nullptr;
int16_t ViewerLineCount = 0;

namespace {

// KeyDown entries of the keys the viewer tests.
// The handler keeps no E0h flag, so the grey keys and their keypad twins
// share an entry.
constexpr int kKeyEsc = ScanCode(PcKey::Esc);
constexpr int kKeyHome = ScanCode(PcKey::Home);
constexpr int kKeyUp = ScanCode(PcKey::Up);
constexpr int kKeyPgUp = ScanCode(PcKey::PgUp);
constexpr int kKeyEnd = ScanCode(PcKey::End);
constexpr int kKeyDown = ScanCode(PcKey::Down);
constexpr int kKeyPgDn = ScanCode(PcKey::PgDn);

// A page step is one row more than the window, so paging never shows a row
// twice.
constexpr int kPageStep = 25;
// The window shows image row position + 26 at its top; position -25 is the
// top of the picture.
constexpr int kTopPosition = -25;
// A held page key steps again once the tick count has passed the stamp by
// more than this.
constexpr int32_t kPageRepeatTicks = 3;

// KeyDown changes under the keyboard routine at any moment, so every test
// reads the entry afresh (the table is volatile) and no copy is kept.
bool Held(int entry) { return KeyDown[entry] != 0; }

int32_t TickCount() { return static_cast<int32_t>(BiosTickCount()); }

}  // namespace

void NfoViewer() {
  InstallKeyboardHandler();
  int16_t position = kTopPosition;
  bool page_latch = false;
  int32_t latch_stamp = 0;
  ViewerLineCount = static_cast<int16_t>(ViewerLineCount + 1);

  for (;;) {
    const int top = position + 26;
    PutImage(*ViewerImage, top, 24, 2);

    // The keys of this frame show on the next one.
    if (Held(kKeyUp)) position = static_cast<int16_t>(position - 1);
    if (Held(kKeyDown)) position = static_cast<int16_t>(position + 1);
    if (Held(kKeyPgDn) && !page_latch) {
      position = static_cast<int16_t>(position + kPageStep);
      page_latch = true;
      latch_stamp = TickCount();
    }
    if (Held(kKeyEnd)) position = 1000;
    if (Held(kKeyHome)) position = kTopPosition;
    if (Held(kKeyPgUp) && !page_latch) {
      position = static_cast<int16_t>(position - kPageStep);
      page_latch = true;
      latch_stamp = TickCount();
    }
    if (position < kTopPosition) position = kTopPosition;
    if (position > ViewerLineCount - 50) position = static_cast<int16_t>(ViewerLineCount - 50);

    WaitRetrace();

    if (!Held(kKeyPgDn) && !Held(kKeyPgUp)) page_latch = false;
    // The sum wraps in 32 bits and the compare is signed. After midnight the
    // count restarts below the stamp, so a page key held across it does not
    // repeat until both page keys have been let go.
    const auto repeat_at =
        static_cast<int32_t>(static_cast<uint32_t>(latch_stamp) + static_cast<uint32_t>(kPageRepeatTicks));
    if (TickCount() > repeat_at) page_latch = false;
    if (Held(kKeyEsc)) break;
  }

  ResetTextMode();
  SetTextColor(8);
  RemoveKeyboardHandler();
}

}  // namespace qbx
