// The application file and the file services under it, with real files in
// a fresh directory per test.
#include "forms/application_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "forms/form_tables.h"
#include "hosts/scripted/scripted_host.h"
#include "test_support.h"
#include "platform/files.h"
#include "platform/pc.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Golden(const char* name) { return ReadFile(fs::path(QBX_TEST_DATA) / "golden" / name); }

void FillArtistForm() {
  const char* answers[3][8] = {
      {"Fl\x84mmchen", "FLM", "Jos\x82 M\x81ller", "19", "Hauptstra\xE1" "e 12  ", "K\x94ln, Germany",
       "+49 221 555 0199", ""},
      {"n", "", "", "none   ", "quilbex", "4", "ansi & ascii, \xAE" "fonts\xAF too"},
      {"I like the \x9B sign and ~tildes~ .", "",
       "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:", "   "},
  };
  for (int page = 1; page <= 3; ++page)
    for (int field = 1; field <= ArtistForm.FieldCount(page); ++field)
      ArtistForm.Field(page, field).value = answers[page - 1][field - 1];
}

void FillBoardForm() {
  const char* answers[2][8] = {
      {"sysop.x", "\x8Fsa Lind", "42", "Storgatan 1 ", "G\x94teborg, Sweden", "+46 31 555 010", "asa@example.se",
       ""},
      {"The \x9D Palace", "+46 31 555 0101", "", "", "33600 v.34 ", "3", "120", "15"},
  };
  for (int page = 1; page <= 2; ++page)
    for (int field = 1; field <= BoardForm.FieldCount(page); ++field)
      BoardForm.Field(page, field).value = answers[page - 1][field - 1];
}

class ApplicationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFormAnswers();
    PowerOn(host);
    // Rescued answers go to a state directory of the test's own.
    char templ[] = "/tmp/qbx-state-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    state = templ;
    setenv("XDG_STATE_HOME", templ, 1);
  }
  void TearDown() override {
    ClearFormAnswers();
    unsetenv("XDG_STATE_HOME");
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::remove_all(state);
  }

  // Every name in the directory.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
  }

  // Runs `write` with a file-size limit of `bytes`: the disk is "full"
  // after that many.
  static std::optional<ProgramEnded> RunWithFileSizeLimit(rlim_t bytes, void (*write)()) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return std::nullopt;
    rlimit small = old;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::nullopt;
    auto end = RunUntilEnd(write);
    setrlimit(RLIMIT_FSIZE, &old);
    return end;
  }

  // What the rescue directory holds: name -> bytes.
  std::map<std::string, std::string> Rescued() const {
    std::map<std::string, std::string> files;
    if (!fs::exists(state / "quilbex-apply")) return files;
    for (const auto& entry : fs::directory_iterator(state / "quilbex-apply"))
      files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
  }

  ScriptedHost host;
  qbx::test_support::TempWorkDir dir;
  fs::path state;
};

TEST_F(ApplicationFileTest, ArtistFileMatchesTheGoldenFileByteForByte) {
  FillArtistForm();
  WriteArtistApplication();
  // The handle "Flämmchen" is cut to 8 characters; the name is UTF-8 on disk.
  EXPECT_EQ(Names(), std::set<std::string>{"Fl\xC3\xA4mmche.QBX"});
  EXPECT_EQ(ReadFile("Fl\xC3\xA4mmche.QBX"), Golden("artist.qbx"));
}

TEST_F(ApplicationFileTest, BoardFileMatchesTheGoldenFileByteForByte) {
  FillBoardForm();
  WriteBoardApplication();
  EXPECT_EQ(Names(), std::set<std::string>{"sysop_x.QBX"});
  EXPECT_EQ(ReadFile("sysop_x.QBX"), Golden("board.qbx"));
}

