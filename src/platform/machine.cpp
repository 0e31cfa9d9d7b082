// The emulated PC's hardware: text memory, video BIOS, VGA ports, the clock,
// the keyboard with its typematic, the BIOS keyboard buffer and interrupt
// vector 09h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/console_internal.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/typematic.h"

namespace qbx {

TextCell VideoText[kScreenRows][kScreenColumns];
uint8_t TextAttribute = 0x07;

namespace {

// Mode 3 loads these into the attribute controller's palette registers.
constexpr uint8_t kDefaultPaletteRegisters[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The first 64 DAC entries of mode 3 follow the EGA rgbRGB bit layout;
// the BIOS fills the rest with other ramps that text mode never shows.
constexpr DacEntry DefaultDacEntry(int i) {
  if (i < 64) {
    auto level = [i](int hi, int lo) {
      return static_cast<uint8_t>(42 * ((i >> hi) & 1) + 21 * ((i >> lo) & 1));
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
  }
  // A grey ramp for the rest, like the VGA BIOS's default 256-colour table.
  const auto v = static_cast<uint8_t>((i - 64) * 63 / 191);
  return {v, v, v};
}

// The registers and the DAC as mode 3 loads them give the standard colours.
constexpr bool GivesTheStandardColors() {
  for (int c = 0; c < 16; ++c)
    if (!(DacToRgb(DefaultDacEntry(kDefaultPaletteRegisters[c])) == kStandardColors[c])) return false;
  return true;
}
static_assert(GivesTheStandardColors());

struct Machine {
  Host* host = nullptr;
  CursorState cursor{1, 1, 0x0607};
  uint8_t palette_registers[16]{};
  DacEntry dac[256]{};
  uint32_t dac_generation = 0;
  // DAC port state: index and which of red, green, blue comes next.
  uint8_t dac_read_index = 0, dac_read_component = 0;
  uint8_t dac_write_index = 0, dac_write_component = 0;
  uint8_t dac_write_latch[3]{};
  uint8_t port60 = 0;
  uint8_t port61 = 0;
  std::deque<uint16_t> bios_buffer;
  InterruptRoutine vector09 = nullptr;
  uint64_t retrace_waits = 0;
  bool console_text_kept = false;

  // The keyboard. It repeats a held key itself where the host's keys do
  // not repeat on their own.
  bool typematic_on = false;
  Typematic typematic;
  // While a keyboard handler is installed: each key it saw go down, whether
  // it is down, and in which frame (retrace wait) it last went down or up;
  // and the strokes held back for a later frame, in the order they came.
  struct KeyState {
    uint8_t scan;
    bool e0;
    bool down;
    uint64_t frame;
  };
  std::vector<KeyState> keys;
  std::deque<KeyStroke> held_back;

  // Frames that change nothing. What the screen showed at the last retrace
  // wait (text, cursor, the DAC's write count), whether every key was up
  // when it ended, and how many waits of any kind the PC had made by then:
  // a retrace wait that finds the same screen, with no other wait in
  // between and no key down since, has seen a frame change nothing.
  bool sleep_idle_frames = false;
  uint64_t waits = 0;
  uint64_t waits_after_retrace = UINT64_MAX;
  bool keys_up_after_retrace = false;
  TextCell retrace_text[kScreenRows][kScreenColumns]{};
  CursorState retrace_cursor{};
  uint32_t retrace_dac_generation = 0;
};

Machine machine;

}  // namespace

namespace {

uint8_t* DacComponent(DacEntry& e, int component) {
  return component == 0 ? &e.red : component == 1 ? &e.green : &e.blue;
}

}  // namespace

void PowerOn(Host& host) {
  machine = Machine{};
  machine.host = &host;
  machine.typematic_on = !host.InputRepeats();
  machine.sleep_idle_frames = host.SleepsThroughIdleFrames();
  std::memcpy(machine.palette_registers, kDefaultPaletteRegisters, sizeof kDefaultPaletteRegisters);
  for (int i = 0; i < 256; ++i) machine.dac[i] = DefaultDacEntry(i);
  machine.vector09 = &BiosKeyboardRoutine;
  for (auto& k : KeyDown) k = 0;
  detail::ResetConsole();
  ForgetFileRecords();
  BiosSetVideoMode(3);
  // The console starts with the attribute found under the cursor.
  TextAttribute = VideoText[0][0].attr & 0x7F;
}

Host& CurrentHost() { return *machine.host; }

// ---------------------------------------------------------------- video BIOS

void BiosSetCursorShape(uint16_t cx) { machine.cursor.shape = cx; }

void BiosSetVideoMode(uint8_t /*mode*/) {
  // Only mode 3 exists here; setting it clears the screen and homes the
  // cursor, and keeps the DAC as the program left it (no palette reload).
  for (auto& row : VideoText)
    for (auto& cell : row) cell = {' ', 0x07};
  machine.cursor.column = 1;
  machine.cursor.row = 1;
  machine.cursor.shape = 0x0607;
}

const CursorState& Cursor() { return machine.cursor; }

void MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  machine.cursor.column = column;
  machine.cursor.row = row;
}

// ---------------------------------------------------------------- ports

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case 0x3C8:
      return machine.dac_write_index;
    case 0x3C9: {
      uint8_t v = *DacComponent(machine.dac[machine.dac_read_index], machine.dac_read_component);
      if (++machine.dac_read_component == 3) {
        machine.dac_read_component = 0;
        ++machine.dac_read_index;
      }
      return v;
    }
    case 0x3DA: {
      // Retrace for the first 64 us of each frame, about two scan lines.
      const uint64_t in_frame = machine.host->NowMicros() % kMicrosPerFrame;
      return in_frame < 64 ? 0x08 : 0x00;
    }
    case 0x60:
      return machine.port60;
    case 0x61:
      return machine.port61;
    default:
      return 0xFF;
  }
}

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      machine.dac_read_index = value;
      machine.dac_read_component = 0;
      break;
    case 0x3C8:
      machine.dac_write_index = value;
      machine.dac_write_component = 0;
      break;
    case 0x3C9:
      // The DAC latches all three components and updates the entry at once.
      machine.dac_write_latch[machine.dac_write_component] = value & 0x3F;
      if (++machine.dac_write_component == 3) {
        machine.dac_write_component = 0;
        auto& e = machine.dac[machine.dac_write_index++];
        e = {machine.dac_write_latch[0], machine.dac_write_latch[1], machine.dac_write_latch[2]};
        ++machine.dac_generation;
      }
      break;
    case 0x61:
      machine.port61 = value;
      break;
    default:
      break;  // 20h (end of interrupt) and the rest need no emulation
  }
}

