// The web host: the emulated PC in a browser page, its VGA text screen on a
// canvas drawn by the VGA renderer (hosts/vga), the keyboard as the DOM's
// keydown and keyup events.
//
// The program is an ordinary blocking loop. Its waits yield to the browser
// through Asyncify: Wait() awaits a promise (page.js) that settles at the
// deadline or at the next key event, so the page's own event loop runs in
// between and nothing spins. A worker would keep the loop blocking, but it
// would need shared memory (cross-origin isolation headers a plain static
// server does not send) or a message pump for every key and frame; the
// program waits in three places only, and Asyncify costs a few per cent
// of size there.
//
// Drawing: a wait draws the screen only when something the card shows
// changed (cells, colours, cursor, the blink phase), and then only the
// cells that changed (the window's renderer, in the canvas's byte order),
// and hands the rows written to the page, which puts them on the canvas at
// its next animation frame. At rest nothing is drawn and the only timer is
// the cursor's blink.
//
// Files: the file services write to Emscripten's in-memory file system
// like to any other; every file the run saved is handed to the page as it
// is put in place, with the answers it holds (as main() reads them from
// the file's bytes: forms/application_answers.h).
// The page sends those to the server it came from, if that server takes
// applications (quilbex-apply --serve-web); where it does not, or fails,
// the page offers the file as a download and keeps it for the tab.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hosts/real_clock.h"
#include "hosts/vga/key_actions.h"
#include "hosts/vga/picture_renderer.h"
#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_host.h"
#include "hosts/vga/vga_render.h"
#include "hosts/vga/vga_screen.h"
#include "hosts/web/web_host.h"
#include "hosts/web/web_keys.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace qbx::web_font {
extern const unsigned char default8x16[];
extern const unsigned int default8x16_size;
}  // namespace qbx::web_font

// The page's side (page.js).
EM_ASYNC_JS(void, qbx_page_sleep, (double ms), { await Module.qbxSleep(ms); });
EM_ASYNC_JS(void, qbx_page_end, (const char* report), {
  Module.qbxEnded(UTF8ToString(report));
  await new Promise(() => {});  // the run is over; the page offers a new one
});
EM_JS(double, qbx_page_now, (), { return performance.now(); });
// Rows `first` to `first + count - 1` of the 720 x 400 RGBA pixels changed.
EM_JS(void, qbx_page_present, (const uint8_t* rgba, int first, int count, const uint8_t* frame, int frame_size), {
  Module.qbxPresent(rgba, first, count, frame, frame_size);
});
// The next key event: 1 down, 2 up, 0 none. `flags`: 1 Shift, 2 Ctrl,
// 4 Alt (left), 8 Caps Lock, 16 Num Lock, 32 autorepeat, 64 focus lost.
EM_JS(int, qbx_page_take_event, (char* code, int code_size, char* key, int key_size, int* flags), {
  const e = Module.qbxEvents.shift();
  if (!e) return 0;
  stringToUTF8(e.code, code, code_size);
  stringToUTF8(e.key, key, key_size);
  HEAP32[flags >> 2] = e.flags;
  return e.type;
});
EM_JS(void, qbx_page_saved, (const char* name, const uint8_t* bytes, int size, const char* answers), {
  Module.qbxSaved(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size), UTF8ToString(answers));
});
// 1 once every application handed to the page reached the server.
EM_ASYNC_JS(int, qbx_page_all_received, (), { return await Module.qbxAllReceived(); });

namespace qbx {
namespace {

using vga::kScreenHeight;
using vga::kScreenWidth;

constexpr int kFlagShift = 1, kFlagCtrl = 2, kFlagAlt = 4, kFlagCaps = 8, kFlagNum = 16, kFlagRepeat = 32,
              kFlagBlur = 64;

class WebHost final : public vga::VgaHost {
 public:
  bool Start(const std::function<std::string(std::string_view)>& answers_of);
  void OfferSavedFiles();

  uint64_t NowMicros() override { return static_cast<uint64_t>((qbx_page_now() - origin_ms_) * 1000.0); }
  // The browser's clock and time zone, through the C library as on the
  // other hosts.
  uint64_t MicrosSinceMidnight() override { return LocalMicrosSinceMidnight(); }
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  void Present() override;
  bool TakeEvents(bool deliver_keys) override;
  // The page's event loop runs meanwhile (Asyncify).
  void Sleep(int ms) override { qbx_page_sleep(ms); }