TEST_F(ApplicationFileTest, EmptyFormWritesEveryLabelWithAnEmptyAnswer) {
  WriteArtistApplication();
  const std::string text = ReadFile("NO_NAME.QBX");
  const std::string start = "applying for artist : \r\nhandle\r\n    > \r\nabbreviation\r\n    > \r\n";
  const std::string end = "info #3\r\n    > \r\ninfo #4\r\n    > \r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
}

// The writer on its own: any form's answers into any directory, the error
// returned, the working directory and the run's records untouched.
TEST_F(ApplicationFileTest, WritesAValueIntoADirectoryAndReturnsItsError) {
  fs::create_directories("inbox/a");
  fs::create_directory("inbox/a/taken.QBX");
  FillArtistForm();
  FillBoardForm();
  const ArtistFormTable artist = ArtistForm;
  BoardFormTable board = NewBoardForm();
  for (int page = 1; page <= 2; ++page)
    for (int field = 1; field <= board.FieldCount(page); ++field)
      board.Field(page, field).value = BoardForm.Field(page, field).value;
  ClearFormAnswers();  // the run's tables play no part

  ApplicationResult written = WriteApplicationFile(artist, "inbox/a");
  EXPECT_TRUE(written);
  EXPECT_EQ(written.name, "Fl\x84mmche.QBX");
  EXPECT_EQ(ReadFile("inbox/a/Fl\xC3\xA4mmche.QBX"), Golden("artist.qbx"));
  written = WriteApplicationFile(board, (dir.path() / "inbox").string());
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadFile("inbox/sysop_x.QBX"), Golden("board.qbx"));

  struct Case {
    const char* name;
    std::string dir, handle;
    uint16_t error;
    ApplicationStep step;
  };
  const Case failures[] = {
      {"no such directory", "missing", "x", 3, ApplicationStep::Create},
      {"a directory of the file's name", "inbox/a", "taken", 5, ApplicationStep::Create},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    ArtistFormTable form = NewArtistForm();
    form.Field(1, 1).value = c.handle;
    const ApplicationResult result = WriteApplicationFile(form, c.dir);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.step, c.step);
  }
  EXPECT_EQ(fs::current_path(), dir.path());
  EXPECT_TRUE(Files().saved.empty());
  EXPECT_FALSE(Files().rescue_tried);
  EXPECT_EQ(Names(), std::set<std::string>{"inbox"});
}

// Many applications at once, each into its own directory from a thread of
// its own: each file whole and its own, nothing left beside them.
TEST_F(ApplicationFileTest, ConcurrentApplicationsShareNothing) {
  constexpr int kWriters = 16;
  std::vector<std::thread> writers;
  std::vector<ApplicationResult> results(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    fs::create_directory("d" + std::to_string(i));
    writers.emplace_back([i, &results] {
      ArtistFormTable form = NewArtistForm();
      form.Field(1, 1).value = "same";
      form.Field(3, 1).value = "writer " + std::to_string(i);
      for (int round = 0; round < 20; ++round) results[i] = WriteApplicationFile(form, "d" + std::to_string(i));
    });
  }
  for (auto& t : writers) t.join();
  for (int i = 0; i < kWriters; ++i) {
    ASSERT_TRUE(results[i]) << i;
    ArtistFormTable form = NewArtistForm();
    form.Field(1, 1).value = "same";
    form.Field(3, 1).value = "writer " + std::to_string(i);
    const fs::path sub = "d" + std::to_string(i);
    EXPECT_EQ(ReadFile(sub / "same.QBX"), ApplicationText(form));
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
  }
}

TEST(ApplicationFileName, NamesFromHandles) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "NO_NAME.QBX"},
      {"Zapper", "Zapper.QBX"},
      {"abcdefghij", "abcdefgh.QBX"},
      {"abcdefgh. /", "abcdefgh.QBX"},  // unsafe characters after the eighth do not matter
      {"a.b c", "a_b_c.QBX"},
      {"   ", "___.QBX"},
      {"          ", "________.QBX"},
      {" '*,./;\\`", "________.QBX"},
      {"\\`;", "___.QBX"},
      {"a\"<>|?:z", "a\"<>|?:z.QBX"},  // only the nine unsafe characters are replaced
      {"J\x94rg", "J\x94rg.QBX"},
      {"MiXeD", "MiXeD.QBX"},
  };
  for (const auto& [handle, name] : cases) EXPECT_EQ(ApplicationFileName(handle), name) << handle;
}

