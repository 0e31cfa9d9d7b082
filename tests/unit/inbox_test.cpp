// The inbox: a directory per caller; what the program is told of a caller:
// the handle preset, the line on receipt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/application_file.h"
#include "forms/form_tables.h"
#include "hosts/door/inbox.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "shell/program_flow.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Inbox, NamesSortByTimeAndSayNodeAndProcess) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 23;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  EXPECT_EQ(door::CallerDirectoryName(when, 3, 4711, 0), "20261212-230509-n3-4711");
  EXPECT_EQ(door::CallerDirectoryName(when, 0, 4711, 2), "20261212-230509-n0-4711-2");
}

TEST(Inbox, EachCallerWritesIntoADirectoryOfTheirOwn) {
  test_support::TempWorkDir work;
  fs::create_directory("inbox");
  const fs::path inbox = fs::canonical("inbox");
  std::string error;
  door::Inbox first, second, idle;
  ASSERT_TRUE(first.Open("inbox", 1, error)) << error;
  ASSERT_TRUE(second.Open(inbox.string(), 1, error)) << error;  // same node, same second, same process
  ASSERT_TRUE(idle.Open("inbox", 2, error)) << error;
  EXPECT_EQ(std::string(first.caller_directory()), "");  // nothing made yet

  // Two callers, one handle: two files, each in its caller's directory,
  // made when the application is written; the working directory stays.
  ClearFormAnswers();
  ArtistForm.Field(1, 1).value = "Zyx";
  ScriptedHost host;
  PowerOn(host);
  for (door::Inbox* c : {&first, &second}) {
    SetFilePlace(c);
    WriteArtistApplication();
    EXPECT_EQ(fs::current_path(), work.path());
    EXPECT_EQ(fs::path(c->caller_directory()).parent_path(), inbox);
    EXPECT_TRUE(fs::is_regular_file(fs::path(c->caller_directory()) / "Zyx.QBX"));
  }
  EXPECT_NE(std::string(first.caller_directory()), second.caller_directory());
  // Writing again goes to the same place.
  SetFilePlace(&first);
  BoardForm.Field(1, 1).value = "Zyx";
  WriteBoardApplication();
  EXPECT_EQ(Files().saved, (std::vector<std::string>{(fs::path(first.caller_directory()) / "Zyx.QBX").string(),
                                                       (fs::path(second.caller_directory()) / "Zyx.QBX").string()}));
  EXPECT_EQ(ReadFile(fs::path(first.caller_directory()) / "Zyx.QBX").substr(0, 23), "applying for board : \r\n");
  SetFilePlace(nullptr);
  ClearFormAnswers();

  // A caller who wrote nothing made nothing.
  idle.Close();
  first.Close();
  EXPECT_TRUE(fs::exists(fs::path(first.caller_directory()) / "Zyx.QBX"));
  EXPECT_EQ(std::distance(fs::directory_iterator(inbox), fs::directory_iterator()), 2);
}

TEST(Inbox, RefusesWhatIsNoDirectory) {
  test_support::TempWorkDir work;
  std::ofstream("file") << "x";
  std::string error;
  door::Inbox inbox;
  EXPECT_FALSE(inbox.Open("missing", 1, error));
  EXPECT_EQ(error, "the inbox missing is not a directory (it does not exist)");
  EXPECT_FALSE(inbox.Open("file", 1, error));
  EXPECT_EQ(error, "the inbox file is not a directory");
}

TEST(ProgramOptions, TheAliasStartsInBothHandleFields) {
  struct Case {
    std::string alias, value;
  };
  const Case cases[] = {
      {"Zyx", "Zyx"},
      {"", ""},
      {"a\x01" "b\x7f\xaf\xb0" "c", "ab\x7f\xaf" "c"},  // 32 to 175 only
      {std::string(30, 'q'), std::string(25, 'q')},    // cut to the field
  };
  ScriptedHost host;
  for (const auto& c : cases) {
    ClearFormAnswers();
    PowerOn(host);
    EXPECT_FALSE(RunUntilEnd([&] { RunProgram({.handle = c.alias}); }));  // stops at the title
    EXPECT_EQ(ArtistForm.Field(1, 1).value, c.value);
    EXPECT_EQ(BoardForm.Field(1, 1).value, c.value);
    EXPECT_EQ(ArtistForm.Field(1, 2).value, "");
  }
  ClearFormAnswers();
}

// Once an application reached the inbox, the received line stands in place
// of the two on where to upload or mail it; before, those two stand. Where
// the files go on to the receiver after they are written (the web page's
// server), the line stands only if every one got there.
TEST(ProgramOptions, TheReceivedLineStandsInPlaceOfTheUploadLinesOnceAnApplicationWasWritten) {
  test_support::TempWorkDir work;
  ScriptedHost host;
  const std::string received = ReceivedText("Cold Static BBS");
  EXPECT_EQ(received, "\xFE Your application was received by Cold Static BBS: nothing to upload.");
  static bool all_received;
  const struct {
    bool written;
    bool (*check)();
    bool got_there;
    bool received_line;
  } cases[] = {
      {false, nullptr, false, false},
      {true, nullptr, false, true},
      {true, [] { return all_received; }, true, true},
      {true, [] { return all_received; }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.written ? "written" : "nothing written") + (c.check ? ", checked" : ""));
    all_received = c.got_there;
    PowerOn(host);
    ClearFormAnswers();
    if (c.written) WriteArtistApplication();
    host.Type("x").AfterFrames(100).Type("\x1b");
    auto end = RunUntilEnd([&] { RunProgram({.received_by = "Cold Static BBS", .all_received = c.check}); });
    ASSERT_TRUE(end);
    const std::string_view first = c.received_line ? std::string_view(received) : kExitUploadText;
    EXPECT_EQ(ScreenText(1, 1, static_cast<int>(first.size())), first);
    const int credits = c.received_line ? 2 : 3;
    EXPECT_EQ(ScreenText(1, credits, 11), std::string(kCreditsText.substr(0, 11)));
    EXPECT_EQ(ScreenText(1, credits + 1, 80), std::string(80, ' '));
    EXPECT_EQ(ScreenText(1, 2, static_cast<int>(kExitEmailText.size())) == kExitEmailText, !c.received_line);
  }
}

// Where the inbox cannot take a caller's answers: beside it, in a
// directory named as the caller's own would be (or is).
TEST(Inbox, TheRescueDirectoryMirrorsTheCallersDirectoryBesideTheInbox) {
  test_support::TempWorkDir work;
  fs::create_directory("inbox");
  const std::string inbox = fs::canonical("inbox").string();
  std::string error;
  door::Inbox caller;
  ASSERT_TRUE(caller.Open("inbox", 4, error)) << error;
  const std::string before = caller.RescueDirectory();
  EXPECT_EQ(before.rfind(inbox + "-rescue/", 0), 0u) << before;
  EXPECT_NE(before.find("-n4-" + std::to_string(getpid())), std::string::npos) << before;
  std::string made;
  ASSERT_EQ(caller.Directory(made), 0);
  EXPECT_EQ(made, caller.caller_directory());
  EXPECT_EQ(caller.RescueDirectory(), inbox + "-rescue/" + fs::path(made).filename().string());
}

}  // namespace
}  // namespace qbx
