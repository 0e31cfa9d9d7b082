// The host seam: how the emulated PC meets the world.
//
// A real VGA shows text memory all the time; a host must be told. The
// emulated PC calls Wait() whenever the program waits (a key read, a
// KeyWaiting poll, DelayMs, the retrace) and Exit() when the program ends.
// Between waits the program only changes memory, so every Wait() sees a
// consistent frame; the host presents it from the read-only views in pc.h
// (VideoText, Cursor(), DacTable(), AttributePalette()).
//
// Time belongs to the host. The terminal host reads the system clocks; the
// scripted host keeps a virtual clock that moves only when the program waits.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace qbx {

class Host {
 public:
  static constexpr uint64_t kForever = UINT64_MAX;

  virtual ~Host() = default;

  // Monotonic microseconds from an origin of the host's choosing.
  virtual uint64_t NowMicros() = 0;
  // Local time of day in microseconds, for the BIOS tick count.
  virtual uint64_t MicrosSinceMidnight() = 0;

  // Presents the machine, then sleeps until NowMicros() >= deadline or until
  // at least one input event has been handed to DeliverKeyStroke(),
  // whichever comes first. Never spins. deadline == kForever waits for input.
  virtual void Wait(uint64_t deadline) = 0;

  // Drops input that the host has read or could read but not yet delivered.
  virtual void DiscardPendingInput() {}

  // The keyboard handler was installed (true) or removed (false): from now
  // on releases matter (or no longer do).
  virtual void KeyboardHandlerChanged(bool /*installed*/) {}

  // Whether the PC may sleep through retrace waits that would only show the
  // same frame again: no key held, and the screen, the cursor and the DAC
  // as they were at the last retrace wait. Such a wait sleeps until a key
  // comes (or the host's own deadlines end the run) and returns at the
  // start of the frame after it, the frame count advanced by the frames
  // that passed. True for a host on a real clock, where waking 70 times a
  // second for nothing costs CPU; the scripted host keeps every frame for
  // the tests that watch them one by one.
  virtual bool SleepsThroughIdleFrames() const { return true; }

  // Whether the host's key events repeat by themselves while a key is held
  // (a terminal's autorepeat). A host of bare presses and releases (a
  // window, a page) says no: the PC's typematic repeats its held keys.
  virtual bool InputRepeats() const { return true; }

  // Restores whatever the host changed and ends the run. For Quit the text
  // the program left on the screen stays visible; for CtrlBreak and
  // RuntimeError `report` is what DOS would have printed ("^C", or
  // "Runtime error 005 at 0000:0000.").
  [[noreturn]] virtual void Exit(int exit_code, ExitReason reason, std::string_view report) = 0;
};

}  // namespace qbx
