/*
 * Turns screen cells and their sixteen palette colours into terminal output. CodeFor packs each
 * colour as a ColourCode: its top byte says how the colour is sent and the lower bytes hold the
 * value, which AppendColourParams unpacks into SGR parameters. Encoder keeps the terminal's
 * current colours in pen_, so AppendSgr and AppendSgrBbs write only the changes. Look reduces a
 * cell to what must be drawn and leaves out colours that cannot show. ExitText draws a frame row
 * by row with a fresh encoder.
 */
#include "hosts/ansi/terminal_encoder.h"

#include <array>
#include <cstdlib>
#include <string>

#include "hosts/ansi/escapes.h"
#include "platform/cp437.h"

namespace qbx::term {

namespace {

// The kind of a ColourCode, in its top byte.
constexpr uint32_t kKindTrue = 1u << 24;
constexpr uint32_t kKind256 = 2u << 24;
constexpr uint32_t kKind16 = 3u << 24;
constexpr uint32_t kKindPalette = 4u << 24;
constexpr uint32_t kKindBbs = AnsiBbsColour(0);

// TerminalPalette ignores the Rgb and sends the VGA slot through AnsiIndexOf, pairing with
// ProgramPalette. Example: TrueColor (255, 128, 0) packs to 0x01FF8000.
ColourCode CodeFor(ColorMode mode, const Rgb& c, int vga_colour) {
  switch (mode) {
    case ColorMode::TrueColor:
      return kKindTrue | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    case ColorMode::Indexed256:
      return kKind256 | Nearest256(c);
    case ColorMode::Ansi16:
      return kKind16 | Nearest16(c);
    case ColorMode::TerminalPalette:
      return kKindPalette | AnsiIndexOf(static_cast<uint8_t>(vga_colour));
    case ColorMode::AnsiBbs:
      return kKindBbs | Nearest16(c);
  }
  // Reached only for a mode value outside the enumerators.
  return kKindTrue;
}

// The SGR parameters of a colour: 38;2;r;g;b, 38;5;n, or 30-37 / 90-97
// (backgrounds 48, 40-47, 100-107).
void AppendColourParams(ColourCode code, bool background, std::string& out) {
  const uint32_t kind = code & 0xFF000000u;
  const uint32_t v = code & 0x00FFFFFFu;
  if (kind == kKindTrue) {
    out += background ? "48;2;" : "38;2;";
    esc::AppendNumber(out, (v >> 16) & 0xFF);
    out.push_back(';');
    esc::AppendNumber(out, (v >> 8) & 0xFF);
    out.push_back(';');
    esc::AppendNumber(out, v & 0xFF);
  } else if (kind == kKind256) {
    out += background ? "48;5;" : "38;5;";
    esc::AppendNumber(out, v);
  } else {
    // Every other kind is an index from 0 to 15. As a foreground, 9 gives 90 + 1 = 91; as a
    // background, 3 gives 40 + 3 = 43.
    const unsigned base = v < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    esc::AppendNumber(out, base + (v & 7));
  }
}

// Appends the SGR that takes the terminal from `pen` to the wanted
// colours; kAnyColour needs nothing.
void AppendSgr(ColourCode fg, ColourCode bg, Encoder::Pen& pen, std::string& out) {
  // Unchanged colours are left out, and two changes share one sequence. Example: a 16-colour
  // foreground 1 with background 4 gives ESC [ 31;44m.
  const bool set_fg = fg != kAnyColour && fg != pen.fg;
  const bool set_bg = bg != kAnyColour && bg != pen.bg;
  if (!set_fg && !set_bg) return;
  out += esc::kCsi;
  if (set_fg) AppendColourParams(fg, false, out);
  if (set_fg && set_bg) out.push_back(';');
  if (set_bg) AppendColourParams(bg, true, out);
  out.push_back('m');
  if (set_fg) pen.fg = fg;
  if (set_bg) pen.bg = bg;
}

// The SGR of an ANSI.SYS-era client. Bright foregrounds are bold ones;
// ANSI.SYS knows no SGR 22, so the way back to a dark foreground is SGR 0,
// which resets the background too. Backgrounds are the eight dark colours
// (no iCE colours).
void AppendSgrBbs(ColourCode fg, ColourCode bg, Encoder::Pen& pen, std::string& out) {
  // A background keeps only its low three bits, so a bright background is drawn dark.
  if (bg != kAnyColour) bg = kKindBbs | (bg & 7);
  const bool set_fg = fg != kAnyColour && fg != pen.fg;
  if (!set_fg && (bg == kAnyColour || bg == pen.bg)) return;
  out += esc::kCsi;
  const size_t start = out.size();
  auto param = [&](unsigned v) {
    if (out.size() > start) out.push_back(';');
    esc::AppendNumber(out, v);
  };
  if (set_fg) {
    const bool bright = (fg & 8) != 0;
    // SGR 0 also clears the background, so pen becomes grey on black with bold off, and the
    // background test below then resends the background if it differs.
    if (!bright && pen.bold != 0) {
      param(0);  // grey on black
      pen = {kKindBbs | 7, kKindBbs | 0, 0};
    } else if (bright && pen.bold != 1) {
      param(1);
      pen.bold = 1;
    }
    // From dark red to bright red only SGR 1 is sent, because the low three bits already match.
    if ((pen.fg & 7) != (fg & 7) || pen.fg == kUnknownColour) param(30 + (fg & 7));
    pen.fg = fg;
  }
  if (bg != kAnyColour && bg != pen.bg) {
    param(40 + (bg & 7));
    pen.bg = bg;
  }
  out.push_back('m');
}

// Each byte's glyph in each encoding, built once.
struct GlyphTable {
  std::array<std::array<char, 4>, 256> utf8{};  // the bytes, their count in [3]
  std::array<char, 256> cp437{};
  GlyphTable() {
    for (int i = 0; i < 256; ++i) {
      // 0x00, 0xFF and any byte mapped to 0 draw as a space.
      char32_t u = (i == 0x00 || i == 0xFF) ? U' ' : Cp437ToUnicode(static_cast<uint8_t>(i));
      if (u == 0) u = U' ';
      // Code page 437's glyphs are all in the Basic Multilingual Plane:
      // three bytes at most, the count in the fourth.
      auto& b = utf8[static_cast<size_t>(i)];
      b[3] = static_cast<char>(EncodeUtf8(u, b.data()));
      // The code page 437 form sends the byte itself, except that control codes, DEL and 0xFF
      // become spaces.
      cp437[static_cast<size_t>(i)] = static_cast<char>(i < 0x20 || i == 0x7F || i == 0xFF ? ' ' : i);
    }
  }
};

const GlyphTable& Glyphs() {
  // Built on the first call and shared by every later one.
  static const GlyphTable table;
  return table;
}

}  // namespace

// Compares two candidates: the cube 16-231, with each channel snapped to the nearest of six
// levels, and the grey ramp 232-255. Example: for (128,128,128) each channel snaps to 135, giving
// cube 102 at distance 147. The ramp step is (128 - 8 + 5) / 10 = 12, so grey 128 is at distance 0
// and the result is 244.
uint8_t Nearest256(Rgb c) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto nearest_level = [&](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  auto dist = [](int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
  };
  const int ri = nearest_level(c.r), gi = nearest_level(c.g), bi = nearest_level(c.b);
  const int cube_d = dist(c.r, c.g, c.b, kLevels[ri], kLevels[gi], kLevels[bi]);
  // Grey ramp 232-255: 8 + 10 i.
  const int avg = (c.r + c.g + c.b) / 3;
  // Adding 5 rounds to the nearest step, which is then clamped to 0-23.
  int gi_ramp = (avg - 8 + 5) / 10;
  if (gi_ramp < 0) gi_ramp = 0;
  if (gi_ramp > 23) gi_ramp = 23;
  const int grey = 8 + 10 * gi_ramp;
  const int grey_d = dist(c.r, c.g, c.b, grey, grey, grey);
  // On a tie the cube colour wins.
  if (grey_d < cube_d) return static_cast<uint8_t>(232 + gi_ramp);
  return static_cast<uint8_t>(16 + 36 * ri + 6 * gi + bi);
}

// Searches kStandardColors by squared distance, keeping the first minimum, then converts the
// winner with AnsiIndexOf.
uint8_t Nearest16(Rgb c) {
  int best = 0;
  long best_d = -1;
  for (int v = 0; v < 16; ++v) {
    const int r = kStandardColors[v].r, g = kStandardColors[v].g, b = kStandardColors[v].b;
    const long d = long{c.r - r} * (c.r - r) + long{c.g - g} * (c.g - g) + long{c.b - b} * (c.b - b);
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = v;
    }
  }
  return AnsiIndexOf(static_cast<uint8_t>(best));
}

