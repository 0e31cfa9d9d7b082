#include "hosts/vga/vga_font.h"

#if !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/cp437.h"

namespace qbx::vga {
namespace {

uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Unicode -> first glyph that shows it.
using UnicodeMap = std::map<char32_t, uint32_t>;

// PSF 1: per glyph 16-bit little-endian code points; FFFEh starts the
// glyph's sequences (left out), FFFFh ends the glyph.
bool ReadPsf1Table(std::string_view t, uint32_t glyphs, UnicodeMap& map) {
  uint32_t glyph = 0;
  bool in_sequences = false;
  for (size_t i = 0; i + 1 < t.size() && glyph < glyphs; i += 2) {
    const char32_t u = static_cast<uint8_t>(t[i]) | static_cast<uint8_t>(t[i + 1]) << 8;
    if (u == 0xFFFF) {
      ++glyph;
      in_sequences = false;
    } else if (u == 0xFFFE) {
      in_sequences = true;
    } else if (!in_sequences) {
      map.emplace(u, glyph);
    }
  }
  return glyph == glyphs;
}

// PSF 2: per glyph UTF-8 characters; FEh starts the sequences, FFh ends
// the glyph.
bool ReadPsf2Table(std::string_view t, uint32_t glyphs, UnicodeMap& map) {
  uint32_t glyph = 0;
  bool in_sequences = false;
  size_t i = 0;
  while (i < t.size() && glyph < glyphs) {
    const auto b = static_cast<uint8_t>(t[i]);
    if (b == 0xFF) {
      ++glyph;
      in_sequences = false;
      ++i;
      continue;
    }
    if (b == 0xFE) {
      in_sequences = true;
      ++i;
      continue;
    }
    const char32_t u = NextUtf8(t, i);  // a broken sequence maps nothing we look for
    if (!in_sequences) map.emplace(u, glyph);
  }
  return glyph == glyphs;
}

// Fonts name some code page 437 characters by a neighbour: the Greek
// letter instead of the Latin one, and so on.
char32_t Alternative(uint8_t byte) {
  switch (byte) {
    case 0xE1: return 0x03B2;  // ß drawn as beta
    case 0xE6: return 0x03BC;  // µ as mu
    case 0xED: return 0x2205;  // φ as the empty set
    case 0xEE: return 0x2208;  // ε as element-of
    case 0xF9: return 0x00B7;  // bullet operator as middle dot
    case 0xFA: return 0x2219;
    default: return 0;
  }
}

}  // namespace

std::optional<VgaFont> ParsePsf(std::string_view bytes, std::string& error) {
  uint32_t glyphs = 0, height = 0, width = 8, bytes_per_glyph = 0, header = 0;
  bool has_table = false, psf2 = false;
  if (bytes.size() >= 4 && static_cast<uint8_t>(bytes[0]) == 0x36 && static_cast<uint8_t>(bytes[1]) == 0x04) {
    const auto mode = static_cast<uint8_t>(bytes[2]);
    height = static_cast<uint8_t>(bytes[3]);
    glyphs = (mode & 1) ? 512 : 256;
    has_table = (mode & 6) != 0;
    bytes_per_glyph = height;
    header = 4;
  } else if (bytes.size() >= 32 && U32(bytes, 0) == 0x864AB572) {
    psf2 = true;
    header = U32(bytes, 8);
    has_table = (U32(bytes, 12) & 1) != 0;
    glyphs = U32(bytes, 16);
    bytes_per_glyph = U32(bytes, 20);
    height = U32(bytes, 24);
    width = U32(bytes, 28);
  } else {
    error = "not a PSF console font";
    return std::nullopt;
  }
  if (width != kGlyphWidth || height != kGlyphHeight || bytes_per_glyph != kGlyphHeight) {
    error = "the font is " + std::to_string(width) + " x " + std::to_string(height) + ", not 8 x 16";
    return std::nullopt;
  }
  if (glyphs == 0 || glyphs > 65536 || header > bytes.size() || (bytes.size() - header) / bytes_per_glyph < glyphs) {
    error = "the font file is cut short";
    return std::nullopt;
  }
  const std::string_view glyph_data = bytes.substr(header, static_cast<size_t>(glyphs) * bytes_per_glyph);
  auto glyph_rows = [&](uint32_t g) { return glyph_data.substr(static_cast<size_t>(g) * bytes_per_glyph, kGlyphHeight); };

  VgaFont font;
  if (!has_table) {
    // The PC's own order.
    if (glyphs < 256) {
      error = "the font has fewer than 256 characters";
      return std::nullopt;
    }
    for (int ch = 0; ch < 256; ++ch) std::memcpy(font.rows[ch].data(), glyph_rows(static_cast<uint32_t>(ch)).data(), 16);
    return font;
  }

  UnicodeMap map;
  const std::string_view table = bytes.substr(header + glyph_data.size());
  if (!(psf2 ? ReadPsf2Table(table, glyphs, map) : ReadPsf1Table(table, glyphs, map))) {
    error = "the font's Unicode table is damaged";
    return std::nullopt;
  }
  std::string missing;
  for (int ch = 0; ch < 256; ++ch) {
    const auto byte = static_cast<uint8_t>(ch);
    const char32_t u = Cp437ToUnicode(byte);
    auto it = map.find(u);
    if (it == map.end() && Alternative(byte) != 0) it = map.find(Alternative(byte));
    if (it != map.end()) {
      std::memcpy(font.rows[ch].data(), glyph_rows(it->second).data(), 16);
    } else if (u == 0x20 || u == 0xA0) {
      font.rows[ch].fill(0);  // 00h and FFh: blanks whether or not the font names them
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      if (!missing.empty()) missing += ' ';
      missing += kHex[ch >> 4];
      missing += kHex[ch & 15];
      missing += 'h';
    }
  }
  if (!missing.empty()) {
    error = "the font lacks code page 437 characters " + missing;
    return std::nullopt;
  }
  return font;
}

// The web page has its font built in (see src/hosts/web/): no files, no zlib.
#if !defined(__EMSCRIPTEN__)
std::optional<VgaFont> LoadFont(const std::string& path, std::string& error) {
  // Opened without waiting, as a FIFO with no writer would make open()
  // wait for ever, and read only if it is a plain file: a FIFO, a device
  // or a directory holds no font.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    close(fd);
    return std::nullopt;
  }
  // gzread reads plain files as they are, so both kinds work.
  gzFile f = gzdopen(fd, "rb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(ENOMEM);
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buf[16384];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) {
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > (8u << 20)) break;  // no console font is this large
  }
  if (n < 0) {
    // The message is zlib's, freed by gzclose: copied first. zlib puts
    // its own name for the file (the descriptor) in front.
    const int read_errno = errno;
    int err = Z_OK;
    const char* text = gzerror(f, &err);
    std::string message = err == Z_ERRNO ? std::strerror(read_errno) : text ? text : "read error";
    if (err != Z_ERRNO && message.starts_with("<fd:") && message.find(": ") != std::string::npos)
      message.erase(0, message.find(": ") + 2);
    gzclose(f);
    error = path + ": " + message;
    return std::nullopt;
  }
  gzclose(f);
  auto font = ParsePsf(bytes, error);
  if (!font) error = path + ": " + error;
  return font;
}

#endif

}  // namespace qbx::vga