  double origin_ms_ = qbx_page_now();
  std::function<std::string(std::string_view)> answers_of_;
  std::optional<vga::PictureRenderer> picture_;
  // The canvas's pixels: R, G, B, A bytes.
  std::vector<uint32_t> rgba_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  std::string frame_bytes_;
  size_t files_offered_ = 0;
  bool rescue_offered_ = false;
};

bool WebHost::Start(const std::function<std::string(std::string_view)>& answers_of) {
  answers_of_ = answers_of;
  std::string error;
  auto font = vga::ParsePsf(
      std::string_view(reinterpret_cast<const char*>(web_font::default8x16), web_font::default8x16_size), error);
  if (!font) {
    std::fprintf(stderr, "quilbex-apply: the built-in font: %s\n", error.c_str());
    return false;
  }
  font_ = *font;
  picture_.emplace(font_, vga::kRgbaBytes);
  return true;
}

void WebHost::Present() {
  OfferSavedFiles();
  const uint64_t now = NowMicros();
  const bool redraw = !screen_.drawn();
  if (!screen_.Update(now)) return;
  if (redraw) picture_->Invalidate();
  int first = kScreenHeight, end = 0;
  for (const vga::PixelRect& r : picture_->Draw(screen_.frame(), screen_.cursor_phase(), rgba_.data(), kScreenWidth)) {
    first = std::min(first, r.y);
    end = std::max(end, r.y + r.height);
  }
  // What was presented, for the page's tests: the window host's frame
  // record (cells, colours, the cursor drawn, the 70 Hz frame number).
  frame_bytes_ = screen_.Record(now);
  qbx_page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), first, std::max(0, end - first),
                   reinterpret_cast<const uint8_t*>(frame_bytes_.data()), static_cast<int>(frame_bytes_.size()));
}

void WebHost::OfferSavedFiles() {
  auto offer = [this](const std::string& path, bool send) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string answers = send && answers_of_ ? answers_of_(bytes) : std::string();
    qbx_page_saved(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                   answers.c_str());
  };
  const FileRecords& records = Files();
  // Every writing, a file written again too: the application as it stands
  // now goes to the server (and to the downloads).
  for (; files_offered_ < records.writings.size(); ++files_offered_) offer(records.writings[files_offered_], true);
  // The in-memory file system refuses nothing the form can name, but should
  // a write ever fail, the answers kept for it are offered all the same.
  if (!records.rescued.empty() && !rescue_offered_) {
    rescue_offered_ = true;
    offer(records.rescued, false);
  }
}

bool WebHost::TakeEvents(bool deliver_keys) {
  bool delivered = false;
  char code[32], typed[16];
  int flags = 0;
  while (const int type = qbx_page_take_event(code, sizeof code, typed, sizeof typed, &flags)) {
    if (flags & kFlagBlur) {
      // Keys let go while another window or tab has the keyboard never
      // send their keyup here.
      ReleaseHeldKeys();
      delivered = true;
      continue;
    }
    const PcKey key = web::PcKeyOfCode(code);
    if (type == 2) {
      vga::DeliverKeyUp(key);
      delivered |= key != PcKey::None && KeyboardHandlerInstalled();
      continue;
    }
    // The keyboard repeats on its own clock (the PC's typematic), not the
    // browser's.
    if ((flags & kFlagRepeat) || !deliver_keys) continue;
    if (key == PcKey::None) {
      // A character without a key of its own (an input method, a virtual
      // keyboard, a layout's key the PC has no place for); named keys the
      // PC lacks ("Meta", "AudioVolumeUp") type nothing.
      if (web::TypedChar(typed)) delivered |= vga::DeliverText(typed, PcKey::None);
      continue;
    }
    const KeyMods mods = vga::KeyModsOf(flags & kFlagShift, flags & kFlagCtrl, flags & kFlagAlt, flags & kFlagCaps,
                                        flags & kFlagNum);
    // The layout's character, from KeyboardEvent.key, typed by the key
    // struck; a character code page 437 lacks types nothing.
    delivered |= vga::DeliverKeyDown(key, mods, web::TypedChar(typed)) == vga::KeyDown::Delivered;
  }
  return delivered;
}

void WebHost::Exit(int /*exit_code*/, ExitReason reason, std::string_view report) {
  // The program's last screen (the exit lines, the credits line) stays on
  // the canvas; the page says how the run ended below it.
  screen_.Invalidate();
  Present();
  const std::string text = reason == ExitReason::Quit ? std::string() : std::string(report);
  qbx_page_end(text.c_str());
  __builtin_unreachable();
}

}  // namespace
}  // namespace qbx

// For the page (page.js): where the picture goes in a room of `width` x
// `height` device pixels, placed as the window places it (FitPicture): x,
// y, width, height and the whole scale before any smoothing.
extern "C" EMSCRIPTEN_KEEPALIVE const int* qbx_fit_picture(int width, int height, int square_pixels) {
  static int place[5];
  const qbx::vga::PictureRect r = qbx::vga::FitPicture(width, height, square_pixels != 0);
  place[0] = r.x;
  place[1] = r.y;
  place[2] = r.width;
  place[3] = r.height;
  place[4] = r.scale;
  return place;
}

namespace qbx {

namespace {
WebHost* page_host = nullptr;
}  // namespace

int RunInPage(const std::function<void()>& program,
              const std::function<std::string(std::string_view)>& answers_of) {
  static WebHost host;
  if (!host.Start(answers_of)) return 1;
  page_host = &host;
  PowerOn(host);
  program();
  host.Exit(0, ExitReason::Quit, {});
}

bool PageApplicationsReceived() {
  if (page_host) page_host->OfferSavedFiles();
  return qbx_page_all_received() != 0;
}

}  // namespace qbx