std::string_view GlyphUtf8(uint8_t cp437) {
  // The count in byte 3 bounds the view, so the array's unused bytes are never read.
  const auto& b = Glyphs().utf8[cp437];
  return {b.data(), static_cast<size_t>(b[3])};
}

std::string_view Glyph(uint8_t cp437, GlyphEncoding encoding) {
  if (encoding == GlyphEncoding::Utf8) return GlyphUtf8(cp437);
  return {&Glyphs().cp437[cp437], 1};
}

void Encoder::ColourCodes(const Rgb (&colors)[16], ColourCode (&codes)[16]) const {
  for (int c = 0; c < 16; ++c) codes[c] = CodeFor(mode_, colors[c], c);
}

// A blank, or a glyph in its own background colour, needs only the background, so its foreground
// is kAnyColour; for 0xDB only the foreground is needed. Attribute bit 7 is not part of the
// background.
DrawnCell Encoder::Look(const TextCell& cell, const ColourCode (&codes)[16]) {
  uint8_t ch = cell.ch;
  if (ch == 0x00 || ch == 0xFF) ch = ' ';
  const ColourCode fg = codes[cell.attr & 0x0F];
  const ColourCode bg = codes[(cell.attr >> 4) & 0x07];
  if (ch == ' ' || fg == bg) return {kAnyColour, bg, ' '};
  if (ch == 0xDB) return {fg, kAnyColour, ch};
  return {fg, bg, ch};
}

