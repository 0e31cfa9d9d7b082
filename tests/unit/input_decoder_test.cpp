// Terminal input decoding: bytes in, PC key strokes and terminal replies out.
#include "hosts/ansi/input_decoder.h"
#include "platform/cp437.h"
#include "vt_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qbx::term {
namespace {

namespace da1 = qbx::test_support::da1;

// One event as a short word, so a case reads as a line:
//   P00:48/48e  press, BIOS word 00h:48h, make code 48h, E0h prefix
//   R...        release; T... repeat; a trailing ! marks Ctrl-Break
std::string Describe(const InputEvent& e) {
  char buf[64];
  switch (e.type) {
    case InputEvent::Type::Key: {
      // Any action that is neither Press nor Repeat prints as R, so a release and any other action
      // value share the letter.
      const char a = e.key.action == KeyStroke::Action::Press ? 'P' : e.key.action == KeyStroke::Action::Repeat ? 'T' : 'R';
      // Each byte field is printed as at least two upper-case hex digits, so Up from "\x1b[A"
      // reads P00:48/48e: ascii 00h, BIOS scan 48h, make code 48h, E0h-prefixed; a trailing !
      // marks ctrl_break.
      std::snprintf(buf, sizeof buf, "%c%02X:%02X/%02X%s%s", a, e.key.ascii, e.key.bios_scan, e.key.scan,
                    e.key.e0 ? "e" : "", e.key.ctrl_break ? "!" : "");
      return buf;
    }
    case InputEvent::Type::FocusIn: return "focus-in";
    case InputEvent::Type::FocusOut: return "focus-out";
    // The kitty flags number is shown as it came, e.g. "\x1b[?11u" gives kitty=11 and "\x1b[?u"
    // gives kitty=0.
    case InputEvent::Type::KittyFlags: return "kitty=" + std::to_string(e.value);
    // Only one number is carried, so "\x1b[?62;22c" reads as da=62 whatever fields follow the
    // first.
    case InputEvent::Type::DeviceAttributes: return "da=" + std::to_string(e.value);
    case InputEvent::Type::CursorPosition:
      // value is the row and value2 the column: "\x1b[25;80R" gives cpr=25,80.
      return "cpr=" + std::to_string(e.value) + "," + std::to_string(e.value2);
    case InputEvent::Type::PaletteColor:
      // The palette index goes in value and the three components are printed as four lower-case
      // hex digits each, so the table's "rgb:f/80/abc" must arrive as ffff/8080/abca.
      std::snprintf(buf, sizeof buf, "color%d=%04x/%04x/%04x", e.value, e.rgb[0], e.rgb[1], e.rgb[2]);
      return buf;
  }
  // Reached only for a type outside the listed cases, since each case returns.
  return "?";
}

// Events are joined by single spaces; an empty vector gives the empty string that the dropping
// cases expect.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events) s += (s.empty() ? "" : " ") + Describe(e);
  return s;
}

// Feeds the chunks one after another, `step_us` apart, then lets every
// pending decision settle.
std::string Decode(const std::vector<std::string>& chunks, uint64_t step_us = 0, bool ansi_bbs_keys = false) {
  // A fresh decoder per call, so no mode or held bytes carry over from one case to the next.
  InputDecoder d;
  if (ansi_bbs_keys) d.AcceptAnsiBbs();
  std::vector<InputEvent> out;
  // The clock starts at 1'000'000 and moves by step_us after each chunk; with the default step of
  // 0 all chunks share one time, so no timeout can fall between them.
  uint64_t now = 1'000'000;
  for (const std::string& c : chunks) {
    // Feed appends finished events to out and keeps any incomplete tail for later chunks.
    d.Feed(c, now, out);
    now += step_us;
  }
  // Deadline is empty when nothing is held; flushing exactly at it settles what is left, e.g. a
  // trailing lone Esc becomes the Esc key, an unfinished sequence is dropped.
  if (auto deadline = d.Deadline()) d.Flush(*deadline, out);
  // Every case also checks that after the final flush no byte is still held back.
  EXPECT_EQ(d.PendingBytes(), 0u);
  return Describe(out);
}
// The one-chunk form RunTable uses for every table case.
std::string Decode(const std::string& bytes) { return Decode(std::vector<std::string>{bytes}); }

