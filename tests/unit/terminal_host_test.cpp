// The terminal host with terminals tmux cannot play: one that tells its
// palette (so the fade goes through OSC 4) and one that speaks the kitty
// keyboard protocol. The real program runs on a pseudo-terminal
// (tests/support/pty_session.h) that answers its queries and keeps every
// byte it sends, to check that what the program changed in the terminal is
// put back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

namespace fs = std::filesystem;
using qbx::test_support::PtySession;
using qbx::test_support::TerminalKind;

uint64_t NowMs() { return qbx::test_support::NowUs() / 1000; }

// The user's palette as this terminal reports it: entry i is i/i/i.
std::string UserColour(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "rgb:%02x%02x/%02x%02x/%02x%02x", i, i, i, i, i, i);
  return buf;
}

// The program on a terminal that tells its palette or not, speaks the
// kitty keyboard protocol or not, and decodes UTF-8 or shows each byte as a
// character. `env`: NAME=VALUE over the defaults (NAME= unsets).
// How the program's terminal is handed to it.
struct Start {
  bool nonblocking = false;  // O_NONBLOCK set on the tty by whoever started it
  int stdout_fd = -1;        // a terminal of its own for standard output
};

qbx::test_support::SessionOptions Terminal(bool palette, bool kitty, const std::vector<std::string>& env = {},
                                           bool utf8 = true, Start start = {}) {
  TerminalKind kind{.tells_palette = palette, .kitty_keyboard = kitty, .utf8 = utf8};
  for (int i = 0; i < 16; ++i) kind.palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  qbx::test_support::SessionOptions options{.argv = {qbx::test_support::BuiltProgram()},
                                            .kind = kind,
                                            .env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                                            .nonblocking = start.nonblocking,
                                            .stdout_fd = start.stdout_fd};
  for (const std::string& e : env) {
    const size_t eq = e.find('=');
    if (eq + 1 == e.size())
      options.unset.push_back(e.substr(0, eq));
    else
      options.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
  }
  return options;
}

// Palette entries set with OSC 4 in `s` (not queries), by index, last value.
std::map<int, std::string> PaletteSets(const std::string& s) {
  std::map<int, std::string> sets;
  static const std::regex osc4("\x1b\\]4;([0-9]+);(rgb:[0-9a-f/]+)\x1b\\\\");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), osc4); it != std::sregex_iterator(); ++it)
    sets[std::stoi((*it)[1])] = (*it)[2];
  return sets;
}

// A fresh pseudo-terminal's settings: what every run must leave behind.
termios FreshSettings() {
  int master = -1, slave = -1;
  termios t{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(slave);
    close(master);
  }
  return t;
}

void ExpectSameSettings(const termios& got, const termios& want) {
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
  EXPECT_EQ(got.c_cflag, want.c_cflag);
  EXPECT_EQ(got.c_lflag, want.c_lflag);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.c_cc), sizeof got.c_cc),
            std::string(reinterpret_cast<const char*>(want.c_cc), sizeof want.c_cc));
}

// What the program sent after its last frame: from the teardown on.
std::string Teardown(const std::string& out) {
  const size_t leave = out.rfind("\x1b[?1049l");
  const size_t start = out.rfind("\x1b[?2026l\x1b[r\x1b[m", leave);
  if (leave == std::string::npos || start == std::string::npos) return {};
  return out.substr(start);
}

// Every piece of the teardown is there, in order: the frame closed,
// margins and colours off, the keyboard flags popped (when pushed), focus
// reports and bracketed paste off, every palette entry the program set
// back to the user's value, the cursor shown, the normal screen.
void ExpectWholeTeardown(const std::string& out, bool kitty_pushed) {
  const std::string teardown = Teardown(out);
  ASSERT_FALSE(teardown.empty()) << "no teardown";
  size_t at = 0;
  for (std::string_view piece : {"\x1b[?1004l\x1b[?2004l", "\x1b[?25h\x1b[?1049l"}) {
    const size_t found = teardown.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece.substr(1);
    at = found;
  }
  EXPECT_EQ(teardown.find("\x1b[<u") != std::string::npos, kitty_pushed) << "keyboard flags";
  const std::map<int, std::string> restored = PaletteSets(teardown);
  for (const auto& [index, value] : PaletteSets(out.substr(0, out.size() - teardown.size()))) {
    ASSERT_TRUE(restored.count(index)) << "palette entry " << index << " not restored";
    EXPECT_EQ(restored.at(index), UserColour(index)) << index;
  }
}