const DacEntry* DacTable() { return machine.dac; }
const uint8_t* AttributePalette() { return machine.palette_registers; }
uint32_t DacGeneration() { return machine.dac_generation; }

// ---------------------------------------------------------------- time

uint64_t RetraceWaitCount() { return machine.retrace_waits; }

namespace {

void DeliverHeldBack();
bool DeliverRepeats();

// Whether the frame the program waits out now shows what the last retrace
// wait showed, with no other wait in between (text memory, the cursor, any
// DAC write: the fade writes the DAC every frame, even an entry it leaves
// as it was). Notes the frame for the next retrace wait either way.
bool SameFrameAsLastRetrace() {
  const CursorState& c = machine.cursor;
  const CursorState& was = machine.retrace_cursor;
  const bool same = machine.waits == machine.waits_after_retrace &&
                    machine.dac_generation == machine.retrace_dac_generation && c.column == was.column &&
                    c.row == was.row && c.shape == was.shape &&
                    std::memcmp(VideoText, machine.retrace_text, sizeof VideoText) == 0;
  if (!same) {
    std::memcpy(machine.retrace_text, VideoText, sizeof VideoText);
    machine.retrace_cursor = c;
    machine.retrace_dac_generation = machine.dac_generation;
  }
  return same;
}

// No key is down, none waits for its frame, none repeats.
bool KeyboardAtRest() {
  for (const auto& k : machine.keys)
    if (k.down) return false;
  return machine.held_back.empty() && !(machine.typematic_on && machine.typematic.Deadline());
}

}  // namespace

