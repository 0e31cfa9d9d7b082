// The answers' way from the page to the server: what the page's module
// writes (AnswersJson) the server reads back into the same form, byte for
// byte; what a field could never hold is refused, naming the field only.
#include "serve/application_request.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "forms/application_answers.h"
#include "forms/application_file.h"
#include "serve/rate_limit.h"

namespace qbx::serve {
namespace {

TEST(ApplicationRequest, WhatThePageWritesTheServerReadsBack) {
  // Every byte a file can hold in an answer, from the blank to FFh.
  ArtistFormTable artist = NewArtistForm();
  std::string all;
  for (int b = 32; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int page = 1, n = 0; page <= ArtistFormTable::kPages; ++page)
    for (int i = 1; i <= artist.FieldCount(page); ++i, ++n) {
      FormField& f = artist.Field(page, i);
      f.value = all.substr((n * 37) % all.size(), static_cast<size_t>(f.width));
    }
  artist.Field(1, 8).value = "\"quoted\" \\ back";
  BoardFormTable board = NewBoardForm();
  board.Field(1, 1).value = "sysop.x";

  std::string error;
  const auto got_artist = ReadApplication(AnswersJson(artist), error);
  ASSERT_TRUE(got_artist) << error;
  ASSERT_TRUE(std::holds_alternative<ArtistFormTable>(*got_artist));
  EXPECT_EQ(ApplicationText(std::get<ArtistFormTable>(*got_artist)), ApplicationText(artist));
  const auto got_board = ReadApplication(AnswersJson(board), error);
  ASSERT_TRUE(got_board) << error;
  ASSERT_TRUE(std::holds_alternative<BoardFormTable>(*got_board));
  EXPECT_EQ(ApplicationText(std::get<BoardFormTable>(*got_board)), ApplicationText(board));
}

TEST(ApplicationRequest, AnAnswerIsWhatItsFieldCouldHold) {
  const struct {
    const char* text;  // UTF-8
    bool taken;
  } cases[] = {
      {"", true},
      {"19", true},                   // the age field's width
      {"190", false},                 // one more
      {"\xC3\xA4\xC3\x9F", true},     // ä ß: code page 437 has them
      {"\xE2\x8C\x82", true},         // ⌂, character 127
      {"\xE2\x95\x94", true},         // ╔
      {"\xE2\x82\xAC", false},        // € : not in code page 437
      {"\xE2\x98\xBA", false},        // ☺, the picture of control code 01h
      {"\t", false},
      {"\r", false},
      {"\xC3", false},                // a broken sequence
      {"\xED\xA0\x80", false},        // a surrogate
  };
  for (const auto& c : cases) {
    FormField age = NewArtistForm().Field(1, 4);
    age.value = "x";
    const std::string error = SetAnswer(age, c.text);
    EXPECT_EQ(error.empty(), c.taken) << c.text << ": " << error;
    if (!c.taken) {
      EXPECT_EQ(age.value, "x") << "a refused answer changes nothing";
      EXPECT_NE(error.find("'age'"), std::string::npos) << error;
      EXPECT_EQ(error.find(c.text), std::string::npos) << "the answer is not quoted: " << error;
    }
  }
}

TEST(RateLimit, CountsLandedApplicationsPerAddressInASlidingWindow) {
  using std::chrono::minutes;
  RateLimit limit(2, std::chrono::hours(1), 3);
  const auto t = RateLimit::Clock::time_point() + std::chrono::hours(100);
  EXPECT_TRUE(limit.Take("192.0.2.1", t));
  EXPECT_TRUE(limit.Take("192.0.2.1", t + minutes(10)));
  EXPECT_FALSE(limit.Take("192.0.2.1", t + minutes(20)));
  EXPECT_TRUE(limit.Take("192.0.2.2", t + minutes(20)));  // another address
  limit.GiveBack("192.0.2.1", t + minutes(10));            // that one did not land
  EXPECT_TRUE(limit.Take("192.0.2.1", t + minutes(30)));
  EXPECT_FALSE(limit.Take("192.0.2.1", t + minutes(40)));
  EXPECT_TRUE(limit.Take("192.0.2.1", t + minutes(61)));  // the first left the window
  // A full table takes no new address until old ones age out.
  EXPECT_TRUE(limit.Take("192.0.2.3", t + minutes(62)));
  EXPECT_FALSE(limit.Take("192.0.2.4", t + minutes(62)));
  EXPECT_TRUE(limit.Take("192.0.2.4", t + minutes(200)));
}

TEST(RateLimit, AddressKeys) {
  EXPECT_EQ(RateLimit::KeyOf("192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(RateLimit::KeyOf("::ffff:192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(RateLimit::KeyOf("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  EXPECT_EQ(RateLimit::KeyOf("2001:db8:1:2::9"), RateLimit::KeyOf("2001:db8:1:2:ffff::1"));
  EXPECT_NE(RateLimit::KeyOf("2001:db8:1:2::9"), RateLimit::KeyOf("2001:db8:1:3::9"));
}

}  // namespace
}  // namespace qbx::serve