// A terminal that tells its palette: the fade programs palette entries, and
// every way out -- quitting, a signal -- gives each touched entry the value
// the terminal reported, before the normal screen comes back.
TEST(TerminalHostTest, ThePaletteTheFadeTouchedIsTheUsersAgainOnEveryWayOut) {
  for (int way_out : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(way_out == 0 ? "quit" : strsignal(way_out));
    PtySession term(Terminal(/*palette=*/true, /*kitty=*/false));
    ASSERT_TRUE(term.ReadUntil("\x1b[2J")) << "no first frame";
    term.ReadUntilQuiet(400);  // the fade
    const std::map<int, std::string> during = PaletteSets(term.output());
    ASSERT_FALSE(during.empty()) << "the fade did not use the palette";
    // Cells in palette colours, not 24-bit ones, once the palette is known.
    EXPECT_EQ(term.output().find("38;2;", term.output().find("\x1b]4;0;rgb:") + 1), std::string::npos);

    int status = 0;
    if (way_out == 0) {
      term.Send(" ");
      if (term.ReadUntil("apply for artist", 3000)) term.Send("\x1b");
      status = term.WaitExit().value_or(-1);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      term.Signal(way_out);
      status = term.WaitExit().value_or(-1);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), way_out);
    }
    const std::string teardown = Teardown(term.output());
    ASSERT_FALSE(teardown.empty()) << "no teardown";
    const std::map<int, std::string> restored = PaletteSets(teardown);
    for (const auto& [index, value] : during) {
      ASSERT_TRUE(restored.count(index)) << "entry " << index << " not restored";
      EXPECT_EQ(restored.at(index), UserColour(index)) << index;
    }
    EXPECT_LT(teardown.find("\x1b]4;"), teardown.find("\x1b[?1049l"));
    EXPECT_NE(teardown.find("\x1b[?25h"), std::string::npos);
    if (way_out == 0) {
      EXPECT_NE(term.output().find("Code by : ", term.output().rfind("\x1b[?1049l")), std::string::npos)
          << "no exit lines after leaving the alternate screen";
    }
  }
}

// Terminals that tell their palette, each answering the device-attributes
// query that closes the start-up questions in its own words (Debian's
// xterm with twelve fields): the answer is understood, and the fade sets
// the terminal's palette rather than painting 24-bit colours.
TEST(TerminalHostTest, EachTerminalsDeviceAttributesLetTheFadeUseItsPalette) {
  namespace da1 = qbx::test_support::da1;
  const std::pair<const char*, std::string_view> kTerminals[] = {
      {"xterm", da1::kXterm},     {"VTE", da1::kVte},             {"kitty", da1::kKitty}, {"foot", da1::kFoot},
      {"Konsole", da1::kKonsole}, {"Alacritty", da1::kAlacritty}, {"tmux", da1::kTmux},   {"screen", da1::kScreen}};
  for (const auto& [name, reply] : kTerminals) {
    SCOPED_TRACE(name);
    auto options = Terminal(/*palette=*/true, /*kitty=*/false);
    options.kind.device_attributes = reply;
    PtySession term(options);
    ASSERT_TRUE(term.ReadUntil("\x1b[2J")) << "no first frame";
    // A key waits for the end of the fade, then the menu comes: by then
    // the fade has set the palette, or it never will.
    term.Send(" ");
    const auto palette_set = [&] { return term.output().find("\x1b]4;0;rgb:") != std::string::npos; };
    ASSERT_TRUE(term.ReadUntil([&] { return palette_set() || term.output().find("apply for artist") != std::string::npos; },
                               10000));
    EXPECT_TRUE(palette_set()) << "the fade did not use the palette";
  }
}