void WaitVerticalRetrace() {
  // A new frame: the keys held back for it go out first.
  ++machine.retrace_waits;
  DeliverHeldBack();
  Host& host = *machine.host;
  const uint64_t now = host.NowMicros();
  uint64_t next = (now / kMicrosPerFrame + 1) * kMicrosPerFrame;
  uint64_t frames_slept = 0;
  // A program that waits frame after frame for keys (the info viewer),
  // with none held and nothing changing, would show the same frame again
  // and again: the PC sleeps until a key comes instead, and returns at the
  // start of the frame after the key's, as if it had waited for every
  // frame in between; the tick count has moved on with the clock.
  //
  // Only when the program saw every key up in the frame that just ended,
  // as well as now: a key it saw down may have moved it on (a page step)
  // in a way the next frame shows, not this one.
  if (SameFrameAsLastRetrace() && machine.keys_up_after_retrace && machine.sleep_idle_frames && KeyboardAtRest()) {
    detail::WaitForHost(Host::kForever);
    const uint64_t woke = host.NowMicros();
    const uint64_t after = (woke / kMicrosPerFrame + 1) * kMicrosPerFrame;
    if (after > next) {
      frames_slept = (after - next) / kMicrosPerFrame;
      next = after;
    }
  }
  while (host.NowMicros() < next) detail::WaitForHost(next);
  // Counted only now: keys that came while it slept belong to the frame
  // they came in, so a release read with its press still waits a frame.
  machine.retrace_waits += frames_slept;
  machine.waits_after_retrace = machine.waits;
  machine.keys_up_after_retrace = KeyboardAtRest();
}

void detail::WaitForHost(uint64_t deadline) {
  ++machine.waits;
  // The keyboard's own clock wakes the wait too, while a key repeats.
  uint64_t wake = deadline;
  if (machine.typematic_on)
    if (auto repeat = machine.typematic.Deadline(); repeat && *repeat < wake) wake = *repeat;
  machine.host->Wait(wake);
  DeliverRepeats();
}

