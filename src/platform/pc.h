// The emulated PC that the program runs on.
//
// The program was written for a DOS machine with a VGA card: it stores
// character/attribute cells into colour text memory, programs the DAC through
// ports 3C7h-3C9h, waits for the vertical retrace on port 3DAh, swaps the
// keyboard interrupt and reads the BIOS tick count. This header is that
// machine. Everything above src/platform talks to it and nothing else; a Host
// (host.h) presents it to the world.
//
// Hardware reference, as far as the program relies on it:
//   text memory   B800:0000, 80 x 25 cells of (character, attribute); the
//                 attribute is fg bits 0-3, bg bits 4-6, blink bit 7.
//   DAC           256 entries of 6-bit red, green, blue. Port 3C7h (write)
//                 sets the read index, 3C8h the write index; 3C9h transfers
//                 red, green, blue in turn and then moves to the next entry.
//   3DAh bit 3    set during the vertical retrace, once per 70 Hz frame.
//   attribute     text colour c shows DAC entry PaletteRegister[c]; mode 3
//   controller    loads 00,01,02,03,04,05,14h,07,38h-3Fh.
//   port 60h      the last scan code byte (set 1) the keyboard sent.
//   BIOS ticks    0040:006Ch, about 18.2 Hz, 1,573,040 a day from midnight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

class Host;

// ---------------------------------------------------------------- text memory

struct TextCell {
  uint8_t ch;
  uint8_t attr;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Colour text memory, page 0. VideoText[row - 1][column - 1] for the
// one-based (column, row) of the screen; the rows lie back to back, so the
// array is also the flat 4000 bytes at B800:0000.
extern TextCell VideoText[kScreenRows][kScreenColumns];

// The console's current attribute.
extern uint8_t TextAttribute;

// ---------------------------------------------------------------- console

void ClearScreen();
void MoveCursor(int column, int row);  // off-screen positions are ignored
int CursorColumn();
int CursorRow();
void SetTextColor(uint8_t c);
void SetTextBackground(uint8_t c);
void WriteChar(uint8_t ch);
void WriteText(std::string_view s);
void WriteLine(std::string_view s);
uint8_t ReadKeyChar();
bool KeyWaiting();
void DelayMs(unsigned ms);
void ShowCursor();
void HideCursor();
void ResetTextMode();

// ---------------------------------------------------------------- video BIOS

// INT 10h AH=01h: CH = start line (bit 5 set hides the cursor), CL = end line.
void BiosSetCursorShape(uint16_t cx);
// INT 10h AH=00h: mode 3 clears text memory in attribute 07h.
void BiosSetVideoMode(uint8_t mode);

struct CursorState {
  int column;      // 1..80
  int row;         // 1..25
  uint16_t shape;  // the CX last given to INT 10h AH=01h
  bool visible() const { return (shape & 0x2000) == 0 && (shape >> 8) <= (shape & 0xFF); }
};
const CursorState& Cursor();

// ---------------------------------------------------------------- ports

// The VGA DAC (3C7h, 3C8h, 3C9h), input status (3DAh) and keyboard (60h,
// 61h, 20h). Other ports read as FFh and ignore writes.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

struct DacEntry {
  uint8_t red, green, blue;  // 0..63
  friend bool operator==(const DacEntry&, const DacEntry&) = default;
};
// Read-only views for hosts and tests; the program goes through the ports.
const DacEntry* DacTable();            // 256 entries
const uint8_t* AttributePalette();     // 16 palette registers
// Bumped on every DAC write, so a host can tell cheaply that nothing changed.
uint32_t DacGeneration();

// ---------------------------------------------------------------- time

// Returns at the start of the next 70 Hz frame (the rising edge of 3DAh
// bit 3). Never spins: the host sleeps until then. Where the frame just
// waited out changed nothing (the same screen, cursor and DAC as at the
// last retrace wait, every key up then and now), the frames to come would
// show the same until a key comes: the PC sleeps until one does, and
// returns at the start of the frame after it (Host::SleepsThroughIdleFrames).
void WaitVerticalRetrace();
// The frames the program has waited out for the retrace since PowerOn:
// one a wait, and every frame slept through as well.
uint64_t RetraceWaitCount();
// The BIOS tick count, read as one consistent 32-bit value.
uint32_t BiosTickCount();
inline constexpr uint32_t kTicksPerDay = 1'573'040;
inline constexpr uint64_t kMicrosPerFrame = 1'000'000 / 70;  // rounded frame time

// ---------------------------------------------------------------- keyboard

// The BIOS keyboard buffer. Unlike a real BIOS it never fills up, so no
// typed key is ever lost.
bool BiosKeyAvailable();
uint16_t BiosReadKey();  // low byte character, high byte scan code
void BiosFlushKeyboardBuffer();  // head := tail; also drops the host's unread input

// Interrupt vector 09h, through DOS INT 21h AH=35h / AH=25h.
using InterruptRoutine = void (*)();
InterruptRoutine GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptRoutine routine);
// The routine the BIOS puts behind vector 09h.
void BiosKeyboardRoutine();