TEST_F(ApplicationFileTest, ASecondConfirmationReplacesTheFirst) {
  FillArtistForm();
  ArtistForm.Field(1, 1).value = "zed";
  WriteArtistApplication();
  ASSERT_EQ(chmod("zed.QBX", 0640), 0);
  ArtistForm.Field(1, 2).value = "ZZ";
  WriteArtistApplication();
  EXPECT_EQ(Names(), std::set<std::string>{"zed.QBX"});
  const std::string text = ReadFile("zed.QBX");
  EXPECT_NE(text.find("abbreviation\r\n    > ZZ\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat("zed.QBX", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // replaced, as a truncated file would be, with its permissions
}

// A replaced file keeps its permission bits, never the set-user-ID,
// set-group-ID or sticky bit.
TEST_F(ApplicationFileTest, AReplacedFileKeepsItsPermissionsButNoSpecialBits) {
  const std::pair<mode_t, mode_t> cases[] = {{0640, 0640}, {06666, 0666}, {04755, 0755}, {01600, 0600}};
  ArtistForm.Field(1, 1).value = "zed";
  for (const auto& [before, after] : cases) {
    WriteArtistApplication();
    ASSERT_EQ(chmod("zed.QBX", before), 0);
    WriteArtistApplication();
    struct stat st {};
    ASSERT_EQ(stat("zed.QBX", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
  }
}

// Where the directory takes no temporary file (no write permission) or
// will not let this user replace the name (sticky, the file another
// user's), an existing file this user may write is written in place. Run as
// a plain user, since root may do either.
TEST_F(ApplicationFileTest, AWritableFileWhereNoTemporaryCanReplaceItIsWrittenInPlace) {
  FillArtistForm();
  ArtistForm.Field(1, 1).value = "zed";
  WriteArtistApplication();
  const std::string expected = ReadFile("zed.QBX");
  fs::remove("zed.QBX");
  const bool root = geteuid() == 0;
  const uid_t plain = 65534;  // nobody
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);

  struct Case {
    const char* name;
    mode_t dir_mode;
    bool dir_is_plain_users;  // else root's
  };
  for (const Case& c : {Case{"read-only directory", 0555, true}, Case{"sticky directory", 01777, false}}) {
    SCOPED_TRACE(c.name);
    if (!root && !c.dir_is_plain_users) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root to make another user's file\n";
      continue;
    }
    const fs::path sub = dir.path() / (c.dir_is_plain_users ? "ro" : "sticky");
    fs::create_directory(sub);
    const std::string old(5000, 'x');  // longer than the new file: it must be cut
    {
      std::ofstream(sub / "zed.QBX", std::ios::binary) << old;
    }
    ASSERT_EQ(chmod((sub / "zed.QBX").c_str(), 0666), 0);
    if (root && c.dir_is_plain_users) {
      ASSERT_EQ(chown(sub.c_str(), plain, plain), 0);
    }
    ASSERT_EQ(chmod(sub.c_str(), c.dir_mode), 0);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(sub.c_str()) != 0) _exit(90);
      if (root && (setgroups(0, nullptr) != 0 || setresgid(plain, plain, plain) != 0 ||
                   setresuid(plain, plain, plain) != 0))
        _exit(91);
      const auto end = RunUntilEnd(&WriteArtistApplication);
      _exit(end ? std::min(end->exit_code, 89) : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the program ended with this code instead of writing the file";
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(ReadFile(sub / "zed.QBX"), expected);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(sub)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"zed.QBX"}) << "a temporary file was left";
    struct stat st {};
    ASSERT_EQ(stat((sub / "zed.QBX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
  }
}

TEST_F(ApplicationFileTest, ArtistAndBoardWithTheSameHandleWriteOneName) {
  FillArtistForm();
  FillBoardForm();
  ArtistForm.Field(1, 1).value = "same";
  BoardForm.Field(1, 1).value = "same";
  WriteArtistApplication();
  WriteBoardApplication();
  EXPECT_EQ(Names(), std::set<std::string>{"same.QBX"});
  EXPECT_EQ(ReadFile("same.QBX").substr(0, 23), "applying for board : \r\n");
}

TEST_F(ApplicationFileTest, AChangedHandleWritesASecondFile) {
  ArtistForm.Field(1, 1).value = "first";
  WriteArtistApplication();
  const std::string first = ReadFile("first.QBX");
  ArtistForm.Field(1, 1).value = "second";
  WriteArtistApplication();
  EXPECT_EQ(Names(), (std::set<std::string>{"first.QBX", "second.QBX"}));
  EXPECT_EQ(ReadFile("first.QBX"), first);
}

TEST_F(ApplicationFileTest, ADirectoryOfThatNameEndsTheProgramWithError5) {
  for (auto write : {&WriteArtistApplication, &WriteBoardApplication}) {
    ClearFormAnswers();
    fs::create_directory("NO_NAME.QBX");
    const auto end = RunUntilEnd(write);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 5);
    EXPECT_EQ(end->reason, ExitReason::RuntimeError);
    EXPECT_TRUE(end->report.starts_with("Runtime error 005 at ")) << end->report;
    EXPECT_EQ(end->report.size(), std::string("Runtime error 005 at 0001:0A31.").size()) << end->report;
    EXPECT_EQ(Names(), std::set<std::string>{"NO_NAME.QBX"});  // no temporary file left
    EXPECT_TRUE(fs::is_directory("NO_NAME.QBX"));
    fs::remove("NO_NAME.QBX");
  }
}

TEST_F(ApplicationFileTest, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
  ArtistForm.Field(1, 1).value = "keep";
  WriteArtistApplication();
  const std::string earlier = ReadFile("keep.QBX");
  FillArtistForm();
  ArtistForm.Field(1, 1).value = "keep";

  const auto end = RunWithFileSizeLimit(100, &WriteArtistApplication);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 101);
  EXPECT_EQ(end->reason, ExitReason::RuntimeError);
  EXPECT_TRUE(end->report.starts_with("Runtime error 101 at 0001:")) << end->report;
  EXPECT_EQ(Names(), std::set<std::string>{"keep.QBX"});
  EXPECT_EQ(ReadFile("keep.QBX"), earlier);
  // The same full disk stops the rescue copy: Files() says why, and
  // nothing half-written is left there either.
  EXPECT_TRUE(Files().rescue_tried);
  EXPECT_EQ(Files().rescued, "");
  EXPECT_NE(Files().rescue_error.find("quilbex-apply/keep.QBX: "), std::string::npos) << Files().rescue_error;
  EXPECT_TRUE(Rescued().empty());
}

TEST_F(ApplicationFileTest, EachFailingStepHasItsOwnPlace) {
  std::set<std::string> places;
  fs::create_directory("NO_NAME.QBX");
  for (auto write : {&WriteArtistApplication, &WriteBoardApplication}) {
    const auto end = RunUntilEnd(write);
    ASSERT_TRUE(end);
    places.insert(end->report);
  }
  fs::remove("NO_NAME.QBX");
  for (rlim_t limit : {10, 30, 35}) {  // inside the header, a label, an answer
    const auto end = RunWithFileSizeLimit(limit, &WriteArtistApplication);
    ASSERT_TRUE(end);
    places.insert(end->report);
  }
  EXPECT_EQ(places.size(), 5u);
  for (const std::string& report : places) {
    // "Runtime error NNN at SSSS:OOOO." with upper-case hexadecimal digits.
    ASSERT_EQ(report.size(), 31u) << report;
    for (int i : {26, 27, 28, 29}) EXPECT_TRUE(std::isdigit(report[i]) || (report[i] >= 'A' && report[i] <= 'F'));
  }
  EXPECT_TRUE(Names().empty());
}

// When the file cannot be written, the report and the exit code are those
// of the failure, and the file's bytes are kept in a new 0600 file in the
// state directory (made 0700), never over another; Files() says where.
TEST_F(ApplicationFileTest, AFailedFileIsKeptInTheStateDirectory) {
  FillArtistForm();
  ArtistForm.Field(1, 1).value = "kept";
  WriteArtistApplication();
  const std::string written = ReadFile("kept.QBX");
  fs::remove("kept.QBX");
  ForgetFileRecords();

  struct Way {
    const char* name;
    std::function<void()> block, unblock;
  };
  const Way ways[] = {
      {"a directory in the way", [] { fs::create_directory("kept.QBX"); }, [] { fs::remove("kept.QBX"); }},
      // Access rules do not bind root; a directory as the file's name does.
      {"a read-only directory",
       [&] {
         if (geteuid() == 0) fs::create_directory("kept.QBX");
         fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       [&] {
         fs::permissions(dir.path(), fs::perms::owner_all);
         fs::remove("kept.QBX");
       }},
  };
  std::string expected_names[] = {"kept.QBX", "kept-1.QBX"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ways[i].name);
    ways[i].block();
    PowerOn(host);
    const auto end = RunUntilEnd(&WriteArtistApplication);
    ways[i].unblock();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 5);
    EXPECT_EQ(end->report, "Runtime error 005 at 0001:0A31.");
    ASSERT_TRUE(Files().rescue_tried);
    EXPECT_EQ(Files().rescued, (state / "quilbex-apply" / expected_names[i]).string());
    EXPECT_EQ(Files().rescue_error, "");
    EXPECT_TRUE(Files().saved.empty());
  }
  const auto rescued = Rescued();
  ASSERT_EQ(rescued.size(), 2u);
  for (const auto& [name, bytes] : rescued) EXPECT_EQ(bytes, written) << name;  // the first one not overwritten
  EXPECT_EQ(fs::status(state / "quilbex-apply").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(state / "quilbex-apply" / "kept.QBX").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// No state directory to be had (a file where it would be): the report
// stands, and Files() says why nothing was kept.
TEST_F(ApplicationFileTest, ARescueThatFailsTooIsReported) {
  setenv("XDG_STATE_HOME", (state / "plain-file").c_str(), 1);
  std::ofstream(state / "plain-file") << "x";
  fs::create_directory("NO_NAME.QBX");
  const auto end = RunUntilEnd(&WriteArtistApplication);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->report, "Runtime error 005 at 0001:0A31.");
  EXPECT_TRUE(Files().rescue_tried);
  EXPECT_EQ(Files().rescued, "");
  EXPECT_NE(Files().rescue_error.find("plain-file/quilbex-apply: "), std::string::npos) << Files().rescue_error;
}

// Each file once for the lines on leaving; each writing in order, a file
// written again too, for a host that hands every one on (the web page).
TEST_F(ApplicationFileTest, EverySavedFileIsRecordedOnceWithItsFullPathAndEveryWritingInOrder) {
  ArtistForm.Field(1, 1).value = "one";
  WriteArtistApplication();
  WriteArtistApplication();
  BoardForm.Field(1, 1).value = "two";
  WriteBoardApplication();
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(Files().saved, (std::vector<std::string>{cwd + "/one.QBX", cwd + "/two.QBX"}));
  EXPECT_EQ(Files().writings, (std::vector<std::string>{cwd + "/one.QBX", cwd + "/one.QBX", cwd + "/two.QBX"}));
  EXPECT_FALSE(Files().rescue_tried);
  PowerOn(host);
  EXPECT_TRUE(Files().saved.empty());
  EXPECT_TRUE(Files().writings.empty());
}

TEST(DosFiles, ErrorNumbersFromHostErrors) {
  const std::pair<int, int> cases[] = {
      {EACCES, 5},   {EPERM, 5},   {EISDIR, 5},   {EBUSY, 5},   {ETXTBSY, 5}, {ENOENT, 3},
      {ENOTDIR, 3},  {EMFILE, 4},  {ENFILE, 4},   {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
      {EROFS, 150},  {EIO, 160},   {ENAMETOOLONG, 3},
  };
  for (const auto& [error, dos] : cases) EXPECT_EQ(DosErrorFromErrno(error, 77), dos) << error;
  EXPECT_EQ(DosErrorFromErrno(EXDEV, 77), 77);
  EXPECT_NE(DosErrorFromErrno(EXDEV, 0), 0);
  EXPECT_NE(DosErrorFromErrno(0, 0), 0);
}

TEST(DosFiles, NamesAreWrittenInUtf8) {
  EXPECT_EQ(Cp437NameToHost("abc.QBX"), "abc.QBX");
  EXPECT_EQ(Cp437NameToHost("\x82\x94\xE1"), "\xC3\xA9\xC3\xB6\xC3\x9F");  // é ö ß
  EXPECT_EQ(Cp437NameToHost("\x7F"), "\xE2\x8C\x82");                       // ⌂, as on the screen
  EXPECT_EQ(Cp437NameToHost("\xFF\x9E"), "\xC2\xA0\xE2\x82\xA7");           // no-break space, ₧
}

TEST_F(ApplicationFileTest, OnlyPlainNamesInTheCurrentDirectory) {
  fs::create_directory("sub");
  using namespace std::string_view_literals;
  for (std::string_view name : {""sv, "."sv, ".."sv, "../x.QBX"sv, "sub/x.QBX"sv, "/tmp/x.QBX"sv, "a\0b"sv}) {
    DosFile file;
    EXPECT_EQ(DosCreate(file, name), 3) << name;
    EXPECT_EQ(file.fd, -1);
  }
  EXPECT_EQ(Names(), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty("sub"));
}

TEST_F(ApplicationFileTest, NothingAppearsUntilTheFileIsClosed) {
  DosFile file;
  ASSERT_EQ(DosCreate(file, "x.QBX"), 0);
  ASSERT_EQ(DosWrite(file, "abc\r\n"), 0);
  EXPECT_FALSE(fs::exists("x.QBX"));
  ASSERT_EQ(DosClose(file), 0);
  EXPECT_EQ(Names(), std::set<std::string>{"x.QBX"});
  EXPECT_EQ(ReadFile("x.QBX"), "abc\r\n");
  EXPECT_EQ(DosWrite(file, "more"), 6);  // the handle is closed
}

// What a host's signal handler calls: the temporary file of a write cut
// short goes, by its full path wherever the run is now; a file already in
// place, or an in-place write that has no temporary file, is left alone.
TEST_F(ApplicationFileTest, AnUnfinishedFileIsRemovedForASignalHandler) {
  RemoveUnfinishedFile();  // nothing to remove
  fs::create_directory("sub");
  fs::current_path("sub");
  DosFile file;
  ASSERT_EQ(DosCreate(file, "x.QBX"), 0);
  ASSERT_EQ(DosWrite(file, "abc\r\n"), 0);
  const fs::path temp = fs::absolute(file.temp_path);
  ASSERT_TRUE(fs::exists(temp));
  fs::current_path(dir.path());
  RemoveUnfinishedFile();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_empty("sub"));
  ::close(file.fd);

  ASSERT_EQ(DosCreate(file, "y.QBX"), 0);
  ASSERT_EQ(DosWrite(file, "abc\r\n"), 0);
  ASSERT_EQ(DosClose(file), 0);
  RemoveUnfinishedFile();
  EXPECT_EQ(ReadFile("y.QBX"), "abc\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"sub", "y.QBX"}));
}

// The working directory, with a rescue directory of its own.
class RescueFirst final : public FilePlace {
 public:
  explicit RescueFirst(std::string rescue) : rescue_(std::move(rescue)) {}
  uint16_t Directory(std::string& dir) override {
    dir.clear();
    return kDosOk;
  }
  std::string RescueDirectory() const override { return rescue_; }

 private:
  std::string rescue_;
};

// A place that writes elsewhere (the door's inbox) names a rescue directory
// of its own: it is tried first, made if missing; where it fails too, the
// state directory takes the answers, and where both fail, both say why.
TEST_F(ApplicationFileTest, AFirstRescueDirectoryComesBeforeTheStateDirectory) {
  fs::create_directory("NO_NAME.QBX");  // the file cannot be written
  std::ofstream("in-the-way") << "x";
  struct Case {
    const char* name;
    std::string first;
    std::string rescued;  // "" when nothing could be kept
    std::vector<std::string> errors;
  };
  const std::string cwd = fs::current_path().string();
  const Case cases[] = {
      {"made and used", cwd + "/inbox-rescue/caller", cwd + "/inbox-rescue/caller/NO_NAME.QBX", {}},
      {"used again: a second name", cwd + "/inbox-rescue/caller", cwd + "/inbox-rescue/caller/NO_NAME-1.QBX", {}},
      {"unusable: the state directory", cwd + "/in-the-way/caller", (state / "quilbex-apply/NO_NAME.QBX").string(),
       {}},
      {"both unusable", cwd + "/in-the-way/caller", "", {cwd + "/in-the-way/caller: ", "plain-file/quilbex-apply: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rescued.empty()) {
      std::ofstream(state / "plain-file") << "x";
      setenv("XDG_STATE_HOME", (state / "plain-file").c_str(), 1);
    }
    PowerOn(host);
    RescueFirst place(c.first);
    SetFilePlace(&place);
    const auto end = RunUntilEnd(&WriteArtistApplication);
    SetFilePlace(nullptr);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 5);
    EXPECT_EQ(Files().rescued, c.rescued);
    if (!c.rescued.empty()) {
      EXPECT_EQ(ReadFile(c.rescued).substr(0, 24), "applying for artist : \r\n");
    }
    for (const std::string& e : c.errors)
      EXPECT_NE(Files().rescue_error.find(e), std::string::npos) << Files().rescue_error;
  }
}

// The lines a caller from afar gets: whether the answers were kept, never
// where; nothing when nothing had to be kept.
TEST_F(ApplicationFileTest, ACallerHearsThatTheAnswersWereKeptButNotWhere) {
  fs::create_directory("kept.QBX");
  ArtistForm.Field(1, 1).value = "kept";
  EXPECT_EQ(KeptForCallerLine("the board", "\r\n"), "");
  ASSERT_TRUE(RunUntilEnd(&WriteArtistApplication));
  EXPECT_EQ(KeptForCallerLine("the board", "\r\n"), "The board kept your answers; its sysop will pass them on.\r\n");
  EXPECT_EQ(RescueRecordLine("\n"), "quilbex-apply: the answers are kept in " + Files().rescued + "\n");
  std::ofstream(state / "plain-file") << "x";
  setenv("XDG_STATE_HOME", (state / "plain-file").c_str(), 1);
  PowerOn(host);
  ASSERT_TRUE(RunUntilEnd(&WriteArtistApplication));
  EXPECT_EQ(KeptForCallerLine("the board", "\r\n"), "Your answers could not be kept; please apply again later.\r\n");
  EXPECT_EQ(RescueRecordLine("\n").rfind("quilbex-apply: the answers could not be kept elsewhere either: ", 0), 0u);
}

}  // namespace
}  // namespace qbx
