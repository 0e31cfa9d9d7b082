// A host for tests: the program runs from a script of key events on a
// virtual clock, so delays, retraces and ticks cost no real time.
//
//   ScriptedHost host;
//   host.Type("abc").Press(PcKey::Down).After(100).Release(PcKey::Down);
//   PowerOn(host);
//   auto end = RunUntilEnd([] { RunProgram(); });
//
// Events are stamped with the script's own clock, which starts where the
// virtual clock starts and moves with After()/AfterFrames(). The program sees
// an event at its first wait at or after the event's time. When the script
// has no events left and the program waits for a key (or keeps waiting on
// the clock for more than idle_limit), the run stops with ScriptExhausted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/pc.h"
#include "platform/pc_keyboard.h"

namespace qbx {

// Thrown out of Host::Exit: the program ended.
struct ProgramEnded {
  int exit_code;
  ExitReason reason;
  std::string report;
};

// Thrown when the script has run dry and the program would wait forever.
struct ScriptExhausted {};

class ScriptedHost : public Host {
 public:
  // The virtual clock starts at `start_time_of_day_us` past local midnight.
  explicit ScriptedHost(uint64_t start_time_of_day_us = 12ULL * 3600 * 1'000'000);

  // ---- building the script (each call returns *this)
  // Ordinary keys: each byte as a BIOS key (character, scan code of the
  // US layout where there is one), press only. "\r" is Enter, "\x1b" Esc,
  // "\t" Tab, "\b" Backspace.
  ScriptedHost& Type(std::string_view text);
  // A key pressed with `mods` held (its BIOS word for the BIOS routine,
  // its make code for a keyboard handler), and a key let go.
  ScriptedHost& Press(PcKey key, KeyMods mods = kModNone);
  ScriptedHost& Release(PcKey key);
  // One BIOS key word with no key behind it.
  ScriptedHost& Key(uint8_t ascii, uint8_t code = 0);
  ScriptedHost& Stroke(const KeyStroke& key);
  ScriptedHost& CtrlBreak();
  // Move the script's clock on.
  ScriptedHost& After(double ms);
  ScriptedHost& AfterFrames(int frames);

  // ---- observing the run
  // Called at every wait, after pending events are delivered and before the
  // clock moves on; the machine shows the frame the host would present.
  std::function<void()> on_wait;
  uint64_t idle_limit_us = 60'000'000;
  // Whether the script's keys repeat by themselves (as a terminal's do);
  // false: bare presses and releases, which the PC's typematic repeats.
  // Read by PowerOn.
  bool input_repeats = true;
  // Whether the PC sleeps through frames that change nothing, as on a real
  // clock (Host::SleepsThroughIdleFrames); off, every frame of the info
  // viewer is a wait the tests can watch. Read by PowerOn.
  bool sleeps_through_idle_frames = false;
  uint64_t waits() const { return waits_; }
  bool keyboard_handler_installed() const { return handler_installed_; }
  uint64_t discards() const { return discards_; }
  bool script_done() const { return events_.empty(); }

  // ---- Host
  uint64_t NowMicros() override { return now_; }
  uint64_t MicrosSinceMidnight() override { return start_tod_ + now_; }
  void Wait(uint64_t deadline) override;
  void DiscardPendingInput() override;
  void KeyboardHandlerChanged(bool installed) override { handler_installed_ = installed; }
  bool InputRepeats() const override { return input_repeats; }
  bool SleepsThroughIdleFrames() const override { return sleeps_through_idle_frames; }
  [[noreturn]] void Exit(int exit_code, ExitReason reason, std::string_view report) override;

 private:
  struct Event {
    uint64_t at;
    KeyStroke key;
  };
  bool DeliverDue();
  uint64_t idle_deadline() const { return last_delivery_ + idle_limit_us; }

  uint64_t start_tod_;
  uint64_t now_ = 0;
  uint64_t script_clock_ = 0;
  std::deque<Event> events_;
  uint64_t waits_ = 0;
  uint64_t discards_ = 0;
  uint64_t last_delivery_ = 0;
  bool handler_installed_ = false;
};

// Runs `body` until the program ends or the script runs dry. Returns the
// end when the program ended, nothing when the script ran dry.
std::optional<ProgramEnded> RunUntilEnd(const std::function<void()>& body);

// The screen as text, one string per row (code page 437 bytes), and
// helpers for reading cells in tests.
std::string ScreenRow(int row);  // 80 bytes of row `row` (1-based)
std::string ScreenText(int column, int row, int length);
uint8_t AttrAt(int column, int row);

}  // namespace qbx
