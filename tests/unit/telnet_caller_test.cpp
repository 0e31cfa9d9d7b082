// quilbex-apply-call's translation: the door's telnet and code page 437 to
// a UTF-8 terminal, the terminal's UTF-8 keys to telnet and code page 437,
// at any split.
#include <gtest/gtest.h>

#include <string>

#include "call/telnet_caller.h"

namespace qbx::call {
namespace {

using namespace std::string_literals;

// IAC = \xff, SE \xf0, SB \xfa, WILL \xfb, WONT \xfc, DO \xfd, DONT \xfe.
struct DoorCase {
  std::string in, screen, replies;
};

const DoorCase kFromDoor[] = {
    {"\x1b[1;33;44mAB\x1b[2;5H\r\n\b", "\x1b[1;33;44mAB\x1b[2;5H\r\n\b", ""},  // escapes and controls pass
    {"\xdb\xdc\xdf\xdd\xde\xb0\xb1\xb2", "█▄▀▌▐░▒▓", ""},
    {"\xf9\xfa\xfe\x07", "∙·■\x07", ""},   // the bullets; 07h stays BEL
    {"\x82\x89\x94\xe1\x9b", "éëöß¢", ""},
    {"\x7f", "⌂", ""},
    {"\xff\xff", "\u00a0", ""},           // IAC IAC: FFh, the no-break space
    {"a\r\0b"s, "a\rb", ""},              // CR NUL: a CR
    {"\xff\xfb\x01\xff\xfb\x03", "", "\xff\xfd\x01\xff\xfd\x03"},  // WILL ECHO, SGA: taken
    {"\xff\xfb\x01\xff\xfb\x01", "", "\xff\xfd\x01"},              // once, no loop
    {"\xff\xfb\x01\xff\xfc\x01", "", "\xff\xfd\x01\xff\xfe\x01"},  // then WONT ECHO: agreed
    {"\xff\xfc\x03", "", ""},                                      // WONT SGA: off already
    {"\xff\xfb\x18", "", "\xff\xfe\x18"},                          // WILL TTYPE: refused
    {"\xff\xfd\x1f\xff\xfd\x01", "", "\xff\xfc\x1f\xff\xfc\x01"},  // DO NAWS, DO ECHO: we do nothing
    {"\xff\xfe\x01", "", ""},                                      // DONT: off, as asked
    {"a\xff\xfa\x18\x01\xff\xff\xff\xf0" "b"s, "ab", ""},          // a subnegotiation dropped
    {"a\xff\xf1" "b\xff\xf9" "c", "abc", ""},                      // NOP, GA dropped
};

TEST(TelnetCaller, ShowsTheDoorInUtf8AtAnySplit) {
  for (const DoorCase& c : kFromDoor) {
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      TelnetCaller caller;
      std::string screen, replies;
      caller.FromDoor(c.in.substr(0, cut), screen, replies);
      caller.FromDoor(c.in.substr(cut), screen, replies);
      EXPECT_EQ(screen, c.screen) << testing::PrintToString(c.in) << " cut " << cut;
      EXPECT_EQ(replies, c.replies) << testing::PrintToString(c.in) << " cut " << cut;
    }
  }
}

struct KeyCase {
  std::string in, out;
};

const KeyCase kFromKeyboard[] = {
    {"Zo\x1b[A\x1b[6~\t\x7f\x08\x03", "Zo\x1b[A\x1b[6~\t\x7f\x08\x03"},  // ASCII, keys, Backspace, Ctrl-C
    {"\x1b[25;80R", "\x1b[25;80R"},  // the terminal's cursor position report
    {"\r", "\r\0"s},                 // Enter: CR NUL
    {"\r\n", "\r\0\n"s},
    {"éëÖß£", "\x82\x89\x99\xe1\x9c"},
    {"\u00a0", "\xff\xff"},           // the no-break space is FFh: doubled
    {"a⌂b☺c", "abc"},                 // would read as Backspace and Ctrl-A
    {"a€b\u4e00c", "abc"},            // no code page 437 byte
    {"a\xff\x80\xc3" "b", "ab"},      // not UTF-8
};

TEST(TelnetCaller, SendsKeysInCodePage437AtAnySplit) {
  for (const KeyCase& c : kFromKeyboard) {
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      TelnetCaller caller;
      std::string out;
      caller.FromKeyboard(c.in.substr(0, cut), out);
      caller.FromKeyboard(c.in.substr(cut), out);
      EXPECT_EQ(out, c.out) << testing::PrintToString(c.in) << " cut " << cut;
    }
  }
}

}  // namespace
}  // namespace qbx::call
