// The VGA's 8 x 16 character set, read from a Linux console font.
//
// Console fonts (PSF 1 and 2, usually gzipped) come with a Unicode table
// that says which characters each glyph shows. The card's character
// generator is indexed by code page 437 byte, so every byte is looked up
// through that table: 01h-1Fh and 7Fh by the pictures the VGA shows for
// them (smileys, arrows, the house), 00h and FFh as blanks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qbx::vga {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

struct VgaFont {
  // rows[ch][line]: bit 7 is the leftmost pixel.
  std::array<std::array<uint8_t, kGlyphHeight>, 256> rows{};
};

// Where the font is looked for: console-data's default8x16, the PC's own
// character set with every code page 437 character.
inline constexpr std::string_view kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The font from PSF bytes (already uncompressed). Fonts must be 8 pixels
// wide and 16 high; a font without a Unicode table is taken to be in code
// page 437 order. Nothing, with `error` set, when the font cannot serve:
// the wrong size, a damaged file, or a code page 437 character it lacks.
std::optional<VgaFont> ParsePsf(std::string_view bytes, std::string& error);

// Reads (and, if gzipped, uncompresses) the font file at `path`.
std::optional<VgaFont> LoadFont(const std::string& path, std::string& error);

}  // namespace qbx::vga
