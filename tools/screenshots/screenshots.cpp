// Screenshots for the README: the program runs on the scripted host from a
// key script, and when the script has run dry (the program waits for the
// next key) the emulated screen is saved as an 80 x 25 .BIN picture with a
// SAUCE record, ready for `ansilove -c 80`.
//
//   qbx_screenshots OUTDIR     writes title.bin menu.bin form.bin info.bin
//
// Each shot checks that the screen is the one it means to show, so a change
// in the program fails here instead of giving a wrong picture.
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "display/images.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "shell/program_flow.h"

namespace qbx {
namespace {

// The fade takes 88 frames; the first key comes after it, as a person's
// would.
constexpr int kAfterFade = 100;

struct Shot {
  const char* name;
  const char* title;  // SAUCE title
  std::function<void(ScriptedHost&)> script;
  // Empty when the screen is right, else what is wrong.
  std::function<std::string()> check;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Space-padded SAUCE text field.
void PutField(std::string& rec, std::string_view text, std::size_t width) {
  std::string f(text.substr(0, width));
  f.resize(width, ' ');
  rec += f;
}

void PutU32(std::string& rec, uint32_t v) {
  for (int i = 0; i < 4; ++i) rec.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return date;
}

// The screen as a scene .BIN: 25 rows of 80 (character, attribute) pairs,
// then 1Ah and a SAUCE 00 record for BinaryText 80 columns wide.
std::string ScreenBin(std::string_view title) {
  std::string bin;
  for (const auto& row : VideoText)
    for (const TextCell& cell : row) {
      bin.push_back(static_cast<char>(cell.ch));
      bin.push_back(static_cast<char>(cell.attr));
    }
  const auto size = static_cast<uint32_t>(bin.size());
  bin.push_back('\x1A');
  std::string rec = "SAUCE00";
  PutField(rec, title, 35);
  PutField(rec, "", 20);          // author
  PutField(rec, "quilbex", 20);   // group
  rec += Today();
  PutU32(rec, size);
  rec.push_back(5);                       // DataType: BinaryText
  rec.push_back(kScreenColumns / 2);      // FileType: the width in pairs of columns
  rec.append(8, '\0');                    // TInfo1-4
  rec.push_back(0);                       // no comment block
  // TFlags as in the program's own pictures: blinking on (no bright
  // backgrounds), 9-pixel letters, legacy aspect.
  rec.push_back(static_cast<char>(0b01 << 3 | 0b10 << 1));
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  rec += font;
  if (rec.size() != 128) throw std::logic_error("SAUCE record of the wrong size");
  return bin + rec;
}

std::array<DacEntry, 256> Dac() {
  std::array<DacEntry, 256> d;
  std::copy(DacTable(), DacTable() + 256, d.begin());
  return d;
}

// The top image row of the info window (screen rows 2 to 25), or 0 when
// the window shows no 24 consecutive rows of the info picture.
int InfoTop() {
  for (int top = 1; top + 23 <= NfoImage.rows; ++top) {
    bool same = true;
    for (int r = 0; r < 24 && same; ++r)
      for (int c = 1; c <= kScreenColumns && same; ++c) same = VideoText[r + 1][c - 1] == NfoImage.At(c, top + r);
    if (same) return top;
  }
  return 0;
}

// The palette of a machine just switched on: where the fade must end.
std::array<DacEntry, 256> g_power_on_dac;

std::string Expect(bool ok, const std::string& what) { return ok ? std::string() : what; }

// The answers typed into artist page 1, field by field.
constexpr std::string_view kAnswers[] = {"Zo\x89 Ann", "ZA", "Zo\x89 Annerstedt", "17", "Storgatan 5", "Malm\x94, Sweden"};

const Shot kShots[] = {
    {"title", "quilbex-apply: title",
     [](ScriptedHost&) {},  // the intro waits for its key after the fade
     [] {
       bool same = true;
       for (int r = 1; r <= TitleImage.rows; ++r)
         for (int c = 1; c <= kScreenColumns; ++c) same = same && VideoText[r - 1][c - 1] == TitleImage.At(c, r);
       return Expect(Dac() == g_power_on_dac, "the fade has not reached the standard palette") +
              Expect(same, "the title picture is not on the screen");
     }},
    {"menu", "quilbex-apply: menu",
     [](ScriptedHost& h) { h.AfterFrames(kAfterFade).Type(" "); },
     [] {
       return Expect(ScreenText(55, 19, 16) == "apply for artist" && AttrAt(55, 19) == 0x38,
                     "the menu with its bar on item 1 is not on the screen");
     }},
    {"form", "quilbex-apply: artist form",
     [](ScriptedHost& h) {
       h.AfterFrames(kAfterFade).Type(" ").After(200).Type("\r");
       for (std::string_view answer : kAnswers) {
         h.After(300);
         for (char ch : answer) h.After(60).Type(std::string_view(&ch, 1));
         h.After(100).Type("\r");
       }
     },
     [] {
       std::string wrong;
       for (int i = 0; i < 6; ++i)
         wrong += Expect(Trimmed(ScreenText(20, 13 + i, static_cast<int>(kAnswers[i].size()))) == kAnswers[i],
                         "answer " + std::to_string(i + 1) + " is not on row " + std::to_string(13 + i) + "; ");
       return wrong + Expect(Cursor().row == 19 && Cursor().column == 20, "the cursor is not on the phone number");
     }},
    {"info", "quilbex-apply: info screen",
     [](ScriptedHost& h) {
       h.AfterFrames(kAfterFade).Type(" ").After(200).Press(PcKey::Down).After(200).Press(PcKey::Down);
       h.After(200).Type("\r");
       // Down held for a few frames, then let go.
       h.AfterFrames(30).Press(PcKey::Down).AfterFrames(3).Release(PcKey::Down);
     },
     [] {
       const int top = InfoTop();
       return Expect(top > 1 && top < 20, "the info window is not scrolled a little (top row " +
                                              std::to_string(top) + ")") +
              Expect(ScreenRow(1) == std::string(80, ' '), "screen row 1 is not blank");
     }},
};

}  // namespace
}  // namespace qbx

int main(int argc, char** argv) {
  using namespace qbx;
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTDIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  int failures = 0;
  for (const Shot& shot : kShots) {
    ScriptedHost host;
    PowerOn(host);
    g_power_on_dac = Dac();
    shot.script(host);
    const auto end = RunUntilEnd([] { RunProgram(); });
    std::string wrong = end ? "the program ended (exit code " + std::to_string(end->exit_code) + ")" : shot.check();
    if (!wrong.empty()) {
      std::cerr << "qbx_screenshots: " << shot.name << ": " << wrong << "\n";
      ++failures;
      continue;
    }
    const std::filesystem::path file = out / (std::string(shot.name) + ".bin");
    std::ofstream f(file, std::ios::binary);
    const std::string bin = ScreenBin(shot.title);
    f.write(bin.data(), static_cast<std::streamsize>(bin.size()));
    if (!f.flush()) {
      std::cerr << "qbx_screenshots: cannot write " << file << "\n";
      ++failures;
      continue;
    }
    std::cout << file.string() << "\n";
  }
  return failures == 0 ? 0 : 1;
}
