// quilbex-apply --plain, the real program: fed by a script through a pipe,
// and typed at on a pseudo-terminal in its cooked mode. Its files are
// compared byte for byte with what the full-screen forms write for the
// same answers (run here on the scripted host).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "forms/form_navigation.h"
#include "forms/form_tables.h"
#include "hosts/scripted/scripted_host.h"
#include "plain/plain_text.h"
#include "platform/files.h"
#include "pty_session.h"
#include "test_support.h"
#include "key_script.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using test_support::PtySession;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct Ran {
  int status = -1;  // as the shell reports it
  std::string out, err;
};

// Runs `quilbex-apply --plain` in `dir` with `input` on a pipe (closed
// after it), the environment's LANG set to `lang` and `env` (NAME=VALUE)
// added.
Ran RunScript(const fs::path& dir, const std::string& input, const char* lang = "C.UTF-8",
              const std::vector<std::string>& env = {}) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const std::string program = test_support::BuiltProgram().string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LANG", lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("TERM", "dumb", 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(program.c_str(), program.c_str(), "--plain", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  Ran ran;
  size_t sent = 0;
  int to_send = in[1];
  fcntl(to_send, F_SETFL, O_NONBLOCK);
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_send, POLLOUT, 0}};
  int open_outputs = 2;
  while (open_outputs > 0) {
    if (poll(fds, to_send >= 0 ? 3 : 2, 30'000) <= 0) break;  // a guard against a hang only
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        fds[i].fd = -1;
        --open_outputs;
      } else {
        (i == 0 ? ran.out : ran.err).append(buf, static_cast<size_t>(n));
      }
    }
    if (to_send >= 0 && fds[2].revents) {
      const ssize_t n = sent < input.size() ? write(to_send, input.data() + sent, input.size() - sent) : 0;
      if (n > 0) sent += static_cast<size_t>(n);
      if (sent >= input.size() || n < 0) {
        close(to_send);
        to_send = -1;
      }
    }
  }
  if (to_send >= 0) close(to_send);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.status = test_support::ShellStatus(status).value_or(-1);
  return ran;
}

// ---------------------------------------------------------------- the same bytes

// Answers in the order the questions come, in code page 437.
struct Application {
  const char* name;
  FormKind form;
  std::vector<std::string> answers;
  // The golden file with these answers, if there is one (the artist's
  // holds an answer with a character no form takes, so it cannot be typed).
  const char* golden;
};

// The full-screen form filled with `answers` on the scripted host, one
// field each, Enter after each and on "Are you done?": the file it wrote.
std::string FullScreenFile(const Application& a, const fs::path& dir) {
  ClearFormAnswers();
  ForgetFileRecords();
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ScriptedHost host;
  for (const std::string& answer : a.answers) {
    for (char c : answer) host.After(1).Key(static_cast<uint8_t>(c));
    test::AddKeys(host, "<Enter>");
  }
  test::AddKeys(host, "<Enter>");
  PowerOn(host);
  bool returned = false;
  RunUntilEnd([&] {
    a.form == FormKind::Artist ? RunArtistForm() : RunBoardForm();
    returned = true;
  });
  fs::current_path(old);
  ClearFormAnswers();
  EXPECT_TRUE(returned) << "the form did not end";
  const std::set<std::string> names = Names(dir);
  if (names.size() != 1) return "files: " + std::to_string(names.size());
  return ReadFile(dir / *names.begin());
}

