#include "plain/plain_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"

namespace qbx::plain {

namespace {

// A text box is a run of fields whose labels are one name and " #1",
// " #2", ...: artist page 3's "info #1" to "info #4".
struct BoxRow {
  std::string name;
  int row = 0;  // 0: not a row of a text box
};

BoxRow BoxRowOf(std::string_view label) {
  const size_t hash = label.rfind(" #");
  if (hash == std::string_view::npos || hash + 2 >= label.size()) return {std::string(label), 0};
  int row = 0;
  for (char c : label.substr(hash + 2)) {
    if (c < '0' || c > '9') return {std::string(label), 0};
    row = row * 10 + (c - '0');
  }
  return {std::string(label.substr(0, hash)), row};
}

std::string Characters(int n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// The name of a control character, for a refusal.
std::string ControlName(char32_t c) {
  switch (c) {
    case 0x09: return "Tab";
    case 0x1B: return "Esc, which the arrow and function keys send";
    case 0x7F: return "Delete";
    default: break;
  }
  char name[16];
  if (c < 0x20)
    std::snprintf(name, sizeof name, "Ctrl-%c", static_cast<char>('@' + c));
  else
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool IsArt(char c) { return static_cast<unsigned char>(c) >= 176; }  // blocks, shades, lines, squares

bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A mark is a lone block or line-drawing character between blanks (or at
// the row's start), as a timeline in a text's margin or the square beside
// a note there: the text reads on past it.
bool IsMark(const std::string& line, size_t i) {
  return IsArt(line[i]) && (i == 0 || line[i - 1] == ' ') && i + 1 < line.size() && line[i + 1] == ' ';
}

// A row of a picture as words: from its first letter or digit (with
// nothing but blanks and at most one mark before it) up to where the art
// goes on, a block or line-drawing character that is not a mark or a gap
// as wide as a column of the margin before a last remark at the row's far
// end; a mark within the words is left out with its blank. Without
// trailing blanks; "" for a blank row (or one with only a mark); nothing
// for a row of the art (it starts otherwise). The words are returned at their column, after the
// blanks before them; `first` gets that column (0-based): where the text
// reads on after the mark, for a row whose words begin with a note.
std::optional<std::string> RowWords(const ScreenImage& image, int row, size_t& first) {
  constexpr size_t kWideGap = 8;
  std::string line;
  for (int column = 1; column <= kScreenColumns; ++column) line.push_back(static_cast<char>(image.At(column, row).ch));
  size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos) return std::string();
  if (IsMark(line, at)) {
    at = line.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) return std::string();  // the margin's mark alone: a blank row
  }
  if (!IsWordStart(line[at])) return std::nullopt;
  first = at;
  std::string words;
  size_t blanks = 0;
  for (size_t i = at; i < line.size(); ++i) {
    if (IsArt(line[i])) {
      if (!IsMark(line, i)) break;
      first = i + 2;  // a note before the mark: the text goes on from there
      ++i;            // the mark's blank
      continue;
    }
    blanks = line[i] == ' ' ? blanks + 1 : 0;
    if (blanks == kWideGap) break;
    words += line[i];
  }
  words.erase(words.find_last_not_of(' ') + 1);
  return std::string(first, ' ') + words;
}

}  // namespace

std::string PageAnnouncement(FormKind form, int16_t page) {
  return std::string(form == FormKind::Artist ? "applying for artist" : "applying for board") + ", page " +
         std::to_string(page) + " of " + std::to_string(FormPages(form));
}

std::string FieldName(FormKind form, FormPlace place) {
  std::string_view label = FormFieldAt(form, place).label;
  if (label.ends_with(" :")) label.remove_suffix(2);
  return BoxRowOf(label).name;
}

std::string Question(FormKind form, FormPlace place) {
  const FormField& field = FormFieldAt(form, place);
  const BoxRow box = BoxRowOf(field.label);
  std::string q = FieldName(form, place);
  if (box.row > 0) {
    int rows = 0;
    for (int16_t i = 1; i <= FormFieldCount(form, place.page); ++i)
      if (BoxRowOf(FormFieldAt(form, {place.page, i}).label).name == box.name) ++rows;
    q += ", row " + std::to_string(box.row) + " of " + std::to_string(rows);
  }
  q += " (";
  if (form == FormKind::Artist && place == kSysopQuestion) q += "y for yes, ";
  q += "at most " + Characters(field.width);
  if (!field.value.empty()) q += ", now \"" + Cp437ToUtf8(field.value) + "\"";
  q += "): ";
  return q;
}

CheckedAnswer CheckAnswer(std::string_view line, int width, std::string_view name) {
  CheckedAnswer answer;
  if (!ValidUtf8(line)) {
    answer.refusal = "The answer is not valid UTF-8 text; nothing was stored.";
    return answer;
  }
  std::string text;
  for (size_t i = 0; i < line.size();) {
    const size_t start = i;
    const char32_t c = NextUtf8(line, i);
    if (IsControl(c)) {
      answer.refusal = "The answer holds a control character (" + ControlName(c) + "); answers are plain text.";
      return answer;
    }
    const std::optional<uint8_t> byte = UnicodeToCp437(c);
    if (!byte || *byte < kFirstFieldCharacter || *byte > kLastFieldCharacter) {
      answer.refusal = "The answer holds \"" + std::string(line.substr(start, i - start)) +
                       "\", which the forms do not take; they take letters, digits, punctuation and "
                       "the accented letters of code page 437.";
      return answer;
    }
    text.push_back(static_cast<char>(*byte));
  }
  if (static_cast<int>(text.size()) > width) {
    answer.refusal = "The answer has " + Characters(static_cast<int>(text.size())) + "; " + std::string(name) +
                     " takes at most " + std::to_string(width) + ".";
    return answer;
  }
  answer.ok = true;
  answer.text = std::move(text);
  return answer;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, c = b & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(more) >= s.size()) return false;  // cut short
    for (int k = 1; k <= more; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

std::string Visible(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const size_t start = i;
    const char32_t c = NextUtf8(line, i);
    if (c < 0x20) {
      out += '^';
      out += static_cast<char>('@' + c);
    } else if (c == 0x7F) {
      out += "^?";
    } else if (c >= 0x80 && c < 0xA0) {
      char name[16];
      std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
      out += name;
    } else if (c == 0xFFFD && line.substr(start, i - start) != "\xEF\xBF\xBD") {
      out += "?";  // a byte that is not UTF-8
    } else {
      out += line.substr(start, i - start);
    }
  }
  return out;
}

std::vector<std::string> ReadableText(const ScreenImage& image) {
  std::vector<std::string> lines;
  size_t margin = kScreenColumns;
  bool gap = false;
  for (int row = 1; row <= image.rows; ++row) {
    size_t first = 0;
    std::optional<std::string> words = RowWords(image, row, first);
    if (!words) continue;  // a row of the art
    if (words->empty()) {
      gap = !lines.empty();
      continue;
    }
    margin = std::min(margin, first);
    if (gap) lines.emplace_back();
    gap = false;
    lines.push_back(std::move(*words));
  }
  for (std::string& line : lines)
    if (!line.empty()) line.erase(0, margin);
  return lines;
}

std::vector<std::string> PageWords(FormKind form, int16_t page) {
  const ScreenImage& image = form == FormKind::Artist ? ArtistPageImage(page) : BoardPageImage(page);
  std::vector<std::string> paragraphs;
  bool open = false;
  for (int row = 1; row <= image.rows; ++row) {
    bool field_row = false;
    for (int16_t i = 1; i <= FormFieldCount(form, page); ++i) field_row |= FormFieldAt(form, {page, i}).row == row;
    size_t first = 0;
    const std::optional<std::string> words = field_row ? std::nullopt : RowWords(image, row, first);
    // A caption ends in ":" (the first line of a two-line one has no field).
    if (!words || words->empty() || words->ends_with(':')) {
      open = false;
      continue;
    }
    if (open)
      paragraphs.back() += " " + words->substr(first);
    else
      paragraphs.push_back(words->substr(first));
    open = true;
  }
  return paragraphs;
}

std::string_view WithoutBullet(std::string_view exit_text) {
  if (exit_text.starts_with("\xFE ")) exit_text.remove_prefix(2);
  return exit_text;
}

}  // namespace qbx::plain
