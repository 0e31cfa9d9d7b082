// The plain mode's words and flow, without a process: answers checked and
// stored in code page 437, the questions in the order the forms visit the
// fields, the lines that go back and clear, "Are you done?", the info text
// and the exit lines -- on a channel that plays a list of lines.
#include "plain/plain_mode.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/images.h"
#include "forms/form_tables.h"
#include "plain/plain_text.h"
#include "platform/files.h"
#include "test_support.h"

namespace qbx::plain {
namespace {

// ---------------------------------------------------------------- answers

struct AnswerCase {
  const char* name;
  std::string line;  // UTF-8, as typed
  int width;
  const char* stored;   // code page 437, or nullptr when refused
  const char* refusal;  // a piece of the refusal line
};

TEST(PlainTextTest, AnswersAreStoredInCodePage437OrRefusedWhole) {
  const AnswerCase cases[] = {
      {"ascii", "Zapper", 25, "Zapper", nullptr},
      {"blanks are kept, also at the end", "  a b  ", 7, "  a b  ", nullptr},
      {"letters beyond ascii", "K\xC3\xB6ln \xC2\xA2", 6, "K\x94ln \x9B", nullptr},
      {"the house sign is 127", "\xE2\x8C\x82", 1, "\x7F", nullptr},
      {"exactly the width, in characters not bytes", "\xC3\xA4\xC3\xA4\xC3\xA4", 3, "\x84\x84\x84", nullptr},
      {"one too many", "abcd", 3, nullptr, "The answer has 4 characters; age takes at most 3."},
      {"outside code page 437", "5 \xE2\x82\xAC", 9, nullptr, "The answer holds \"\xE2\x82\xAC\", which the forms do not take"},
      {"a block character", "\xE2\x96\x91", 9, nullptr, "The answer holds \"\xE2\x96\x91\""},
      {"a glyph of a control code", "\xE2\x98\xBA", 9, nullptr, "The answer holds \"\xE2\x98\xBA\""},
      {"a tab", "a\tb", 9, nullptr, "a control character (Tab)"},
      {"an arrow key", "\x1b[A", 9, nullptr, "a control character (Esc, which the arrow and function keys send)"},
      {"delete", "a\x7F", 9, nullptr, "a control character (Delete)"},
      {"a C1 control", "a\xC2\x85", 9, nullptr, "a control character (U+0085)"},
      {"not UTF-8", "K\xF6ln", 9, nullptr, "not valid UTF-8"},
      {"a surrogate", "\xED\xA0\x80", 9, nullptr, "not valid UTF-8"},
      {"cut short", "a\xC3", 9, nullptr, "not valid UTF-8"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedAnswer answer = CheckAnswer(c.line, c.width, "age");
    EXPECT_EQ(answer.ok, c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(answer.text, c.stored);
    }
    if (c.refusal) {
      EXPECT_NE(answer.refusal.find(c.refusal), std::string::npos) << answer.refusal;
    }
  }
}

TEST(PlainTextTest, QuestionsSayTheFieldItsLimitAndItsAnswer) {
  ClearFormAnswers();
  EXPECT_EQ(Question(FormKind::Artist, {1, 1}), "handle (at most 25 characters): ");
  ArtistForm.Field(1, 1).value = "Fl\x84mmchen";
  EXPECT_EQ(Question(FormKind::Artist, {1, 1}), "handle (at most 25 characters, now \"Fl\xC3\xA4mmchen\"): ");
  EXPECT_EQ(Question(FormKind::Artist, kSysopQuestion), "are you a sysop (y for yes, at most 1 character): ");
  EXPECT_EQ(Question(FormKind::Artist, {3, 2}), "info, row 2 of 4 (at most 78 characters): ");
  EXPECT_EQ(Question(FormKind::Board, {2, 3}), "node 2 (at most 25 characters): ");
  EXPECT_EQ(PageAnnouncement(FormKind::Board, 2), "applying for board, page 2 of 2");
  // A page's own words, beside its captions: one paragraph a line.
  EXPECT_EQ(PageWords(FormKind::Artist, 3),
            std::vector<std::string>{"in this box you can explain why you want to join, and give some additional "
                                     "info you think you should mention because we forgot to ask you about it"});
  for (int16_t page : {1, 2}) EXPECT_TRUE(PageWords(FormKind::Artist, page).empty()) << page;
  for (int16_t page : {1, 2}) EXPECT_TRUE(PageWords(FormKind::Board, page).empty()) << page;
  ClearFormAnswers();
}

TEST(PlainTextTest, TheInfoScreenIsItsWordsWithoutTheArt) {
  const std::vector<std::string> text = ReadableText(NfoImage);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), "the story so far");
  EXPECT_EQ(text.back(), "keep the cursor blinking");
  EXPECT_NE(std::find(text.begin(), text.end(), "how to apply"), text.end());
  // The margin's notes and timeline are read past: a note begins its
  // paragraph, its square and the timeline's line are left out.
  for (const char* line : {"      1993 quilbex started on a spring night when ozk and mrk should have been",
                           "      revising for exams. instead they sat in mrk's attic with one 386, a",
                           "      sysop's welcome screen. the name stuck. the exams did not.",
                           "      you what we look for is simple: people who love text mode, who finish",
                           "          e-mail : apply@quilbex.example"})
    EXPECT_NE(std::find(text.begin(), text.end(), line), text.end()) << line;
  for (size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(text[i]);
    for (char c : text[i]) EXPECT_LT(static_cast<unsigned char>(c), 176) << "a block or line character";
    if (!text[i].empty()) {
      EXPECT_NE(text[i].back(), ' ');
    }
    if (i > 0) {
      EXPECT_FALSE(text[i].empty() && text[i - 1].empty()) << "two blank lines";
    }
  }
}

// ---------------------------------------------------------------- the flow

// Plays `lines` as the user's answers; keeps every prompt and every line
// said, in order, in one transcript.
class ListChannel final : public LineChannel {
 public:
  explicit ListChannel(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  Got Ask(std::string_view prompt, std::string& line) override {
    transcript += prompt;
    prompts.emplace_back(prompt);
    if (lines_.empty()) {
      transcript += "\n";
      return Got::End;
    }
    line = lines_.front();
    lines_.pop_front();
    if (line == "^C") return Got::Break;
    transcript += line + "\n";
    return Got::Line;
  }
  void Say(std::string_view lines) override { transcript += lines; }
  void Complain(std::string_view lines) override { complaints += lines; }

  std::string transcript, complaints;
  std::vector<std::string> prompts;

 private:
  std::deque<std::string> lines_;
};

class PlainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFormAnswers();
    ForgetFileRecords();
  }
  void TearDown() override {
    ClearFormAnswers();
    ForgetFileRecords();
  }

