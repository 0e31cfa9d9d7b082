// The terminal encoder: how a cell, a colour and a palette entry are
// spelled in bytes for one terminal. It knows the colour mode (24-bit,
// 256 colours, 16 ANSI colours, or the terminal's own palette programmed
// with OSC 4), the glyph encoding (UTF-8, or raw code page 437 bytes for a
// terminal that speaks it), and the colours the terminal has now (the pen),
// so it sends an SGR only when the colour changes. What to draw where is the
// planner's (terminal_output.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/frame.h"
#include "platform/pc.h"

namespace qbx::term {

// How colours reach the terminal.
enum class ColorMode : uint8_t {
  TrueColor,        // 38;2;r;g;b: exact
  Indexed256,       // nearest colour of the 6x6x6 cube and the grey ramp
  Ansi16,           // nearest of the 16 VGA colours, as ANSI 30-37 / 90-97
  TerminalPalette,  // ANSI index of the attribute colour; the terminal's
                    // palette entries 0-15 are set with OSC 4: exact
  AnsiBbs,          // a BBS caller's client (ANSI.SYS and its heirs): the
                    // nearest of 16 colours as SGR 30-37 / 40-47, bold for
                    // bright foregrounds; raw code page 437 bytes; cursor
                    // moves by CUP, CUU/CUD/CUF/CUB and CR only; no scroll
                    // regions (a whole-screen scroll is a line feed on the
                    // last row) or synchronized output; the last cell
                    // is never written, as the client wraps (and scrolls)
                    // at once after column 80
};

// How glyphs reach the terminal.
enum class GlyphEncoding : uint8_t {
  Utf8,   // the Unicode character of the VGA glyph
  Cp437,  // the code page 437 byte itself (a BBS client, a DOS-era terminal)
};

// VGA colour order (black, blue, green, cyan, red, magenta, brown, grey)
// to ANSI order; bright colours add 8 on both sides.
inline constexpr uint8_t kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t AnsiIndexOf(uint8_t vga_colour) {
  return static_cast<uint8_t>(kVgaToAnsi[vga_colour & 7] | (vga_colour & 8));
}

// Nearest colours for terminals without 24-bit colour. Nearest256 never
// returns 0-15 (the user's own palette); Nearest16 returns an ANSI index.
uint8_t Nearest256(Rgb c);
uint8_t Nearest16(Rgb c);

// The UTF-8 text of a code page 437 byte as the VGA shows it (00h and FFh
// as a blank).
std::string_view GlyphUtf8(uint8_t cp437);
// The glyph in `encoding`: UTF-8, or the byte itself (the control codes
// 00h-1Fh and 7Fh, which such a terminal would obey, and FFh as a blank).
std::string_view Glyph(uint8_t cp437, GlyphEncoding encoding);

// A colour as the terminal is told it: its kind (24-bit, 256, ANSI 16,
// palette entry) and value in one word, so two cells compare cheaply.
using ColourCode = uint32_t;
// A colour that cannot be seen (the foreground of a blank, the background
// of a full block), and one not known (the terminal's, at the start).
inline constexpr ColourCode kAnyColour = 0xFFFFFFFE;
inline constexpr ColourCode kUnknownColour = 0xFFFFFFFF;
// An ANSI-BBS colour: the ANSI index 0-15 (8-15 bright, drawn bold).
constexpr ColourCode AnsiBbsColour(uint8_t ansi) { return (5u << 24) | ansi; }

// A cell as the terminal shows it.
struct DrawnCell {
  ColourCode fg = kUnknownColour;
  ColourCode bg = kUnknownColour;
  uint8_t ch = 0;
  friend bool operator==(const DrawnCell&, const DrawnCell&) = default;
};

class Encoder {
 public:
  explicit Encoder(ColorMode mode = ColorMode::TrueColor, GlyphEncoding glyphs = GlyphEncoding::Utf8)
      : mode_(mode), glyphs_(glyphs) {}

  ColorMode mode() const { return mode_; }
  void set_mode(ColorMode mode) { mode_ = mode; }
  GlyphEncoding glyphs() const { return glyphs_; }
  void set_glyphs(GlyphEncoding glyphs) { glyphs_ = glyphs; }

  // The codes of a frame's 16 attribute colours in this mode.
  void ColourCodes(const Rgb (&colors)[16], ColourCode (&codes)[16]) const;
  // The cell as it looks: 00h and FFh are blanks; a blank shows no
  // foreground, a full block no background, and a character in its own
  // background colour is a blank.
  static DrawnCell Look(const TextCell& cell, const ColourCode (&codes)[16]);

  // The colours the terminal draws with now.
  struct Pen {
    ColourCode fg = kUnknownColour, bg = kUnknownColour;
    int bold = -1;  // AnsiBbs: SGR 1 in effect; -1 unknown
  };
  Pen pen() const { return pen_; }
  void set_pen(Pen pen) { pen_ = pen; }
  bool pen_known() const { return pen_.fg != kUnknownColour || pen_.bg != kUnknownColour; }
  // The terminal's colours are not known (a fresh or a resumed terminal).
  void ForgetPen() { pen_ = {}; }
  // SGR 0: the terminal's default colours.
  void ResetPen(std::string& out);
  // Appends the SGR that sets these colours where they differ from the pen
  // (kAnyColour: either will do).
  void AppendColours(ColourCode fg, ColourCode bg, std::string& out);
  // Appends the cell: its colours, then its glyph.
  void AppendCell(const DrawnCell& cell, std::string& out);

  // In TerminalPalette mode: OSC 4 for each colour `f` shows whose palette
  // entry does not hold its RGB yet.
  void ProgramPalette(const Frame& f, std::string& out);
  // The terminal's palette was put back to the user's (suspend): colours
  // in use are programmed again.
  void ForgetPalette() { programmed_mask_ = 0; }
  // ANSI palette entries 0-15 set with OSC 4 (bit i for entry i), so the
  // host knows what to restore.
  uint16_t touched_palette() const { return touched_mask_; }

 private:
  ColorMode mode_;
  GlyphEncoding glyphs_;
  Pen pen_;
  Rgb programmed_[16];
  uint16_t programmed_mask_ = 0;
  uint16_t touched_mask_ = 0;
};

// What stays on the user's screen after quitting: rows 1 to `rows` of the
// frame in their colours (`mode` must not be TerminalPalette), trailing
// blanks trimmed, each line ending in SGR 0 and CR LF.
std::string ExitText(const Frame& f, int rows, ColorMode mode, GlyphEncoding glyphs = GlyphEncoding::Utf8);

}  // namespace qbx::term