// One table row: name appears only in failure messages, bytes is the raw input, expect the
// space-joined Describe form.
struct Case {
  const char* name;
  std::string bytes;
  std::string expect;
};

// Non-kitty sequences. Grey keys carry the e suffix, function keys do not; a modifier changes only
// the BIOS word, e.g. "\x1b[1;5D" keeps make code 4Bh but gives BIOS 73h. F11 and F12 have make
// codes 57h and 58h yet BIOS words 85h and 86h.
const std::vector<Case> kLegacyKeys = {
    {"up, csi", "\x1b[A", "P00:48/48e"},
    {"down right left, ss3", "\x1bOB\x1bOC\x1bOD", "P00:50/50e P00:4D/4De P00:4B/4Be"},
    {"home end, csi letters", "\x1b[H\x1b[F", "P00:47/47e P00:4F/4Fe"},
    {"home end, ss3", "\x1bOH\x1bOF", "P00:47/47e P00:4F/4Fe"},
    {"home end, vt220 and rxvt numbers", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "P00:47/47e P00:4F/4Fe P00:47/47e P00:4F/4Fe"},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "P00:52/52e P00:53/53e P00:49/49e P00:51/51e"},
    {"f1-f4, ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "P00:3B/3B P00:3C/3C P00:3D/3D P00:3E/3E"},
    {"f1-f5, csi numbers", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "P00:3B/3B P00:3C/3C P00:3D/3D P00:3E/3E P00:3F/3F"},
    {"f6-f12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "P00:40/40 P00:41/41 P00:42/42 P00:43/43 P00:44/44 P00:85/57 P00:86/58"},
    {"f1-f5, linux console", "\x1b[[A\x1b[[E", "P00:3B/3B P00:3F/3F"},
    {"f1 f2 f4, csi letters", "\x1b[P\x1b[Q\x1b[S", "P00:3B/3B P00:3C/3C P00:3E/3E"},
    {"f3 as old kitty's csi R", "\x1b[R", "P00:3D/3D"},
    {"ctrl left right", "\x1b[1;5D\x1b[1;5C", "P00:73/4Be P00:74/4De"},
    {"ctrl pgup, alt up, shift f1", "\x1b[5;5~\x1b[1;3A\x1b[1;2P", "P00:84/49e P00:98/48e P00:54/3B"},
    {"modified ss3 f1", "\x1bO5P", "P00:5E/3B"},
    {"shift f12, ctrl f10", "\x1b[24;2~\x1b[21;5~", "P00:88/58 P00:67/44"},
    {"rxvt shift up, ctrl pgdn", "\x1b[a\x1b[6^", "P00:48/48e P00:76/51e"},
    {"tab, shift tab", "\t\x1b[Z", "P09:0F/0F P00:0F/0F"},
    {"enter is cr; a lone lf is ctrl-j, as on a pc", "\r\n", "P0D:1C/1C P0A:24/24"},
    {"backspace as 7f and 08", "\x7f\x08", "P08:0E/0E P08:0E/0E"},
    {"ctrl letters", "\x01\x1a", "P01:1E/1E P1A:2C/2C"},
    {"ctrl-c breaks", "\x03", "P03:2E/2E!"},
    {"ctrl-backslash, ctrl-right-bracket", "\x1c\x1d", "P1C:2B/2B P1D:1B/1B"},
    {"alt letter, digit, dash", "\x1b" "a\x1b" "1\x1b-", "P00:1E/1E P00:78/02 P00:82/0C"},
    {"alt enter, alt backspace", "\x1b\r\x1b\x7f", "P00:1C/1C P00:0E/0E"},
    {"alt up with an escape prefix", "\x1b\x1b[A", "P00:98/48e"},
    {"esc esc is two esc keys", "\x1b\x1b", "P1B:01/01 P1B:01/01"},
    {"esc esc then a letter", "\x1b\x1bx", "P1B:01/01 P00:2D/2D"},
    {"alt with a non-ascii letter is dropped", "\x1b\xc3\xa9z", "P7A:2C/2C"},
    {"keypad, application mode", "\x1bOM\x1bOp\x1bOk", "P0D:1C/1Ce P30:52/52 P2B:4E/4E"},
    {"modifyOtherKeys ctrl-a", "\x1b[27;5;97~", "P01:1E/1E"},
};

// CSI u keys, with the event type after a colon in the modifier field: 1 press, 2 repeat, 3
// release, and 4 or 9 drop the key. As the rows show, modifier 2 is shift, 3 alt, 5 ctrl, 65 adds
// caps lock, 129 num lock alone changes nothing.
const std::vector<Case> kKittyKeys = {
    {"esc", "\x1b[27u", "P1B:01/01"},
    {"esc release", "\x1b[27;1:3u", "R1B:01/01"},
    {"enter tab backspace", "\x1b[13u\x1b[9u\x1b[127u", "P0D:1C/1C P09:0F/0F P08:0E/0E"},
    {"shift tab", "\x1b[9;2u", "P00:0F/0F"},
    {"a letter, its repeat and release", "\x1b[97u\x1b[97;1:2u\x1b[97;1:3u", "P61:1E/1E T61:1E/1E R61:1E/1E"},
    {"explicit press", "\x1b[97;1:1u", "P61:1E/1E"},
    {"shift from the us layout", "\x1b[97;2u\x1b[49;2u", "P41:1E/1E P21:02/02"},
    {"shift from the alternate key", "\x1b[97:65;2u", "P41:1E/1E"},
    {"text from the text field", "\x1b[97;2;65u", "P41:1E/1E"},
    {"caps lock makes capitals, num lock is ignored", "\x1b[97;65u\x1b[97;129u", "P41:1E/1E P61:1E/1E"},
    {"ctrl-c breaks on press, not on release", "\x1b[99;5u\x1b[99;5:3u", "P03:2E/2E! R03:2E/2E"},
    {"ctrl with caps and num lock", "\x1b[97;197u", "P01:1E/1E"},
    {"alt letter", "\x1b[120;3u", "P00:2D/2D"},
    {"a non-us key with its base key", "\x1b[233::50u", "P82:03/03"},
    {"a non-us letter shifted", "\x1b[233;2u", "P90:00/00"},
    {"up release", "\x1b[1;1:3A", "R00:48/48e"},
    {"up repeat with ctrl", "\x1b[1;5:2A", "T00:8D/48e"},
    {"pgdn release", "\x1b[6;1:3~", "R00:51/51e"},
    {"home end release", "\x1b[1;1:3H\x1b[1;1:3F", "R00:47/47e R00:4F/4Fe"},
    {"f3 release", "\x1b[1;1:3R", "R00:3D/3D"},
    {"keypad digits and operators", "\x1b[57400u\x1b[57411u\x1b[57413u\x1b[57414u",
     "P31:4F/4F P2A:37/37 P2B:4E/4E P0D:1C/1Ce"},
    {"keypad cursor keys are not grey", "\x1b[57419u\x1b[57423;1:3u", "P00:48/48 R00:47/47"},
    {"keypad divide is grey", "\x1b[57410u", "P2F:35/35e"},
    {"modifier keys and f13 are dropped", "\x1b[57441;2u\x1b[57376u\x1b[57358u", ""},
    {"ctrl-break", "\x1b[57362;5u", "P00:00/46e!"},
    {"a bad event type is dropped", "\x1b[97;1:4u\x1b[1;1:9A", ""},
};

// UTF-8 text lands in the ascii field as its code page 437 byte; non-ASCII characters get scan
// 00h. Characters with no byte, and invalid UTF-8 of any kind, vanish without taking the ASCII
// byte after them.
const std::vector<Case> kText = {
    {"ascii", "Hi 1!", "P48:23/23 P69:17/17 P20:39/39 P31:02/02 P21:02/02"},
    {"e acute becomes 82h", "\xc3\xa9", "P82:00/00"},
    {"box drawing and greek", "\xe2\x95\x94\xce\xb1", "PC9:00/00 PE0:00/00"},
    {"no-break space becomes FFh", "\xc2\xa0", "PFF:00/00"},
    {"characters without a byte are dropped", "\xe2\x82\xac" "x\xf0\x9f\x98\x80y", "P78:2D/2D P79:15/15"},
    {"glyphs of control codes are dropped", "\xe2\x86\x90\xe2\x98\xba" "a", "P61:1E/1E"},
    {"the house is typed as 7Fh, as text and as a kitty key", "\xe2\x8c\x82\x1b[8962u", "P7F:00/00 P7F:00/00"},
    {"a stray continuation byte", "\x80" "a", "P61:1E/1E"},
    {"a truncated character", "\xc3" "a\xe2\x95" "b", "P61:1E/1E P62:30/30"},
    {"overlong and surrogate forms", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80" "c", "P63:2E/2E"},
    {"impossible bytes", "\xff\xfe\xf5" "d", "P64:20/20"},
};

// Repeats s n times; n of zero or less gives an empty string. Used to build inputs longer than the
// decoder keeps.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Terminal answers that become non-key events. Replies the decoder has no event for, such as OSC
// 11, DCS, APC or the ">" form of device attributes, produce nothing at all.
const std::vector<Case> kReplies = {
    {"focus", "\x1b[I\x1b[O", "focus-in focus-out"},
    {"kitty flags", "\x1b[?11u\x1b[?u", "kitty=11 kitty=0"},
    {"device attributes", "\x1b[?62;22c", "da=62"},
    // Each terminal's answer to DA1 as it gives it, however many fields.
    {"device attributes, Debian's xterm", std::string(da1::kXterm), "da=64"},
    {"device attributes, VTE", std::string(da1::kVte), "da=65"},
    {"device attributes, kitty", std::string(da1::kKitty), "da=62"},
    {"device attributes, foot with and without sixels", std::string(da1::kFoot) + "\x1b[?62;22;28c", "da=62 da=62"},
    {"device attributes, Konsole", std::string(da1::kKonsole), "da=62"},
    {"device attributes, Alacritty", std::string(da1::kAlacritty), "da=6"},
    {"device attributes, tmux and screen", std::string(da1::kTmux) + std::string(da1::kScreen), "da=1 da=1"},
    {"device attributes, Windows Terminal", "\x1b[?61;6;7;22;23;24;28;32;42c", "da=61"},
    {"device attributes, a hundred fields and sub-fields", "\x1b[?64" + Times(";1:2", 50) + "c" + "a", "da=64 P61:1E/1E"},
    {"cursor position", "\x1b[25;80R", "cpr=25,80"},
    {"row;column R is a report, even where old kitty meant Shift+F3", "\x1b[1;2R", "cpr=1,2"},
    {"palette, four digits, ST", "\x1b]4;1;rgb:ffff/0000/8080\x1b\\", "color1=ffff/0000/8080"},
    {"palette, fewer digits, BEL", "\x1b]4;255;rgb:f/80/abc\x07", "color255=ffff/8080/abca"},
    {"palette, two colours in one", "\x1b]4;1;rgb:00/00/00;2;rgb:ff/ff/ff\x07", "color1=0000/0000/0000 color2=ffff/ffff/ffff"},
    {"palette, malformed", "\x1b]4;1;rgb:fffff/0/0\x07\x1b]4;300;rgb:0/0/0\x07\x1b]4;1;#fff\x07", ""},
    {"other osc, dcs, apc", "\x1b]11;rgb:0/0/0\x07\x1bP>|kitty\x1b\\\x1b_Gi=1\x1b\\", ""},
    {"secondary device attributes", "\x1b[>1;4000;29c", ""},
};

// Unknown or broken sequences are swallowed whole and the next byte decodes normally. A control
// code or a fresh Esc that cuts one short ends it and is decoded itself; sequences past the length
// limit are still swallowed up to their end.
const std::vector<Case> kGarbage = {
    {"unknown csi", "\x1b[?1049h\x1b[1;2;3;4;5;6;7;8;9z" "a", "P61:1E/1E"},
    {"csi with intermediates", "\x1b[2 q\x1b[0\"p" "b", "P62:30/30"},
    {"csi broken by a control code", "\x1b[1;\r", "P0D:1C/1C"},
    {"csi broken by a new sequence", "\x1b[12\x1b[A", "P00:48/48e"},
    {"ss3 broken by a byte", "\x1bO\x01", "P01:1E/1E"},
    {"osc broken by a new sequence", "\x1b]4;1;rgb\x1b[B", "P00:50/50e"},
    {"too many parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1u" "c", "P63:2E/2E"},
    {"a huge number", "\x1b[99999999999999999999~" "d", "P64:20/20"},
    {"unknown numbered key", "\x1b[99~\x1b[201~" "e", "P65:12/12"},
    {"unknown ss3", "\x1bOz" "f", "P66:21/21"},
    {"an unfinished sequence at the end is dropped", "\x1b[1;", ""},
    {"alt+[ alone reads as an unfinished sequence", "\x1b[", ""},
    // Longer than a sequence is ever kept: none of it is typed.
    {"csi with parameters past the limit", "\x1b[" + Times("12;", 100) + "m" + "a", "P61:1E/1E"},
    {"alt and a csi past the limit", "\x1b\x1b[" + Times("1;", 200) + "A" + "b", "P62:30/30"},
    {"csi past the limit broken by a control code", "\x1b[" + Times("1", 300) + "\r", "P0D:1C/1C"},
    {"osc past the limit, st", "\x1b]52;c;" + Times("UXVp", 200) + "\x1b\\" + "c", "P63:2E/2E"},
    {"dcs past the limit, bel", "\x1bP1+r" + Times("7465", 100) + "\x07" + "d", "P64:20/20"},
    {"apc past the limit broken by a new sequence", "\x1b_G" + Times("i", 300) + "\x1b[B", "P00:50/50e"},
    {"osc past the limit ending the input", "\x1b]2;" + Times("t", 300) + "\x1b", ""},
};

// Between "\x1b[200~" and "\x1b[201~" bytes are typed as text: CR, LF and CR LF each give one
// Enter, so the first row's nine keys come from "a\tb\r\nc\nd\re". Esc and Ctrl-C inside are
// dropped, which leaves "[A" typed as two letters.
const std::vector<Case> kPaste = {
    {"text, lines and tabs", "\x1b[200~a\tb\r\nc\nd\re\x1b[201~f",
     "P61:1E/1E P09:0F/0F P62:30/30 P0D:1C/1C P63:2E/2E P0D:1C/1C P64:20/20 P0D:1C/1C P65:12/12 P66:21/21"},
    {"esc and ctrl-c inside are dropped", "\x1b[200~\x1bx\x03[A\x1b[201~", "P78:2D/2D P5B:1A/1A P41:1E/1E"},
    // A key that is not text means the end marker went missing: the paste
    // is over, the key counts, and what follows is typed as keys again.
    {"kitty esc ends a paste", "\x1b[200~a\x1b[27u\x03", "P61:1E/1E P1B:01/01 P03:2E/2E!"},
    {"a cursor key ends a paste", "\x1b[200~a\x1b[Ab", "P61:1E/1E P00:48/48e P62:30/30"},
    {"a function key ends a paste", "\x1b[200~a\x1bOP", "P61:1E/1E P00:3B/3B"},
    {"a release ends a paste", "\x1b[200~a\x1b[97;1:3u\x03", "P61:1E/1E R61:1E/1E P03:2E/2E!"},
    {"kitty ctrl-c ends a paste, not the program", "\x1b[200~a\x1b[99;5u\x03", "P61:1E/1E P03:2E/2E!"},
    {"a kitty text key stays in the paste", "\x1b[200~a\x1b[98u\x03\x1b[201~", "P61:1E/1E P62:30/30"},
    {"unknown sequences stay in the paste", "\x1b[200~a\x1b[5z\x03\x1b[201~", "P61:1E/1E"},
    {"utf-8 inside", "\x1b[200~\xc3\xa9\xe2\x82\xac\x1b[201~", "P82:00/00"},
};

void RunTable(const std::vector<Case>& cases) {
  // Each case is fed as a single chunk; its name is streamed into the failure message.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.expect) << c.name;
}

TEST(InputDecoderTest, LegacyKeys) { RunTable(kLegacyKeys); }
TEST(InputDecoderTest, KittyKeys) { RunTable(kKittyKeys); }
TEST(InputDecoderTest, TextIsMappedToCodePage437) { RunTable(kText); }
TEST(InputDecoderTest, Replies) { RunTable(kReplies); }
TEST(InputDecoderTest, GarbageIsSwallowedWithoutTheKeysAfterIt) { RunTable(kGarbage); }
TEST(InputDecoderTest, BracketedPasteIsTyped) { RunTable(kPaste); }

// A read may end anywhere: every split of every case decodes the same, both
// in one go and with the pieces a little apart in time.
TEST(InputDecoderTest, SplitAtEveryByteDecodesTheSame) {
  for (const auto* table : {&kLegacyKeys, &kKittyKeys, &kText, &kReplies, &kGarbage, &kPaste}) {
    for (const Case& c : *table) {
      // at runs from 1 to size-1 so both pieces are non-empty; the 5,000 µs gap between them must
      // not change the result.
      for (size_t at = 1; at < c.bytes.size(); ++at) {
        EXPECT_EQ(Decode({c.bytes.substr(0, at), c.bytes.substr(at)}, 5'000), c.expect) << c.name << " split at " << at;
      }
      std::vector<std::string> bytes;
      // One chunk per byte, 1,000 µs apart. Since each Feed restarts the wait (see the runaway
      // test below), even inputs of hundreds of bytes stay one sequence this way.
      for (char b : c.bytes) bytes.emplace_back(1, b);
      EXPECT_EQ(Decode(bytes, 1'000), c.expect) << c.name << " byte by byte";
    }
  }
}

// ANSI-BBS clients' own codes for End, Ins, PgUp and PgDn (and Home, which
// is xterm's too) are keys where asked for -- the door -- and nothing for a
// terminal, which never sends them as keys. The VT forms work for both.
// So is their text, in code page 437.
TEST(InputDecoderTest, AnsiBbsKeysOnlyWhereAskedFor) {
  // Each case has two expectations: bbs for a decoder with AcceptAnsiBbs, terminal for one
  // without.
  struct BbsCase {
    const char* name;
    std::string bytes;
    std::string bbs, terminal;
  };
  // Home, End, Ins, PgUp and PgDn in that order, the result both modes give for the VT forms.
  const std::string vt = "P00:47/47e P00:4F/4Fe P00:52/52e P00:49/49e P00:51/51e";
  // In the last row a terminal reads UTF-8: 82h is a stray continuation byte and E1h a lead cut
  // off by C3h, so both drop, and C3h A9h is é, 82h in code page 437.
  const BbsCase cases[] = {
      {"home end ins pgup pgdn", "\x1b[H\x1b[K\x1b[@\x1b[V\x1b[U", vt, "P00:47/47e"},
      {"the vt forms", "\x1b[1~\x1b[4~\x1b[2~\x1b[5~\x1b[6~", vt, vt},
      {"with parameters they are no keys", "\x1b[2K\x1b[1;5V\x1b[3U", "", ""},
      {"rxvt's ctrl+shift+ins stays", "\x1b[2@", "P00:92/52e", "P00:92/52e"},
      {"alt+end", "\x1b\x1b[K", "P00:9F/4Fe", ""},
      // A caller's client types code page 437, a byte a character; a
      // terminal, UTF-8.
      {"code page 437 text", "a\x82\xE1\xC3\xA9", "P61:1E/1E P82:00/00 PE1:00/00 PC3:00/00 PA9:00/00", "P61:1E/1E P82:00/00"},
  };
  for (const BbsCase& c : cases) {
    // at starts at 0, so the first run feeds an empty chunk before the whole input.
    for (size_t at = 0; at < c.bytes.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(at));
      const std::vector<std::string> chunks = {c.bytes.substr(0, at), c.bytes.substr(at)};
      // Both decoders get the same chunks and timing; only AcceptAnsiBbs differs.
      EXPECT_EQ(Decode(chunks, 5'000, /*ansi_bbs_keys=*/true), c.bbs);
      EXPECT_EQ(Decode(chunks, 5'000), c.terminal);
    }
  }
}

TEST(InputDecoderTest, LoneEscIsTheEscKeyAfterTheTimeout) {
  InputDecoder d;
  std::vector<InputEvent> out;
  // A lone Esc could start a sequence, so nothing is emitted yet.
  d.Feed("\x1b", 1'000, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(d.Deadline());
  // The wait is counted from the time of the Feed that brought the Esc.
  EXPECT_EQ(*d.Deadline(), 1'000 + InputDecoder::kEscTimeoutUs);
  d.Flush(*d.Deadline(), out);
  EXPECT_EQ(Describe(out), "P1B:01/01");
  // Once settled, nothing is held and no deadline remains.
  EXPECT_FALSE(d.Deadline());
}

TEST(InputDecoderTest, EscFollowedInTimeStartsASequence) {
  // The second chunk comes one microsecond before the Esc deadline, so it joins the Esc.
  EXPECT_EQ(Decode({"\x1b", "[A"}, InputDecoder::kEscTimeoutUs - 1), "P00:48/48e");
  EXPECT_EQ(Decode({"\x1b", "x"}, InputDecoder::kEscTimeoutUs - 1), "P00:2D/2D");  // Alt+x
}

TEST(InputDecoderTest, BytesAfterTheTimeoutSettleTheEscFirst) {
  // The host may not have called Flush in time: a late byte still finds the
  // Esc settled, and is a key of its own.
  EXPECT_EQ(Decode({"\x1b", "x"}, InputDecoder::kEscTimeoutUs), "P1B:01/01 P78:2D/2D");
  // At exactly the deadline the Esc settles on its own even though Flush was never called, so "[A"
  // is typed as a bracket and a shifted A (41h).
  EXPECT_EQ(Decode({"\x1b", "[A"}, InputDecoder::kEscTimeoutUs), "P1B:01/01 P5B:1A/1A P41:1E/1E");
}

TEST(InputDecoderTest, ASequenceUnderWayWaitsLongerThenIsDropped) {
  InputDecoder d;
  std::vector<InputEvent> out;
  // The clock starts at 0 here, so the deadline equals the timeout itself.
  d.Feed("\x1b[1;5", 0, out);
  ASSERT_TRUE(d.Deadline());
  EXPECT_EQ(*d.Deadline(), InputDecoder::kSequenceTimeoutUs);
  // One microsecond before the deadline the final byte still completes Ctrl+Up, BIOS 8Dh.
  d.Feed("A", InputDecoder::kSequenceTimeoutUs - 1, out);
  EXPECT_EQ(Describe(out), "P00:8D/48e");
  out.clear();
  const uint64_t t = 1'000'000;
  d.Feed("\x1b[1;5", t, out);
  // Flushing at the deadline drops the unfinished "\x1b[1;5" entirely, so the late "A" is typed as
  // a letter.
  d.Flush(t + InputDecoder::kSequenceTimeoutUs, out);
  d.Feed("A", t + InputDecoder::kSequenceTimeoutUs + 1, out);
  EXPECT_EQ(Describe(out), "P41:1E/1E");
}

// The first read is a lead byte; the rest comes kSequenceTimeoutUs later and still joins, so a
// partial character waits longer than a sequence does.
TEST(InputDecoderTest, ACharacterSplitAcrossSlowReadsStillArrives) {
  // A slow link may cut a character between reads far apart.
  EXPECT_EQ(Decode({"\xc3", "\xa9x"}, InputDecoder::kSequenceTimeoutUs), "P82:00/00 P78:2D/2D");
  // Its beginning alone is dropped once the wait is over; what comes next is read afresh.
  EXPECT_EQ(Decode({"\xc3", "x"}, InputDecoder::kTextTimeoutUs), "P78:2D/2D");
}

TEST(InputDecoderTest, RunawaySequenceIsBoundedAndTheInputAfterItSurvives) {
  // The runaway cases cover CSI, OSC, DCS and an Alt-prefixed CSI.
  for (std::string intro : {"\x1b[", "\x1b]", "\x1bP", "\x1b\x1b["}) {
    InputDecoder d;
    std::vector<InputEvent> out;
    d.Feed(intro, 0, out);
    for (int i = 0; i < 1000; ++i) {
      d.Feed("1", 1, out);
      // However many digits arrive, the held input stays within kMaxSequenceBytes + 1.
      EXPECT_LE(d.PendingBytes(), InputDecoder::kMaxSequenceBytes + 1);
    }
    // A fresh Esc ends the overlong sequence and is decoded normally, giving Down.
    d.Feed("\x1b[B", 2, out);
    // None of the digits is typed, not even those past the limit.
    EXPECT_EQ(Describe(out), "P00:50/50e");
  }
}

TEST(InputDecoderTest, ASequencePastTheLimitWhoseEndNeverComesIsDroppedInTime) {
  // Like any unfinished sequence: what comes soon after is part of it, what
  // comes after the timeout is read afresh.
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1b]2;" + Times("t", 300), 0, out);
  // The first Feed already went past the limit; these bytes arrive within the wait, so they are
  // swallowed too.
  d.Feed("xy", InputDecoder::kSequenceTimeoutUs - 1, out);
  EXPECT_EQ(Describe(out), "");
  ASSERT_TRUE(d.Deadline());
  // The deadline is the second Feed's time, kSequenceTimeoutUs - 1, plus another
  // kSequenceTimeoutUs: each Feed restarts the wait even past the limit.
  EXPECT_EQ(*d.Deadline(), 2 * InputDecoder::kSequenceTimeoutUs - 1);
  d.Flush(*d.Deadline(), out);
  EXPECT_EQ(d.PendingBytes(), 0u);
  // After the flush the decoder reads afresh, so "ab" is typed.
  d.Feed("ab", 3 * InputDecoder::kSequenceTimeoutUs, out);
  EXPECT_EQ(Describe(out), "P61:1E/1E P62:30/30");
}

TEST(InputDecoderTest, PasteWithoutItsEndLeavesOnEsc) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1b[200~a", 0, out);
  // A lone Esc a second into the paste becomes the Esc key once flushed and ends the paste, so the
  // later "\x1b[A" is Up rather than pasted text.
  d.Feed("\x1b", 1'000'000, out);
  d.Flush(*d.Deadline(), out);
  d.Feed("\x1b[A", 2'000'000, out);
  EXPECT_EQ(Describe(out), "P61:1E/1E P1B:01/01 P00:48/48e");
}

TEST(InputDecoderTest, PasteWithoutItsEndEndsAfterASecondsPause) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1b[200~a", 0, out);
  d.Feed("b", 500'000, out);
  ASSERT_TRUE(d.Deadline());
  // The paste's wait is counted from its latest byte, here "b" at 500,000.
  EXPECT_EQ(*d.Deadline(), 500'000 + InputDecoder::kPasteTimeoutUs);
  d.Flush(*d.Deadline(), out);
  // After the pause no deadline remains, so an ended paste keeps no timer running.
  EXPECT_FALSE(d.Deadline());
  d.Feed("\x03", 2'000'000, out);  // Ctrl-C, no longer pasted text
  EXPECT_EQ(Describe(out), "P61:1E/1E P62:30/30 P03:2E/2E!");
  // Bytes after the pause, when Flush came late, find the paste over too.
  out.clear();
  d.Feed("\x1b[200~a", 3'000'000, out);
  // Without a Flush, a byte coming exactly kPasteTimeoutUs after the last pasted byte finds the
  // paste over and breaks.
  d.Feed("\x03", 3'000'000 + InputDecoder::kPasteTimeoutUs, out);
  EXPECT_EQ(Describe(out), "P61:1E/1E P03:2E/2E!");
}

TEST(Cp437Test, EveryByteRoundTrips) {
  // Byte 00h is skipped because it maps to a blank space and so cannot round-trip; every other
  // byte must map to a nonzero code point and back.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    ASSERT_NE(u, 0u);
    EXPECT_EQ(UnicodeToCp437(u), std::optional<uint8_t>(b)) << "byte " << b;
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');  // shown blank
  // FFh is the no-break space, which is why the text table types U+00A0 as FFh.
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437Test, KnownGlyphsAndGaps) {
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x82), U'\u00E9');
  EXPECT_EQ(Cp437ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(UnicodeToCp437(U'A'), std::optional<uint8_t>('A'));
  // Counting every code point below 30000h that has a byte: together with the round trip, exactly
  // 255 means each byte from 01h to FFh has one code point and no second one shares it.
  int mapped = 0;
  for (char32_t u = 0; u < 0x30000; ++u)
    if (UnicodeToCp437(u)) ++mapped;
  EXPECT_EQ(mapped, 255);  // every byte but 00h, and nothing else
  // Code points outside the table give no byte, so the decoder drops them as text.
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC'));
  EXPECT_FALSE(UnicodeToCp437(U'\U0001F600'));
}

}  // namespace
}  // namespace qbx::term