  // The field names asked, in order, from `prompts` (menu and done prompts
  // left out).
  static std::string Asked(const std::vector<std::string>& prompts) {
    std::string names;
    for (const std::string& p : prompts) {
      if (p.starts_with("Your choice") || p.starts_with("Are you done")) continue;
      names += (names.empty() ? "" : "|") + p.substr(0, p.find(" ("));
    }
    return names;
  }

  static std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test_support::TempWorkDir dir;
};

// The questions come in the order the forms visit their fields: the sysop
// rule skips the board's name and number unless the answer is y; "<" goes
// back the way Up does (skipping them too), "nah" asks the last question
// again.
TEST_F(PlainFlowTest, QuestionsFollowTheFormsOrder) {
  struct Case {
    const char* name;
    std::deque<std::string> lines;
    std::string asked;
  };
  // Lines: the menu's 1, empty answers, and the special ones where they
  // stand.
  auto lines = [](std::initializer_list<std::pair<int, std::string>> runs) {
    std::deque<std::string> out{"1"};
    for (const auto& [empties, line] : runs) {
      for (int i = 0; i < empties; ++i) out.emplace_back("");
      if (!line.empty()) out.push_back(line);
    }
    out.insert(out.end(), {"yes", "4"});
    return out;
  };
  const std::string page1 = "handle|abbreviation|real name|age|street address|city, country|phone number|e-mail";
  const std::string page3 = "|info, row 1 of 4|info, row 2 of 4|info, row 3 of 4|info, row 4 of 4";
  const Case cases[] = {
      {"not a sysop", lines({{8, "n"}, {9, ""}}),
       "|are you a sysop|previous groups|active groups|years drawing|what do you draw" + page3},
      {"a sysop", lines({{8, "Y"}, {11, ""}}),
       "|are you a sysop|boardname|board number|previous groups|active groups|years drawing|what do you draw" +
           page3},
      {"back over the skipped fields, and nah", lines({{9, "<"}, {8, "<"}, {2, "nah"}, {1, ""}}),
       "|are you a sysop|previous groups|are you a sysop|previous groups|active groups|years drawing|"
       "what do you draw" + page3 + "|info, row 3 of 4|info, row 4 of 4|info, row 4 of 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFormAnswers();
    ListChannel channel(c.lines);
    EXPECT_EQ(RunPlain(channel, {}), 0) << channel.transcript;
    EXPECT_EQ(Asked(channel.prompts), page1 + c.asked);
  }
}
TEST_F(PlainFlowTest, TheBoardFormAndItsPages) {
  std::deque<std::string> lines{"2", "sysop.x"};
  for (int i = 0; i < 15; ++i) lines.emplace_back("");
  lines.insert(lines.end(), {"yes", "4"});
  ListChannel channel(lines);
  EXPECT_EQ(RunPlain(channel, {}), 0);
  EXPECT_EQ(Asked(channel.prompts),
            "handle|real name|age|street address|city, country|phone number|e-mail|homepage|"
            "boardname|node 1|node 2|node 3|max speed|years online|nr of users|nr of calls/day");
  EXPECT_NE(channel.transcript.find("applying for board, page 1 of 2\n"), std::string::npos);
  EXPECT_NE(channel.transcript.find("applying for board, page 2 of 2\nboardname"), std::string::npos);
  EXPECT_NE(channel.transcript.find("quilbex-apply: saved " + (dir.path() / "sysop_x.QBX").string() + "\n"),
            std::string::npos)
      << channel.transcript;
}

// An empty line keeps an answer, "-" clears it, a refusal asks again, "<"
// on the first question stays there, "nah" asks the last question again.
TEST_F(PlainFlowTest, KeepClearRefuseAndGoBack) {
  std::deque<std::string> lines{"1", "<", "Zapper", "ZAPP", "ZAP", "<", "<", "", "-"};
  for (int i = 0; i < 15; ++i) lines.emplace_back("");
  lines.insert(lines.end(), {"no", "", "yes", "4"});
  ListChannel channel(lines);
  EXPECT_EQ(RunPlain(channel, {}), 0) << channel.transcript;
  const std::string& t = channel.transcript;
  EXPECT_NE(t.find("handle (at most 25 characters): <\nThis is the first question.\n"
                   "handle (at most 25 characters): Zapper\n"
                   "abbreviation (at most 3 characters): ZAPP\n"
                   "The answer has 4 characters; abbreviation takes at most 3.\n"
                   "abbreviation (at most 3 characters): ZAP\n"
                   "real name (at most 25 characters): <\n"
                   "abbreviation (at most 3 characters, now \"ZAP\"): <\n"
                   "handle (at most 25 characters, now \"Zapper\"): \n"
                   "abbreviation (at most 3 characters, now \"ZAP\"): -\n"
                   "real name (at most 25 characters): \n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("Are you done? (yes/nah): no\ninfo, row 4 of 4 (at most 78 characters): \n"
                   "Are you done? (yes/nah): yes\n"),
            std::string::npos)
      << t;
  EXPECT_TRUE(FileText("Zapper.QBX").starts_with("applying for artist : \r\nhandle\r\n    > Zapper\r\n"
                                                 "abbreviation\r\n    > \r\nreal name\r\n"));
  EXPECT_TRUE(channel.complaints.empty()) << channel.complaints;
}

TEST_F(PlainFlowTest, TheEndOfTheInputInAFormWritesNothing) {
  ListChannel channel({"1", "Zapper", "ZAP"});
  EXPECT_EQ(RunPlain(channel, {}), kExitInputEnded);
  EXPECT_EQ(channel.complaints,
            "quilbex-apply: the input ended before the application was confirmed; it was not written\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  std::deque<std::string> lines{"2", "x"};
  for (int i = 0; i < 15; ++i) lines.emplace_back("");
  ListChannel before_yes(lines);
  EXPECT_EQ(RunPlain(before_yes, {}), kExitInputEnded);
  EXPECT_EQ(before_yes.prompts.back(), "Are you done? (yes/nah): ");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(PlainFlowTest, CtrlCLeavesAtOnceWith255) {
  ListChannel channel({"1", "Zapper", "^C"});
  EXPECT_EQ(RunPlain(channel, {}), 255);
  EXPECT_TRUE(channel.transcript.ends_with("abbreviation (at most 3 characters): ^C\n")) << channel.transcript;
}

// The menu is its four items by number; the info screen its words; quit
// the exit lines and the credits line once, without the art's bullet.
TEST_F(PlainFlowTest, MenuInfoAndQuit) {
  ListChannel channel({"", "5", " 3 ", "4"});
  EXPECT_EQ(RunPlain(channel, {}), 0);
  const std::string& t = channel.transcript;
  EXPECT_NE(t.find("Main menu:\n1. apply for artist\n2. apply for board\n3. view quilbex nfo\n4. quit this shit\n"
                   "Your choice, a number from 1 to 4: \nPlease answer with a number from 1 to 4.\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("The quilbex info screen:\nthe story so far\n\n      1993 quilbex started"), std::string::npos) << t;
  EXPECT_NE(t.find("keep the cursor blinking\nEnd of the info screen.\nMain menu:\n"), std::string::npos) << t;
  EXPECT_TRUE(t.ends_with("Your choice, a number from 1 to 4: 4\n"
                          "Don't forget to upload your applyform to : Cold Static BBS +1-555-0173\n"
                          "Or email it to : apply@quilbex.example\n"
                          "Code by : mrk/quilbex\n"))
      << t;
  // The end of the input at the menu leaves nothing open: it quits.
  ListChannel ended({});
  EXPECT_EQ(RunPlain(ended, {}), 0);
  EXPECT_TRUE(ended.transcript.ends_with("Code by : mrk/quilbex\n"));
}

}  // namespace
}  // namespace qbx::plain