// The keyboard state handler used by the info viewer.
extern volatile uint8_t KeyDown[128];
void InstallKeyboardHandler();
void RemoveKeyboardHandler();
void KeyboardInterrupt();
bool KeyboardHandlerInstalled();

// ---------------------------------------------------------------- the run

enum class ExitReason : uint8_t {
  Quit,          // the program ended itself; the console text stays visible
  CtrlBreak,     // Ctrl-Break at a console read or write
  RuntimeError,  // a failed file operation; `report` holds the message line
};

// The program's last lines have begun: from here on the console's text is
// what the run leaves on the user's screen, whichever way it ends (Ctrl-Break
// in the middle of them too). PowerOn clears it.
void KeepConsoleText();
bool ConsoleTextKept();

// Every way the program ends comes through here, so the host can restore
// whatever it changed and tests can observe the exit code.
[[noreturn]] void EndProgram(int exit_code, ExitReason reason, std::string_view report = {});

// ---------------------------------------------------------------- host side

// Resets the whole machine to its power-on state (mode 3, blank screen in
// 07h, cursor at 1,1, standard palette, empty key buffer, BIOS keyboard
// routine installed) and attaches `host`. Tests call it before each case.
void PowerOn(Host& host);
Host& CurrentHost();

enum class PcKey : uint8_t;  // platform/pc_keyboard.h
enum KeyMods : uint8_t;

// A key event from the host. `scan` is the set 1 scan code (low 7 bits);
// `e0` marks the grey keys that send an E0h prefix. `ascii` and `bios_scan`
// form the BIOS buffer word for a press or repeat (ascii 0 for an extended
// key). A release only matters while the keyboard handler is installed.
// Hosts build strokes through the named constructors (pc_keyboard.cpp),
// which take every number from the keyboard model.
struct KeyStroke {
  enum class Action : uint8_t { Press, Repeat, Release };
  Action action = Action::Press;
  uint8_t ascii = 0;
  uint8_t bios_scan = 0;
  uint8_t scan = 0;
  bool e0 = false;
  bool ctrl_break = false;  // Ctrl-C / Ctrl-Break
  bool no_word = false;     // a key with no BIOS word in this shift state (a
                            // modifier, Ctrl+Alt): only a handler sees it

  // `key` pressed (or repeated, or released) with `mods` held: its make
  // code and its BIOS word for those modifiers. Where it has none (Shift
  // alone, Ctrl+Alt+key) the stroke reaches an installed keyboard handler
  // but puts nothing in the BIOS buffer.
  static KeyStroke Press(PcKey key, KeyMods mods);
  static KeyStroke Press(PcKey key);
  static KeyStroke Repeat(PcKey key, KeyMods mods);
  static KeyStroke Release(PcKey key);
  static KeyStroke Of(PcKey key, KeyMods mods, Action action);
  // A press of `key` that types the code page 437 character `ch`: the word
  // is ch and the key's code (the key need not be the US one: a host on
  // another layout knows better). PcKey::None gives code 0.
  static KeyStroke Typed(uint8_t ch, PcKey key);
  // `ch` typed on the US layout (control codes by their Ctrl key).
  static KeyStroke Typed(uint8_t ch);
  // Ctrl-Break or Ctrl-C through `key` (PcKey::Break or PcKey::C); a
  // release carries no break.
  static KeyStroke CtrlBreak(PcKey key, Action action = Action::Press);
  // A BIOS word with no key behind it (a word no key gives, for tests).
  static KeyStroke Word(uint8_t ascii, uint8_t code);

  uint16_t word() const { return static_cast<uint16_t>(ascii | bios_scan << 8); }
};
// The keyboard sends `key` to the PC: while a keyboard handler is
// installed, a key goes down or up at most once a frame (a change that
// comes sooner is held back to the next frame, and what comes after it
// waits its turn), so no key the user pressed is ever missed; without one,
// the BIOS buffers its word. Where the host's keys do not repeat by
// themselves, a press starts the typematic (typematic.h).
void DeliverKeyStroke(const KeyStroke& key);
// The host lost the keyboard (its window lost the focus): every key the
// handler saw go down goes up, and no key repeats.
void ReleaseHeldKeys();

}  // namespace qbx
