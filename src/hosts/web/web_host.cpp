// The web host: the emulated PC in a browser page, its VGA text screen on a
// canvas drawn by the window host's renderer, the keyboard as the DOM's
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
// Drawing: a wait renders the screen only when something the card shows
// changed (cells, colours, cursor, the blink phase) and hands the pixels to
// the page, which puts them on the canvas at its next animation frame. At
// rest nothing is drawn and the only timer is the cursor's blink.
//
// Files: the file services write to Emscripten's in-memory file system
// like to any other; every file the run saved is handed to the page as it
// is put in place, with the answers it holds (forms/application_answers.h).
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

#include "forms/application_answers.h"
#include "forms/application_file.h"
#include "forms/form_tables.h"
#include "hosts/vga/frame_record.h"
#include "hosts/vga/key_actions.h"
#include "hosts/vga/vga_font.h"
#include "hosts/vga/vga_render.h"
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
EM_JS(double, qbx_page_since_midnight, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
EM_JS(void, qbx_page_present, (const uint8_t* rgba, const uint8_t* frame, int frame_size), {
  Module.qbxPresent(rgba, frame, frame_size);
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

class WebHost final : public Host {
 public:
  bool Start();
  void OfferSavedFiles();

  uint64_t NowMicros() override { return static_cast<uint64_t>((qbx_page_now() - origin_ms_) * 1000.0); }
  uint64_t MicrosSinceMidnight() override { return static_cast<uint64_t>(qbx_page_since_midnight() * 1000.0); }
  void Wait(uint64_t deadline) override;
  void DiscardPendingInput() override;
  void KeyboardHandlerChanged(bool installed) override;
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  void Present();
  bool TakeEvents(bool deliver_keys);
  bool KeyDown(PcKey key, KeyMods mods, const char* typed, bool repeat, bool deliver_keys);
  bool KeyUp(PcKey key);
  bool ReleaseAll();
  uint64_t NextBlink(uint64_t now) const {
    const uint64_t period = vga::kCursorBlinkFrames * kMicrosPerFrame;
    return (now / period + 1) * period;
  }

  double origin_ms_ = qbx_page_now();
  vga::VgaFont font_;
  Frame frame_;
  bool drawn_ = false;
  bool drawn_phase_ = false;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  std::vector<uint8_t> rgba_ = std::vector<uint8_t>(kScreenWidth * kScreenHeight * 4);
  std::string frame_bytes_;
  size_t files_offered_ = 0;
  bool rescue_offered_ = false;

  bool handler_installed_ = false;
  struct Held {
    PcKey key;
    uint64_t release_from;  // a release before this waits until then
    bool released;
  };
  std::vector<Held> down_;
  bool DeliverDueReleases(uint64_t now);
  std::optional<uint64_t> NextRelease() const;
  vga::Typematic typematic_;
};

bool WebHost::Start() {
  std::string error;
  auto font = vga::ParsePsf(
      std::string_view(reinterpret_cast<const char*>(web_font::default8x16), web_font::default8x16_size), error);
  if (!font) {
    std::fprintf(stderr, "quilbex-apply: the built-in font: %s\n", error.c_str());
    return false;
  }
  font_ = *font;
  return true;
}

void WebHost::Present() {
  const bool changed = CaptureFrame(frame_);
  const bool phase = vga::CursorPhase(NowMicros() / kMicrosPerFrame);
  const bool blink_turned = frame_.cursor_visible && phase != drawn_phase_;
  if (!changed && !blink_turned && drawn_) return;
  drawn_phase_ = phase;
  drawn_ = true;
  vga::RenderScreen(frame_, drawn_phase_, font_, pixels_.data(), kScreenWidth);
  // 0xFFRRGGBB words to the canvas's R, G, B, A bytes.
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const uint32_t p = pixels_[i];
    rgba_[i * 4] = static_cast<uint8_t>(p >> 16);
    rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
    rgba_[i * 4 + 3] = 0xFF;
  }
  // What was presented, for the page's tests: the window host's frame
  // record (cells, colours, the cursor drawn, the 70 Hz frame number).
  frame_bytes_ = vga::FrameRecord(frame_, drawn_phase_, static_cast<uint32_t>(NowMicros() / kMicrosPerFrame));
  qbx_page_present(rgba_.data(), reinterpret_cast<const uint8_t*>(frame_bytes_.data()),
                   static_cast<int>(frame_bytes_.size()));
}

// The answers a saved file holds: those of the form whose file it is, as
// the form stands now (the program writes a form's file and goes back to
// the menu, its answers kept).
std::string AnswersOf(std::string_view bytes) {
  if (bytes == ApplicationText(ArtistForm)) return AnswersJson(ArtistForm);
  if (bytes == ApplicationText(BoardForm)) return AnswersJson(BoardForm);
  return {};
}

void WebHost::OfferSavedFiles() {
  auto offer = [](const std::string& path, bool send) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string answers = send ? AnswersOf(bytes) : std::string();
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

void WebHost::Wait(uint64_t deadline) {
  OfferSavedFiles();
  Present();
  for (;;) {
    bool delivered = TakeEvents(true);
    const uint64_t now = NowMicros();
    delivered |= DeliverDueReleases(now);
    if (const int repeats = typematic_.TakeDue(now)) {
      for (int i = 0; i < repeats; ++i) DeliverKeyStroke(typematic_.stroke());
      delivered = true;
    }
    if (delivered || now >= deadline) return;
    uint64_t wake = deadline;
    if (auto d = typematic_.Deadline(); d && *d < wake) wake = *d;
    if (auto d = NextRelease(); d && *d < wake) wake = *d;
    if (frame_.cursor_visible && vga::CursorScanLines(frame_.cursor_shape)) wake = std::min(wake, NextBlink(now));
    // Rounded up to whole milliseconds: waking early would only wait again.
    qbx_page_sleep(wake == kForever ? -1.0 : static_cast<double>((wake - now + 999) / 1000));
    Present();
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
      typematic_.Stop();
      delivered |= ReleaseAll();
      continue;
    }
    KeyMods mods = kModNone;
    if (flags & kFlagShift) mods = mods | kModShift;
    if (flags & kFlagCtrl) mods = mods | kModCtrl;
    if (flags & kFlagAlt) mods = mods | kModAlt;
    if (flags & kFlagCaps) mods = mods | kModCapsLock;
    if (flags & kFlagNum) mods = mods | kModNumLock;
    const PcKey key = web::PcKeyOfCode(code);
    if (key == PcKey::None) {
      // A character without a key of its own (an input method, a virtual
      // keyboard, a layout's key the PC has no place for): the US key of
      // the character, if any, as the window host does.
      const auto ch = web::TypedChar(typed);
      if (type == 1 && ch && deliver_keys && !handler_installed_ && !(flags & kFlagRepeat)) {
        DeliverKeyStroke(KeyStroke::Typed(*ch, UsKeyFor(*ch).key));
        delivered = true;
      }
      continue;
    }
    if (type == 2) {
      delivered |= KeyUp(key);
      continue;
    }
    delivered |= KeyDown(key, mods, typed, flags & kFlagRepeat, deliver_keys);
  }
  return delivered;
}

bool WebHost::KeyDown(PcKey key, KeyMods mods, const char* typed, bool repeat, bool deliver_keys) {
  // The keyboard repeats on its own clock (Typematic), not the browser's.
  if (repeat || !deliver_keys) return false;
  if (handler_installed_) {
    auto it = std::find_if(down_.begin(), down_.end(), [&](const Held& h) { return h.key == key; });
    if (it != down_.end() && it->released) {
      // Struck again before its last release was due: that release first.
      DeliverKeyStroke(KeyStroke::Release(key));
      down_.erase(it);
      it = down_.end();
    }
    // The key is down for the program at least until the frame after next
    // has begun, however soon its release comes (a script's tap): the
    // viewer looks at the held keys once a frame, on either side of its
    // retrace wait.
    const uint64_t release_from = (NowMicros() / kMicrosPerFrame + 2) * kMicrosPerFrame;
    if (it == down_.end()) down_.push_back({key, release_from, false});
    DeliverKeyStroke(KeyStroke::Press(key));
    if (key == PcKey::Break) down_.back().released = true;  // Ctrl-Break sends its break at once
    return true;
  }
  using Kind = vga::KeyDownAction::Kind;
  const auto action = vga::OnKeyDown(key, mods);
  switch (action.kind) {
    case Kind::Nothing:
      return false;
    case Kind::CtrlBreak:
      typematic_.Stop();
      DeliverKeyStroke(KeyStroke::CtrlBreak(key));
      return true;
    case Kind::Word: {
      const KeyStroke k = KeyStroke::Press(key, mods);
      DeliverKeyStroke(k);
      typematic_.Press(key, k, NowMicros());
      return true;
    }
    case Kind::Text: {
      // The layout's character, from KeyboardEvent.key; the key struck
      // gives the scan code, as on a PC with its keyboard driver for the
      // layout. A character code page 437 lacks types nothing.
      const auto ch = web::TypedChar(typed);
      if (!ch) return false;
      const KeyStroke k = KeyStroke::Typed(*ch, key);
      DeliverKeyStroke(k);
      typematic_.Press(key, k, NowMicros());
      return true;
    }
  }
  return false;
}

bool WebHost::KeyUp(PcKey key) {
  typematic_.Release(key);
  auto it = std::find_if(down_.begin(), down_.end(), [&](const Held& h) { return h.key == key; });
  if (it == down_.end()) return false;  // its press went elsewhere
  it->released = true;
  return DeliverDueReleases(NowMicros());
}

bool WebHost::DeliverDueReleases(uint64_t now) {
  bool delivered = false;
  for (auto it = down_.begin(); it != down_.end();) {
    if (it->released && now >= it->release_from) {
      DeliverKeyStroke(KeyStroke::Release(it->key));
      it = down_.erase(it);
      delivered = true;
    } else {
      ++it;
    }
  }
  return delivered;
}

std::optional<uint64_t> WebHost::NextRelease() const {
  std::optional<uint64_t> next;
  for (const Held& h : down_)
    if (h.released && (!next || h.release_from < *next)) next = h.release_from;
  return next;
}

bool WebHost::ReleaseAll() {
  const std::vector<Held> held = down_;
  down_.clear();
  for (const Held& h : held) DeliverKeyStroke(KeyStroke::Release(h.key));
  return !held.empty();
}

void WebHost::KeyboardHandlerChanged(bool installed) {
  handler_installed_ = installed;
  down_.clear();
  typematic_.Stop();
}

void WebHost::DiscardPendingInput() {
  // Typed keys go; releases are still seen, so no key stays down.
  TakeEvents(false);
}

void WebHost::Exit(int /*exit_code*/, ExitReason reason, std::string_view report) {
  typematic_.Stop();
  OfferSavedFiles();
  // The program's last screen (the exit lines, the credits line) stays on
  // the canvas; the page says how the run ended below it.
  drawn_ = false;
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

int RunInPage(const std::function<void()>& program) {
  static WebHost host;
  if (!host.Start()) return 1;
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
