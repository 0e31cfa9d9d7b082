// The escape sequences the terminal host sends, each named once, and the
// few functions that format the ones with numbers in them. Every VT100
// descendant (xterm, VTE, kitty, tmux, the Linux console) takes them; where
// one does not, the comment says so.
//
//   CSI = ESC [   control sequence (parameters, then a final byte)
//   OSC = ESC ]   operating system command, ended by ST
//   ST  = ESC \   string terminator
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qbx::term::esc {

// The introducers: what follows them is the sequence's body.
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kOsc = "\x1b]";
inline constexpr std::string_view kSt = "\x1b\\";

// ---------------------------------------------------------------- screen

// Synchronized output (mode 2026): the terminal holds what comes between
// these and shows it at once, so a large frame never shows half drawn.
// Terminals without the mode ignore both.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// DECSTBM without parameters: no scroll margins, the whole screen scrolls.
// Homes the cursor.
inline constexpr std::string_view kMarginsOff = "\x1b[r";
// SGR 0: the terminal's default colours and no attributes.
inline constexpr std::string_view kSgrReset = "\x1b[m";
// SGR 0 with its parameter written out, as ANSI.SYS-era BBS clients expect.
inline constexpr std::string_view kSgrResetSpelled = "\x1b[0m";
// ED 2: every cell blank, in the current background.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
// EL 0: the cursor's row blank from the cursor to its end.
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// RI: the cursor one row up; at the top margin the region scrolls down.
inline constexpr std::string_view kReverseIndex = "\x1bM";
// LF in raw mode: one row down, same column; at the bottom margin the
// region scrolls up.
inline constexpr std::string_view kLineFeed = "\n";
// CUP without parameters: the cursor to row 1, column 1.
inline constexpr std::string_view kCursorHome = "\x1b[H";
// CR: to column 1.
inline constexpr std::string_view kCarriageReturn = "\r";
// CUF 1: one column right, shorter than CSI 1 C.
inline constexpr std::string_view kCursorRight = "\x1b[C";
// BS: one column left.
inline constexpr char kBackspace = '\b';

// ---------------------------------------------------------------- cursor

// DECTCEM: the cursor hidden / shown.
inline constexpr std::string_view kCursorHide = "\x1b[?25l";
inline constexpr std::string_view kCursorShow = "\x1b[?25h";
// DECSCUSR 3: a blinking underline, the shape of the BIOS text cursor.
inline constexpr std::string_view kCursorShapeUnderline = "\x1b[3 q";
// DECSCUSR 0: the terminal's own shape (the user's setting).
inline constexpr std::string_view kCursorShapeDefault = "\x1b[0 q";

// ---------------------------------------------------------------- modes

// The alternate screen (mode 1049): the user's screen and cursor are saved
// on entry and come back on leaving.
inline constexpr std::string_view kAltScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAltScreenOff = "\x1b[?1049l";
// Focus reports (mode 1004): CSI I and CSI O when the window gains or
// loses the focus, so held keys are let go when the user looks away.
inline constexpr std::string_view kFocusReportsOn = "\x1b[?1004h";
inline constexpr std::string_view kFocusReportsOff = "\x1b[?1004l";
// Bracketed paste (mode 2004): a paste comes between CSI 200~ and
// CSI 201~, so it is typed as text, never taken as commands.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// ---------------------------------------------------------------- kitty keyboard

// The kitty keyboard protocol: a query of the current flags (a terminal
// with the protocol answers CSI ? flags u), a push of the flags the info
// viewer wants -- 1 disambiguate escape codes, 2 report event types
// (press, repeat, release), 8 report all keys as escape codes -- and the pop
// that gives the terminal its previous flags back.
inline constexpr std::string_view kKittyQuery = "\x1b[?u";
inline constexpr std::string_view kKittyPush = "\x1b[>11u";
inline constexpr std::string_view kKittyPop = "\x1b[<u";

// ---------------------------------------------------------------- queries

// DA1, primary device attributes: every terminal answers, so its answer
// closes a batch of queries that some terminals leave unanswered.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
// DSR 6: the terminal answers with the cursor's place, CSI row ; column R.
inline constexpr std::string_view kCursorPositionQuery = "\x1b[6n";

// ---------------------------------------------------------------- formatted

// The parts one after the other.
void AppendAll(std::string& out, std::initializer_list<std::string_view> parts);
// `v` in decimal.
void AppendNumber(std::string& out, unsigned v);
// CSI n final, e.g. CSI 12 G (CHA), CSI 3 B (CUD).
void AppendCsi(std::string& out, unsigned n, char final_byte);
// CSI a ; b final, e.g. CSI 5 ; 20 H (CUP), CSI 2 ; 25 r (DECSTBM).
void AppendCsi(std::string& out, unsigned a, unsigned b, char final_byte);
// CUP to 1-based (row, column), the 1s it would default left out:
// CSI H, CSI 5 H, CSI 5 ; 20 H.
void AppendCursorPosition(std::string& out, unsigned row, unsigned column);
// `v` in `digits` lower-case hex digits.
void AppendHex(std::string& out, unsigned v, int digits);
// OSC 4 ; index ; rgb:R/G/B ST: sets the terminal's palette entry `index`
// (an ANSI colour 0-15). Each channel is written in `digits` hex digits
// (2 for 8-bit values, 4 for the 16-bit ones a terminal reports).
void AppendPaletteSet(std::string& out, int index, const uint16_t rgb[3], int digits);
// OSC 4 ; index ; ? ST: asks for palette entry `index`; a terminal that
// tells its palette answers in the form of AppendPaletteSet.
void AppendPaletteQuery(std::string& out, int index);

}  // namespace qbx::term::esc