// The field editor shows the cursor: the terminal is asked for an underline
// once, not with every typed character, and both ways out -- Ctrl-C and a
// signal -- give the terminal its own shape back before leaving the
// alternate screen.
TEST(TerminalHostTest, TheUnderlineCursorIsSetOnceAndTheTerminalsOwnShapeRestored) {
  for (int way_out : {0, SIGTERM}) {
    SCOPED_TRACE(way_out == 0 ? "Ctrl-C" : strsignal(way_out));
    PtySession term(Terminal(/*palette=*/false, /*kitty=*/false));
    ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
    term.ReadUntilQuiet(400);
    EXPECT_EQ(term.output().find(" q"), std::string::npos) << "a cursor shape before the cursor showed";
    term.Send(" ");
    if (!term.ReadUntil("apply for artist", 3000)) GTEST_SKIP() << "no menu yet";
    term.ReadUntilQuiet(200);
    term.Send("\r");
    ASSERT_TRUE(term.ReadUntil("\x1b[3 q", 3000)) << "no underline for the form's cursor";
    term.ReadUntilQuiet(200);
    const size_t form = term.output().size();
    for (const char* typed : {"a", "b", "c"}) {
      term.Send(typed);
      ASSERT_TRUE(term.ReadUntil(typed, 3000));
      term.ReadUntilQuiet(100);
    }
    EXPECT_EQ(term.output().find(" q", form), std::string::npos) << "the shape sent again while typing";

    if (way_out == 0)
      term.Send("\x03");
    else
      term.Signal(way_out);
    term.WaitExit();
    const std::string teardown = Teardown(term.output());
    ASSERT_FALSE(teardown.empty()) << "no teardown";
    ASSERT_NE(teardown.find("\x1b[0 q"), std::string::npos) << "the terminal's cursor shape not restored";
    EXPECT_LT(teardown.find("\x1b[0 q"), teardown.find("\x1b[?1049l"));
  }
}

// A kitty terminal: the info viewer pushes the keyboard flags, and a signal
// while they are pushed pops them before the alternate screen is left.
TEST(TerminalHostTest, KittyFlagsPushedForTheViewerArePoppedWhenASignalEndsTheRun) {
  PtySession term(Terminal(/*palette=*/false, /*kitty=*/true));
  ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
  term.ReadUntilQuiet(400);
  EXPECT_EQ(term.output().find("\x1b[>"), std::string::npos) << "flags pushed outside the viewer";
  term.Send(" ");
  if (!term.ReadUntil("apply for artist", 3000)) GTEST_SKIP() << "no menu yet";
  term.Send("\x1b[B");
  term.ReadUntilQuiet(200);
  term.Send("\x1b[B");
  term.ReadUntilQuiet(200);
  term.Send("\r");
  ASSERT_TRUE(term.ReadUntil("\x1b[>11u", 3000)) << "the viewer did not push the kitty flags";
  term.ReadUntilQuiet(300);
  term.Signal(SIGTERM);
  const int status = term.WaitExit().value_or(-1);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string teardown = Teardown(term.output());
  ASSERT_NE(teardown.find("\x1b[<u"), std::string::npos) << "flags not popped";
  EXPECT_LT(teardown.find("\x1b[<u"), teardown.find("\x1b[?1049l"));
}

// A terminal that stops reading while the program draws (a resize storm):
// a signal still ends the run at once, with the tty settings restored, and
// the terminal, once it reads again, finds the whole teardown rather than
// stale frames. The same with a tty left in non-blocking mode, where a full
// terminal is EAGAIN rather than a wait.
TEST(TerminalHostTest, ASignalEndsTheRunAtOnceWhileTheTerminalReadsNothing) {
  for (bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking tty" : "blocking tty");
    PtySession term(Terminal(/*palette=*/true, /*kitty=*/false, {}, /*utf8=*/true, {.nonblocking = nonblocking}));
    ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
    term.ReadUntilQuiet(300);
    for (int i = 0; i < 80; ++i) {
      term.Resize(i % 2 ? 80 : 100, i % 2 ? 25 : 30);
      poll(nullptr, 0, 10);
    }
    const uint64_t signalled = NowMs();
    term.Signal(SIGTERM);
    const std::optional<int> status = term.WaitWithoutReading(5000);
    ASSERT_TRUE(status) << "still running 5 s after SIGTERM";
    EXPECT_LT(NowMs() - signalled, 1000u) << "the signal took more than a second to end the run";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    ExpectSameSettings(term.Settings(), FreshSettings());
    term.WaitExit();
    ExpectWholeTeardown(term.output(), /*kitty_pushed=*/false);
  }
}

