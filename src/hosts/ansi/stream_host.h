// A host whose keys come as a byte stream -- a terminal, a board's caller
// -- through a term::Console: the one input loop both share.
//
// Each wait presents the screen, then sleeps in poll() until the
// deadline, a key, a decision of the decoder's (a lone Esc, a paste's
// pause) or a held key's release is due, or the idle time or the time
// limit runs out. Bytes read go through the host's filter (the door's
// telnet) into the key mapper; keys reach the PC as they come while the
// BIOS reads them, and for the viewer's keyboard handler either as the
// terminal reports them (kitty's presses, repeats and releases) or held by
// the synthesizer for terminals that only send presses. Everything else
// the terminal says (its answers to our questions) goes to the host.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/ansi/console.h"
#include "hosts/ansi/held_keys.h"
#include "hosts/ansi/input_decoder.h"
#include "platform/host.h"

namespace qbx::term {

class StreamHost : public Host {
 public:
  struct InputOptions {
    HeldKeySynthesizer::Tuning held_keys{};
    bool ansi_bbs = false;  // a BBS caller's client: its own keys, code page 437 text
  };

  uint64_t NowMicros() override;
  uint64_t MicrosSinceMidnight() override;
  void Wait(uint64_t deadline) override;
  void DiscardPendingInput() override;
  void KeyboardHandlerChanged(bool installed) override;

 protected:
  StreamHost(const Console& console, const InputOptions& options);

  // ---- what a host adds
  // Shows the screen as it is now.
  virtual void Present() = 0;
  // The bytes read as the key mapper is to get them (the door's telnet
  // takes its commands out and answers them).
  virtual std::string_view Filter(std::string_view raw) { return raw; }
  // A reply of the terminal's (device attributes, palette entries, the
  // cursor's place, kitty flags) or the focus coming back.
  virtual void OnReply(const InputEvent& /*event*/) {}
  // A descriptor that wakes the wait besides the input (the terminal's
  // signal pipe), and what is done when poll finds it readable.
  virtual int WakeFd() const { return -1; }
  virtual void OnWake() {}
  // The line gave out: end of input, a broken line.
  [[noreturn]] virtual void LineGone() = 0;
  // No key came for the idle time.
  [[noreturn]] virtual void Idle() = 0;
  // The time limit ran out (a board's caller's minutes).
  [[noreturn]] virtual void TimeUp() {
    Idle();
    std::abort();  // not reached: Idle() never returns
  }

  // The caller is sent away after `idle_us` without a key (0: never), or
  // at `at_us` on NowMicros()'s clock (kForever: never).
  void SetIdleLimit(uint64_t idle_us);
  void SetTimeLimit(uint64_t at_us) { time_up_at_ = at_us; }
  // The terminal reports presses, repeats and releases (kitty's flag 2).
  void SetKeyEvents(bool on) { key_events_ = on; }
  bool handler_installed() const { return handler_installed_; }
  // Takes in what the line sends until `until_us` or `done()`, keys
  // dropped: the answers to the host's questions. False if the line ended.
  bool AwaitReplies(uint64_t until_us, const std::function<bool()>& done);

  Console console_;

 private:
  // Reads what the line has; true if a key reached the PC. The line's end
  // is LineGone(), unless `line_end` is given: then it is set instead.
  bool ReadInput(bool deliver_keys, bool* line_end = nullptr);
  bool HandleEvents(uint64_t now, bool deliver_keys);
  bool DeliverKey(const KeyStroke& key, uint64_t now);
  bool SettleTimers(uint64_t now);
  uint64_t Wake(uint64_t deadline) const;

  uint64_t origin_ns_;
  InputOptions options_;
  InputDecoder decoder_;
  HeldKeySynthesizer synth_;
  std::vector<InputEvent> events_;
  std::vector<KeyStroke> strokes_;
  bool handler_installed_ = false;
  bool key_events_ = false;
  // The deadline of the wait in progress: for the viewer, the frame the
  // program is waiting for.
  uint64_t wait_deadline_ = kForever;
  uint64_t idle_us_ = 0, idle_at_ = kForever, time_up_at_ = kForever;
};

}  // namespace qbx::term
