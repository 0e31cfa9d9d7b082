// The telnet filter: commands answered or dropped, data passed, at any split.
#include <gtest/gtest.h>

#include <string>

#include "hosts/door/telnet.h"

namespace qbx::door {
namespace {

using namespace std::string_literals;

// IAC = \xff, SE \xf0, SB \xfa, WILL \xfb, WONT \xfc, DO \xfd, DONT \xfe.
struct Case {
  std::string in, data, replies;
};

const Case kCases[] = {
    {"abc", "abc", ""},
    {"\r\0x"s, "\rx", ""},           // CR NUL: one Enter
    {"\r\nx", "\rx", ""},            // CR LF: one Enter
    {"\r\r\0"s, "\r\r", ""},         // two Enters
    {"a\nb", "a\nb", ""},            // a bare LF stays
    {"\xff\xff", "\xff", ""},        // IAC IAC: the byte FFh
    {"\xff\xfd\x01", "", ""},        // DO ECHO: offered already, nothing to say
    {"\xff\xfd\x03", "", ""},        // DO SGA: likewise
    {"\xff\xfe\x01\xff\xfd\x01", "", "\xff\xfc\x01\xff\xfb\x01"},  // DONT ECHO, then DO again
    {"\xff\xfd\x18", "", "\xff\xfc\x18"},   // DO TTYPE: refused
    {"\xff\xfb\x1f", "", "\xff\xfe\x1f"},   // WILL NAWS: refused
    {"\xff\xfb\x18\xff\xfb\x20", "", "\xff\xfe\x18\xff\xfe\x20"},
    {"\xff\xfc\x01", "", ""},        // WONT ECHO: off, as wanted
    {"\xff\xfe\x18", "", ""},        // DONT TTYPE: off already
    {"a\xff\xfa\x18\x00xterm\xff\xff\xff\xf0" "b"s, "ab", ""},  // a subnegotiation, IAC IAC inside
    {"a\xff\xfa\x1f\x00\x50\xff" "c\xff\xf0" "b"s, "ab", ""},   // malformed inside: skipped to IAC SE
    {"a\xff\xf1" "b\xff\xf6" "c\xff\xf9", "abc", ""},           // NOP, AYT, GA dropped
    {"\r\xff\xff", "\r\xff", ""},   // CR then data
    {"\x1b[A", "\x1b[A", ""},
};



TEST(TelnetFilter, AnswersOrDropsCommandsAtAnySplit) {
  for (const Case& c : kCases) {
    // Whole, then split at every place, then byte by byte.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      TelnetFilter f;
      std::string data, replies;
      f.Feed(c.in.substr(0, cut), data, replies);
      f.Feed(c.in.substr(cut), data, replies);
      EXPECT_EQ(data, c.data) << testing::PrintToString(c.in) << " cut " << cut;
      EXPECT_EQ(replies, c.replies) << testing::PrintToString(c.in) << " cut " << cut;
    }
    TelnetFilter f;
    std::string data, replies;
    for (char ch : c.in) f.Feed(std::string_view(&ch, 1), data, replies);
    EXPECT_EQ(data, c.data) << testing::PrintToString(c.in);
  }
}

TEST(TelnetFilter, GreetsAndDoublesFF) {
  EXPECT_EQ(TelnetFilter::Greeting(), "\xff\xfb\x01\xff\xfb\x03");
  std::string out;
  TelnetFilter::Escape("a\xff" "b\xff\xff", out);
  EXPECT_EQ(out, "a\xff\xff" "b\xff\xff\xff\xff");
}

}  // namespace
}  // namespace qbx::door