void Encoder::ResetPen(std::string& out) {
  out += esc::kSgrReset;
  pen_ = {};
}

void Encoder::AppendColours(ColourCode fg, ColourCode bg, std::string& out) {
  if (mode_ == ColorMode::AnsiBbs)
    AppendSgrBbs(fg, bg, pen_, out);
  else
    AppendSgr(fg, bg, pen_, out);
}

void Encoder::AppendCell(const DrawnCell& cell, std::string& out) {
  AppendColours(cell.fg, cell.bg, out);
  // AnsiBbs mode always sends code page 437 bytes, whatever glyphs_ holds.
  out += Glyph(cell.ch, mode_ == ColorMode::AnsiBbs ? GlyphEncoding::Cp437 : glyphs_);
}

// Builds a mask of the VGA colours the frame uses: every cell's background, plus its foreground
// when the glyph is not blank. A used colour is sent only if its slot was never set or holds a
// different Rgb, and touched_mask_ records each slot ever set.
void Encoder::ProgramPalette(const Frame& f, std::string& out) {
  uint16_t used = 0;
  for (const auto& row : f.cells)
    for (const auto& cell : row) {
      used |= static_cast<uint16_t>(1u << ((cell.attr >> 4) & 7));
      if (cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) used |= static_cast<uint16_t>(1u << (cell.attr & 15));
    }
  for (int c = 0; c < 16; ++c) {
    if (!(used & (1u << c))) continue;
    const uint8_t a = AnsiIndexOf(static_cast<uint8_t>(c));
    const Rgb& rgb = f.colors[c];
    if ((programmed_mask_ & (1u << a)) && programmed_[a] == rgb) continue;
    const uint16_t channels[3] = {rgb.r, rgb.g, rgb.b};
    esc::AppendPaletteSet(out, a, channels, 2);
    programmed_[a] = rgb;
    programmed_mask_ |= static_cast<uint16_t>(1u << a);
    touched_mask_ |= static_cast<uint16_t>(1u << a);
  }
}

std::string ExitText(const Frame& f, int rows, ColorMode mode, GlyphEncoding glyphs) {
  std::string out;
  Encoder encoder(mode, glyphs);
  ColourCode codes[16];
  encoder.ColourCodes(f.colors, codes);
  for (int r = 0; r < rows && r < kScreenRows; ++r) {
    int end = kScreenColumns;
    while (end > 0 && Encoder::Look(f.cells[r][end - 1], codes).ch == ' ') --end;
    encoder.ForgetPen();
    for (int c = 0; c < end; ++c) encoder.AppendCell(Encoder::Look(f.cells[r][c], codes), out);
    // A row with drawn cells ends with an SGR reset before CR LF; an all-blank row is just CR LF.
    if (end > 0) out += esc::kSgrReset;
    out += "\r\n";
  }
  return out;
}

}  // namespace qbx::term