uint32_t BiosTickCount() {
  // Derived from one reading of the clock, so it is always consistent.
  const uint64_t us = machine.host->MicrosSinceMidnight() % 86'400'000'000ULL;
  return static_cast<uint32_t>(us * kTicksPerDay / 86'400'000'000ULL);
}

// ---------------------------------------------------------------- keyboard

bool BiosKeyAvailable() { return !machine.bios_buffer.empty(); }

uint16_t BiosReadKey() {
  const uint16_t word = machine.bios_buffer.front();
  machine.bios_buffer.pop_front();
  return word;
}

void BiosFlushKeyboardBuffer() {
  machine.bios_buffer.clear();
  machine.host->DiscardPendingInput();
}

InterruptRoutine GetIntVec(uint8_t vector) { return vector == 0x09 ? machine.vector09 : nullptr; }

void SetIntVec(uint8_t vector, InterruptRoutine routine) {
  if (vector != 0x09) return;
  machine.vector09 = routine;
  // A new handler starts with a clear table; one removed cares no more for
  // keys held back for it.
  machine.keys.clear();
  machine.held_back.clear();
  machine.host->KeyboardHandlerChanged(routine != &BiosKeyboardRoutine);
}

void BiosKeyboardRoutine() {
  // Stands for the BIOS's own routine. The host has already translated the
  // key (it knows the character the terminal sent), so DeliverKeyStroke
  // stores the buffer word directly while this routine is in place.
}

namespace {

Machine::KeyState* StateOf(const KeyStroke& key) {
  for (auto& k : machine.keys)
    if (k.scan == (key.scan & 0x7F) && k.e0 == key.e0) return &k;
  return nullptr;
}

// A key goes down or up at most once a frame: the program looks at the
// keys once a frame, so it sees every press and every release, however
// close together they came (a quick tap, a burst of taps from a script or
// a slow line). Repeats and releases of keys that are up change nothing.
bool MayGoNow(const KeyStroke& key) {
  const Machine::KeyState* k = StateOf(key);
  const bool down = key.action != KeyStroke::Action::Release;
  return !k || k->down == down || k->frame != machine.retrace_waits;
}

void NoteChange(const KeyStroke& key) {
  const bool down = key.action != KeyStroke::Action::Release;
  Machine::KeyState* k = StateOf(key);
  if (!k) {
    if (!down) return;
    machine.keys.push_back({static_cast<uint8_t>(key.scan & 0x7F), key.e0, false, 0});
    k = &machine.keys.back();
  }
  if (k->down != down) k->frame = machine.retrace_waits;
  k->down = down;
}

// An installed handler sees the raw bytes: an optional E0h prefix, then
// the make code or the break code (bit 7 set).
void Interrupt(const KeyStroke& key) {
  auto interrupt = [](uint8_t byte) {
    machine.port60 = byte;
    machine.vector09();
  };
  NoteChange(key);
  if (key.e0) interrupt(0xE0);
  const uint8_t code = key.scan & 0x7F;
  interrupt(key.action == KeyStroke::Action::Release ? static_cast<uint8_t>(code | 0x80) : code);
}

// The keyboard sends `key` to the PC.
void SendKey(const KeyStroke& key) {
  const bool bios = machine.vector09 == &BiosKeyboardRoutine;
  if (key.ctrl_break && bios) {
    // The BIOS routine handles Ctrl-Break itself; the console notices it.
    detail::RaiseCtrlBreak();
    return;
  }
  if (bios) {
    if (key.action == KeyStroke::Action::Release || key.no_word) return;
    machine.bios_buffer.push_back(static_cast<uint16_t>(key.ascii | (key.bios_scan << 8)));
    return;
  }
  if (!machine.held_back.empty() || !MayGoNow(key)) {
    machine.held_back.push_back(key);
    return;
  }
  Interrupt(key);
}

void DeliverHeldBack() {
  while (!machine.held_back.empty() && MayGoNow(machine.held_back.front())) {
    const KeyStroke key = machine.held_back.front();
    machine.held_back.pop_front();
    Interrupt(key);
  }
}

bool DeliverRepeats() {
  if (!machine.typematic_on) return false;
  const int repeats = machine.typematic.TakeDue(machine.host->NowMicros());
  for (int i = 0; i < repeats; ++i) SendKey(machine.typematic.stroke());
  return repeats > 0;
}

}  // namespace

void DeliverKeyStroke(const KeyStroke& key) {
  if (machine.typematic_on) {
    if (key.ctrl_break) machine.typematic.Stop();
    else if (key.action == KeyStroke::Action::Press) machine.typematic.Press(key, machine.host->NowMicros());
    else if (key.action == KeyStroke::Action::Release) machine.typematic.Release(key);
  }
  SendKey(key);
}

void ReleaseHeldKeys() {
  machine.typematic.Stop();
  std::vector<KeyStroke> releases;
  for (const auto& k : machine.keys) {
    if (!k.down) continue;
    KeyStroke up;
    up.action = KeyStroke::Action::Release;
    up.scan = up.bios_scan = k.scan;
    up.e0 = k.e0;
    releases.push_back(up);
  }
  for (const KeyStroke& up : releases) SendKey(up);
}

// ---------------------------------------------------------------- the run

void KeepConsoleText() { machine.console_text_kept = true; }
bool ConsoleTextKept() { return machine.console_text_kept; }

void EndProgram(int exit_code, ExitReason reason, std::string_view report) {
  machine.host->Exit(exit_code, reason, report);
  std::abort();  // a host's Exit never comes back
}

}  // namespace qbx