TEST(PlainProgramTest, ItsFilesAreTheFullScreenFormsFilesByteForByte) {
  const std::vector<std::string> artist_page1 = {
      "Fl\x84mmchen", "FLM", "Jos\x82 M\x81ller", "19", "Hauptstrasse 12  ", "K\x94ln, Germany",
      "+49 221 555 0199", ""};
  const std::vector<std::string> artist_page3 = {
      "I like the \x9B sign and ~tildes~ .", "",
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:", "   "};
  auto artist = [&](std::vector<std::string> page2) {
    std::vector<std::string> all = artist_page1;
    all.insert(all.end(), page2.begin(), page2.end());
    all.insert(all.end(), artist_page3.begin(), artist_page3.end());
    return all;
  };
  const Application cases[] = {
      {"an artist, not a sysop", FormKind::Artist,
       artist({"n", "none   ", "quilbex", "4", "ansi & ascii, \xAE" "fonts\xAF too"}), nullptr},
      {"an artist and sysop", FormKind::Artist,
       artist({"Y", "The \x9D Palace", "+1 555 0100", "", "quilbex, hollow tide", "12", "\x7F logos"}), nullptr},
      {"a board", FormKind::Board,
       {"sysop.x", "\x8Fsa Lind", "42", "Storgatan 1 ", "G\x94teborg, Sweden", "+46 31 555 010", "asa@example.se", "",
        "The \x9D Palace", "+46 31 555 0101", "", "", "33600 v.34 ", "3", "120", "15"},
       "board.qbx"},
  };
  for (const Application& a : cases) {
    SCOPED_TRACE(a.name);
    test_support::TempWorkDir forms_dir;
    const std::string full_screen = FullScreenFile(a, forms_dir.path());
    if (a.golden) {
      EXPECT_EQ(full_screen, ReadFile(fs::path(QBX_TEST_DATA) / "golden" / a.golden));
    }

    std::string script = a.form == FormKind::Artist ? "1\n" : "2\n";
    for (const std::string& answer : a.answers) script += plain::Cp437ToUtf8(answer) + "\n";
    script += "yes\n4\n";
    test_support::TempWorkDir plain_dir;
    const Ran ran = RunScript(plain_dir.path(), script);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    const std::set<std::string> names = Names(plain_dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names, Names(forms_dir.path()));
    EXPECT_EQ(ReadFile(plain_dir.path() / *names.begin()), full_screen);
    EXPECT_NE(ran.out.find("quilbex-apply: saved " + (plain_dir.path() / *names.begin()).string() + "\n"),
              std::string::npos)
        << ran.out;
  }
}

// ---------------------------------------------------------------- scripts

// Refused answers are said why and asked again; nothing is cut. The whole
// conversation, info screen and exit lines too, holds no escape byte, even
// when an answer had one (an arrow key typed into a script).
TEST(PlainProgramTest, RefusalsAskAgainAndNoEscapeByteIsSent) {
  test_support::TempWorkDir dir;
  std::string script = "3\n2\nZapper\n";
  script += "Hannelore Kunigunde Schmidt\nAsa\n";  // 27 characters for 25
  script += "4\xE2\x82\xAC\n\t2\n\x1b[A\n42\n";    // the euro, a tab, an arrow key, then an answer
  for (int i = 0; i < 13; ++i) script += "\n";
  script += "yes\n4\n";
  const Ran ran = RunScript(dir.path(), script);
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.out.find('\x1b'), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("real name (at most 25 characters): Hannelore Kunigunde Schmidt\n"
                         "The answer has 27 characters; real name takes at most 25.\n"
                         "real name (at most 25 characters): Asa\n"
                         "age (at most 2 characters): 4\xE2\x82\xAC\n"
                         "The answer holds \"\xE2\x82\xAC\", which the forms do not take; they take letters, digits, "
                         "punctuation and the accented letters of code page 437.\n"
                         "age (at most 2 characters): ^I2\n"
                         "The answer holds a control character (Tab); answers are plain text.\n"
                         "age (at most 2 characters): ^[[A\n"
                         "The answer holds a control character (Esc, which the arrow and function keys send); "
                         "answers are plain text.\n"
                         "age (at most 2 characters): 42\n"),
            std::string::npos)
      << ran.out;
  const std::string file = ReadFile(dir.path() / "Zapper.QBX");
  EXPECT_NE(file.find("real name\r\n    > Asa\r\nage\r\n    > 42\r\n"), std::string::npos) << file;
}

