/*
 * Drives the program from a queue of key events stamped on a script clock, delivering each event
 * at the first wait whose virtual time has reached it. The building calls only append events and
 * move the script clock. Wait moves the virtual clock, and ends the run by throwing when the
 * script can give nothing more; RunUntilEnd catches that along with the program's own exit.
 */
#include "hosts/scripted/scripted_host.h"

#include <algorithm>


namespace qbx {

ScriptedHost::ScriptedHost(uint64_t start_time_of_day_us) : start_tod_(start_time_of_day_us) {}

ScriptedHost& ScriptedHost::Type(std::string_view text) {
  for (char c : text) Stroke(KeyStroke::Typed(static_cast<uint8_t>(c)));
  return *this;
}

ScriptedHost& ScriptedHost::Stroke(const KeyStroke& key) {
  events_.push_back({script_clock_, key});
  return *this;
}

ScriptedHost& ScriptedHost::Press(PcKey key, KeyMods mods) { return Stroke(KeyStroke::Press(key, mods)); }

ScriptedHost& ScriptedHost::Release(PcKey key) { return Stroke(KeyStroke::Release(key)); }

ScriptedHost& ScriptedHost::Key(uint8_t ascii, uint8_t code) { return Stroke(KeyStroke::Word(ascii, code)); }

ScriptedHost& ScriptedHost::CtrlBreak() { return Stroke(KeyStroke::CtrlBreak(PcKey::C)); }

ScriptedHost& ScriptedHost::After(double ms) {
  // Rounded to the nearest microsecond: 1.0004 ms gives 1000 and 1.0006 ms gives 1001.
  script_clock_ += static_cast<uint64_t>(ms * 1000.0 + 0.5);
  return *this;
}

ScriptedHost& ScriptedHost::AfterFrames(int frames) {
  // Lands just after the start of the frame, like a key struck mid-frame.
  script_clock_ = (script_clock_ / kMicrosPerFrame + static_cast<uint64_t>(frames)) * kMicrosPerFrame + 1;
  return *this;
}

bool ScriptedHost::DeliverDue() {
  bool any = false;
  while (!events_.empty() && events_.front().at <= now_) {
    const KeyStroke key = events_.front().key;
    events_.pop_front();
    DeliverKeyStroke(key);
    last_delivery_ = now_;
    any = true;
  }
  return any;
}

void ScriptedHost::Wait(uint64_t deadline) {
  ++waits_;
  const bool delivered = DeliverDue();
  if (on_wait) on_wait();
  // A wait that delivered keys returns at once without moving the clock, so the program sees them
  // before any time passes.
  if (delivered || now_ >= deadline) return;
  if (!events_.empty()) {
    // Jumps straight to the next event's time, but never past the deadline and never back before
    // now.
    now_ = std::min(deadline, std::max(now_, events_.front().at));
    DeliverDue();
    return;
  }
  // Nothing left to type: a wait for a key would last forever, and a loop
  // on the clock alone is stopped after idle_limit_us.
  if (deadline == kForever) throw ScriptExhausted{};
  // The idle limit counts from the last delivery, not from the start of this wait.
  if (deadline > idle_deadline()) throw ScriptExhausted{};
  now_ = deadline;
}

void ScriptedHost::DiscardPendingInput() { ++discards_; }

void ScriptedHost::Exit(int exit_code, ExitReason reason, std::string_view report) {
  throw ProgramEnded{exit_code, reason, std::string(report)};
}

std::optional<ProgramEnded> RunUntilEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnded& end) {
    return end;
  } catch (const ScriptExhausted&) {
  }
  return std::nullopt;
}

std::string ScreenRow(int row) { return ScreenText(1, row, kScreenColumns); }

std::string ScreenText(int column, int row, int length) {
  std::string s;
  // Columns and rows are 1-based, as on the screen.
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(VideoText[row - 1][column - 1 + i].ch));
  return s;
}

uint8_t AttrAt(int column, int row) { return VideoText[row - 1][column - 1].attr; }

}  // namespace qbx