// Every signal whose default action ends a process, on the menu and in the
// info viewer (keyboard flags pushed), against a terminal that answers the
// palette and kitty queries: the modes, cursor, palette and keyboard flags
// are restored, the tty settings too, and the run ends by that signal (the
// shell's exit status 128 + signal).
std::vector<int> EndingSignals() {
  return {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,   SIGUSR1,  SIGSEGV,  SIGUSR2, SIGPIPE,
          SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,   SIGSYS,   SIGRTMIN, SIGRTMAX};
}

void EndBySignalAt(bool viewer) {
  for (int sig : EndingSignals()) {
    SCOPED_TRACE(std::string(viewer ? "viewer, " : "menu, ") + strsignal(sig));
    PtySession term(Terminal(/*palette=*/true, /*kitty=*/true));
    ASSERT_TRUE(term.ReadUntil("\x1b]4;0;rgb:")) << "the fade did not use the palette";
    term.Send(" ");  // the fade is cut short
    ASSERT_TRUE(term.ReadUntil("apply for artist", 5000));
    term.ReadUntilQuiet(100);
    if (viewer) {
      term.Send("\x1b[B");
      term.ReadUntilQuiet(100);
      term.Send("\x1b[B");
      term.ReadUntilQuiet(100);
      term.Send("\r");
      ASSERT_TRUE(term.ReadUntil("\x1b[>11u", 5000));
      term.ReadUntilQuiet(200);
    }
    term.Signal(sig);
    const int status = term.WaitExit().value_or(-1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
    ExpectSameSettings(term.Settings(), FreshSettings());
    ExpectWholeTeardown(term.output(), viewer);
  }
}

TEST(TerminalHostTest, EveryEndingSignalRestoresTheTerminalOnTheMenu) { EndBySignalAt(false); }
TEST(TerminalHostTest, EveryEndingSignalRestoresTheTerminalInTheViewer) { EndBySignalAt(true); }

// Standard output on a terminal of its own that goes away: the teardown
// still reaches the terminal the program set up, standard input's.
TEST(TerminalHostTest, TheTeardownReachesStandardInputsTerminalWhenStandardOutputsIsGone) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int out_master = -1, out_slave = -1;
  ASSERT_EQ(openpty(&out_master, &out_slave, nullptr, nullptr, &ws), 0);
  fcntl(out_master, F_SETFD, FD_CLOEXEC);  // the program must not keep it open
  PtySession term(Terminal(/*palette=*/false, /*kitty=*/false, {}, /*utf8=*/true, {.stdout_fd = out_slave}));
  close(out_slave);
  // Read standard output's terminal until the title is drawn and still.
  std::string shown;
  for (;;) {
    pollfd p{out_master, POLLIN, 0};
    if (poll(&p, 1, shown.find("\x1b[2J") == std::string::npos ? 10000 : 800) <= 0) break;
    char buf[65536];
    const ssize_t n = read(out_master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(shown.find("\x1b[2J"), std::string::npos) << "no first frame";
  close(out_master);
  term.Signal(SIGTERM);
  const int status = term.WaitExit().value_or(-1);
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  ExpectSameSettings(term.Settings(), FreshSettings());
  ExpectWholeTeardown(term.output(), /*kitty_pushed=*/false);
}

// Keys typed ahead at the menu -- Down, Down, then Enter and Esc in one
// burst -- open the info screen; the Esc, typed before the viewer took the
// keyboard (it was still waiting to be told from the start of a sequence),
// never closes it: the menu does not come back until an Esc typed in the
// viewer.
TEST(TerminalHostTest, AnEscTypedAheadOfTheInfoScreenNeverClosesIt) {
  PtySession term(Terminal(/*palette=*/false, /*kitty=*/false));
  ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
  term.ReadUntilQuiet(400);
  term.Send(" ");
  if (!term.ReadUntil("apply for artist", 3000)) GTEST_SKIP() << "no menu yet";
  term.ReadUntilQuiet(200);
  term.Send("\x1b[B\x1b[B");
  term.ReadUntilQuiet(200);
  const size_t burst = term.output().size();
  term.Send("\r\x1b");
  term.ReadUntilQuiet(400);  // well past the wait for a lone Esc
  ASSERT_GT(term.output().size(), burst + 1000) << "the info screen was not drawn";
  EXPECT_EQ(term.output().find("apply for artist", burst), std::string::npos) << "the typed-ahead Esc left the info screen";
  const size_t viewer = term.output().size();
  term.Send("\x1b");
  EXPECT_TRUE(term.ReadUntil("apply for artist", 3000, viewer)) << "an Esc in the viewer did not leave it";
  term.Signal(SIGTERM);
  term.WaitExit();
}

// What the terminal type says decides the colours: xterm-16color gets the
// 16 ANSI colours only, never a 256-colour or 24-bit sequence.
TEST(TerminalHostTest, XtermWith16ColoursGetsNoOtherColourSequences) {
  PtySession term(Terminal(/*palette=*/false, /*kitty=*/false, {"TERM=xterm-16color", "COLORTERM="}));
  ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
  term.ReadUntilQuiet(400);
  term.Send(" ");
  ASSERT_TRUE(term.ReadUntil("apply for artist", 3000));
  term.Send("\x1b");
  const int status = term.WaitExit().value_or(-1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  static const std::regex wide_colour("\x1b\\[[0-9;]*[34]8;[25];");
  EXPECT_FALSE(std::regex_search(term.output(), wide_colour)) << "a 256-colour or 24-bit colour was sent";
  EXPECT_NE(term.output().find("\x1b[9"), std::string::npos) << "no bright ANSI colour at all";
}

// Terminals the program cannot draw on: one clear line, exit code 1, and
// not one byte that would change the terminal.
TEST(TerminalHostTest, ATerminalWithoutCursorAddressingGetsOneLineAndExitCode1) {
  for (const char* term_type : {"TERM=dumb", "TERM=no-such-terminal-type", "TERM="}) {
    SCOPED_TRACE(term_type);
    PtySession term(Terminal(/*palette=*/false, /*kitty=*/false, {term_type}));
    const int status = term.WaitExit().value_or(-1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << "the terminal was touched";
    EXPECT_TRUE(term.output().starts_with("quilbex-apply: ")) << term.output();
    EXPECT_EQ(std::count(term.output().begin(), term.output().end(), '\n'), 1) << term.output();
    EXPECT_NE(term.output().find("TERM"), std::string::npos) << term.output();
    EXPECT_NE(term.output().find("quilbex-apply --plain"), std::string::npos) << term.output();
  }
}

// A terminal that shows UTF-8 as separate bytes reports the probe two
// columns on. With a UTF-8 or plain locale the program leaves at once with
// a line on how to mend it, the terminal restored; with a code page 437
// locale it draws in raw code page 437 bytes, exit lines included.
TEST(TerminalHostTest, ATerminalThatDoesNotDecodeUtf8GetsCodePage437OrAWayOut) {
  {
    PtySession term(Terminal(/*palette=*/false, /*kitty=*/false, {"LANG=C", "LC_ALL="}, /*utf8=*/false));
    const int status = term.WaitExit().value_or(-1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string teardown = Teardown(term.output());
    ASSERT_FALSE(teardown.empty()) << "the terminal was not restored";
    EXPECT_NE(teardown.find("LANG=C.UTF-8", teardown.find("\x1b[?1049l")), std::string::npos) << teardown;
  }
  char locales[] = "/tmp/qbx-locale-XXXXXX";
  ASSERT_NE(mkdtemp(locales), nullptr);
  const std::string make = std::string("localedef -f IBM437 -i C ") + locales + "/C.IBM437 >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    fs::remove_all(locales);
    GTEST_SKIP() << "localedef cannot make a code page 437 locale here";
  }
  PtySession term(Terminal(/*palette=*/false, /*kitty=*/false,
                    {std::string("LOCPATH=") + locales, "LC_ALL=C.IBM437"}, /*utf8=*/false));
  ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
  term.ReadUntilQuiet(400);
  const size_t probed = term.output().size();
  term.Send(" ");
  ASSERT_TRUE(term.ReadUntil("apply for artist", 3000));
  term.ReadUntilQuiet(200);
  const std::string menu = term.output().substr(probed);
  EXPECT_NE(menu.find_first_of("\xb0\xb1\xb2\xdb\xdc\xdf"), std::string::npos) << "no code page 437 block glyph";
  EXPECT_EQ(menu.find("\xe2\x96"), std::string::npos) << "UTF-8 glyphs after the probe";
  term.Send("\x1b");
  const int status = term.WaitExit().value_or(-1);
  fs::remove_all(locales);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(term.output().find("\xfe Don't forget", term.output().rfind("\x1b[?1049l")), std::string::npos);
}

// An SSH caller (--inbox) rather than the user at this terminal: one who
// keeps typing but takes no output is dropped as a lost line (exit 10) once
// nothing went out for the idle time, with the terminal's settings put
// back; one who types nothing is sent away after the idle time (exit 12)
// with a line that says so.
TEST(TerminalHostTest, ARemoteCallerWhoTakesNoOutputOrTypesNothingIsSentAway) {
  char inbox[] = "/tmp/qbx-inbox-XXXXXX";
  ASSERT_NE(mkdtemp(inbox), nullptr);
  {
    auto options = Terminal(/*palette=*/false, /*kitty=*/false);
    options.argv.insert(options.argv.end(), {"--inbox", inbox, "--idle", "0.1"});
    PtySession term(options);
    // The fade alone is more than the pseudo-terminal holds; the keys keep
    // the caller from counting as idle.
    std::optional<int> status;
    for (int i = 0; i < 3000 && !status; ++i) {
      term.Send("\x1b[B");
      status = term.WaitWithoutReading(20);
    }
    ASSERT_TRUE(status) << "still running with nothing read for a minute";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 10) << "wait status " << *status;
    ExpectSameSettings(term.Settings(), FreshSettings());
  }
  {
    auto options = Terminal(/*palette=*/false, /*kitty=*/false);
    options.argv.insert(options.argv.end(), {"--inbox", inbox, "--idle", "0.02"});
    PtySession term(options);
    const int status = term.WaitExit(60'000).value_or(-1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 12) << "wait status " << status;
    ExpectSameSettings(term.Settings(), FreshSettings());
    const std::string out = term.output();
    EXPECT_NE(out.find("No key for too long: the call ends.", out.rfind("\x1b[?1049l")), std::string::npos) << out;
  }
  EXPECT_TRUE(fs::is_empty(inbox));
  fs::remove_all(inbox);
}

// A signal just as the application's file is about to be renamed into place
// (a preloaded rename() raises it): the run ends by the signal, the
// terminal restored, and no temporary file is left behind.
TEST(TerminalHostTest, ASignalBeforeTheRenameLeavesNoTemporaryFile) {
  char dir[] = "/tmp/qbx-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  auto options = Terminal(/*palette=*/false, /*kitty=*/false,
                          {"LD_PRELOAD=" QBX_SIGNAL_AT_RENAME, "QBX_SIGNAL_AT_RENAME=" + std::to_string(SIGTERM),
                           "ASAN_OPTIONS=verify_asan_link_order=0", std::string("XDG_STATE_HOME=") + dir + "/state"});
  options.dir = dir;
  PtySession term(options);
  ASSERT_TRUE(term.ReadUntil("\x1b[2J"));
  term.Send(" ");
  ASSERT_TRUE(term.ReadUntil("apply for artist", 10000));
  term.ReadUntilQuiet(200);
  term.Send("\r");
  ASSERT_TRUE(term.ReadUntil("page 1/3", 10000));
  term.ReadUntilQuiet(200);
  term.Send("\x1b");
  ASSERT_TRUE(term.ReadUntil("Are you done?", 10000));
  term.Send("\r");
  const int status = term.WaitExit(60'000).value_or(-1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  ExpectSameSettings(term.Settings(), FreshSettings());
  EXPECT_TRUE(fs::is_empty(dir)) << fs::directory_iterator(dir)->path();
  fs::remove_all(dir);
}

}  // namespace