// Input that ends before "yes" writes nothing, says so on standard error
// and exits 1; the last line of a script needs no line end, and CR LF
// lines are read as lines.
TEST(PlainProgramTest, TheEndOfTheInputBeforeYesWritesNothing) {
  struct Case {
    const char* name;
    std::string script;
  };
  std::string to_the_question = "1\r\nZapper\r\n";
  for (int i = 0; i < 16; ++i) to_the_question += "\r\n";
  const Case cases[] = {
      {"inside the form", "1\nZapper\nZAP"},
      {"at \"Are you done?\"", to_the_question},
      {"after \"nah\"", to_the_question + "nah"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempWorkDir dir;
    const Ran ran = RunScript(dir.path(), c.script);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "quilbex-apply: the input ended before the application was confirmed; it was not written\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_NE(ran.out.find("handle (at most 25 characters): Zapper\n"), std::string::npos) << ran.out;
  }
}

// A file that cannot be written: the forms' run-time error report and exit
// code, and the answers kept in the rescue directory, said on standard
// error.
TEST(PlainProgramTest, AFileThatCannotBeWrittenIsKeptElsewhere) {
  test_support::TempWorkDir dir;
  fs::create_directory(dir.path() / "Zapper.QBX");  // in the way, also for root
  std::string script = "2\nZapper\n";
  for (int i = 0; i < 15; ++i) script += "\n";
  script += "yes\n4\n";
  const fs::path state = dir.path() / "state";
  const Ran ran = RunScript(dir.path(), script, "C.UTF-8", {"XDG_STATE_HOME=" + state.string()});
  EXPECT_EQ(ran.status, 5);
  const fs::path kept = state / "quilbex-apply" / "Zapper.QBX";
  EXPECT_EQ(ran.err, "Runtime error 005 at 0001:0B6D.\nquilbex-apply: the answers are kept in " + kept.string() + "\n");
  EXPECT_TRUE(ReadFile(kept).starts_with("applying for board : \r\nhandle\r\n    > Zapper\r\n"));
  EXPECT_TRUE(ran.out.ends_with("Are you done? (yes/nah): yes\n")) << ran.out;
}

// Ctrl-C, or any signal that ends the program, just as the file is about
// to be renamed into place: no temporary file is left, and nothing else.
TEST(PlainProgramTest, ASignalBeforeTheRenameLeavesNoTemporaryFile) {
  std::string script = "2\n";
  for (int i = 0; i < 16; ++i) script += "\n";
  script += "yes\n4\n";
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    test_support::TempWorkDir dir;
    const Ran ran = RunScript(dir.path(), script, "C.UTF-8",
                              {"LD_PRELOAD=" QBX_SIGNAL_AT_RENAME, "QBX_SIGNAL_AT_RENAME=" + std::to_string(sig),
                               "ASAN_OPTIONS=verify_asan_link_order=0"});
    if (sig == SIGINT) {
      EXPECT_EQ(ran.status, 255);
      EXPECT_TRUE(ran.out.ends_with("Are you done? (yes/nah): yes\n^C\n")) << ran.out;
    } else {
      EXPECT_EQ(ran.status, 128 + sig);
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << fs::directory_iterator(dir.path())->path();
  }
}

// Answers are read, and questions written, in the locale's character set;
// in the C locale that is UTF-8, as scripts expect.
TEST(PlainProgramTest, TheLocalesCharacterSetIsReadAndWritten) {
  char locales[] = "/tmp/qbx-locale-XXXXXX";
  ASSERT_NE(mkdtemp(locales), nullptr);
  const std::string make = std::string("localedef -f ISO-8859-1 -i C ") + locales + "/C.ISO-8859-1 >/dev/null 2>&1";
  const bool latin1 = std::system(make.c_str()) == 0;
  setenv("LOCPATH", locales, 1);
  struct Case {
    const char* lang;
    std::string handle;  // as typed
    std::string shown;   // as written back
  };
  std::vector<Case> cases = {{"C", "K\xC3\xB6ln", "K\xC3\xB6ln"}, {"C.UTF-8", "K\xC3\xB6ln", "K\xC3\xB6ln"}};
  if (latin1) cases.push_back({"C.ISO-8859-1", "K\xF6ln", "K\xF6ln"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    test_support::TempWorkDir dir;
    std::string script = "2\n" + c.handle + "\n<\n";
    for (int i = 0; i < 16; ++i) script += "\n";
    const Ran ran = RunScript(dir.path(), script + "yes\n4\n", c.lang);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("handle (at most 25 characters, now \"" + c.shown + "\"): \n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("saved " + dir.path().string() + "/" + c.shown + ".QBX\n"), std::string::npos) << ran.out;
    EXPECT_TRUE(ReadFile(dir.path() / "K\xC3\xB6ln.QBX").starts_with("applying for board : \r\nhandle\r\n    > K\x94ln\r\n"));
  }
  unsetenv("LOCPATH");
  fs::remove_all(locales);
  if (!latin1) GTEST_SKIP() << "localedef cannot make an ISO 8859-1 locale here; UTF-8 alone was tried";
}

// ---------------------------------------------------------------- a terminal

test_support::SessionOptions PlainTerminal(const fs::path& dir) {
  return {.argv = {test_support::BuiltProgram().string(), "--plain"},
          .dir = dir.string(),
          .env = {{"TERM", "dumb"}, {"LANG", "C.UTF-8"}},
          .unset = {"LC_ALL"}};
}

// Typed at in the terminal's cooked mode: Backspace and Ctrl-U edit the
// line before the program sees it; Ctrl-D on an empty line ends the input,
// Ctrl-C the program (255, the terminal's own "^C" once).
TEST(PlainProgramTest, ATerminalEditsTheLineAndCtrlDAndCtrlCLeave) {
  test_support::TempWorkDir dir;
  {
    PtySession term(PlainTerminal(dir.path()));
    ASSERT_TRUE(term.ReadUntil("a number from 1 to 4: "));
    term.Send("2\r");
    ASSERT_TRUE(term.ReadUntil("handle (at most 25 characters): "));
    term.Send("Wrong\x15Zapx\x7Fper\r");  // Ctrl-U, then Backspace
    ASSERT_TRUE(term.ReadUntil("real name (at most 25 characters): "));
    term.Send("<\r");
    ASSERT_TRUE(term.ReadUntil("handle (at most 25 characters, now \"Zapper\"): "));
    term.Send("\x04");
    const int status = term.WaitExit().value_or(-1);
    EXPECT_EQ(test_support::ShellStatus(status).value_or(-1), 1);
    EXPECT_NE(term.output().find("the input ended before the application was confirmed"), std::string::npos);
    EXPECT_EQ(term.output().find('\x1b'), std::string::npos);
  }
  {
    PtySession term(PlainTerminal(dir.path()));
    ASSERT_TRUE(term.ReadUntil("a number from 1 to 4: "));
    term.Send("2\r");
    ASSERT_TRUE(term.ReadUntil("handle (at most 25 characters): "));
    term.Send("Zapper\r");
    ASSERT_TRUE(term.ReadUntil("real name (at most 25 characters): "));
    const size_t prompt = term.output().find("real name");
    term.Send("Asa");
    ASSERT_TRUE(term.ReadUntil("Asa", 10000, prompt));
    term.Send("\x03");
    const int status = term.WaitExit().value_or(-1);
    EXPECT_EQ(test_support::ShellStatus(status).value_or(-1), 255);
    const std::string tail = term.output().substr(prompt);
    EXPECT_EQ(tail, "real name (at most 25 characters): Asa^C\r\n");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace qbx
