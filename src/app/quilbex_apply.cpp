// quilbex-apply: apply to quilbex as an artist or a board.
//
// The command line: no arguments runs the program full screen in the
// terminal; --plain runs its other front end, questions as lines of text;
// --door or --telnet serves a caller on a socket or pipe instead, --window
// opens a window of its own, --serve-web serves the web page; the options
// below are read from one table, so a new one is a new row (its
// value, if it takes one, comes as --name=VALUE or as the next argument).
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hosts/door/door_host.h"
#include "hosts/door/inbox.h"
#include "hosts/terminal/terminal_host.h"
#include "plain/plain_mode.h"
#include "plain/plain_terminal.h"
#include "serve/web_options.h"
#include "shell/program_flow.h"

#ifndef QBX_VERSION
#define QBX_VERSION "unknown"
#endif
// Where the window program and the web server are installed, from the
// directory of this one.
#ifndef QBX_WINDOW_FROM_BIN
#define QBX_WINDOW_FROM_BIN "../libexec/quilbex-apply"
#endif

namespace {

struct Options {
  bool help = false;
  bool version = false;
  bool door = false;  // --door or --telnet: a caller on a socket or pipe
  bool idle_given = false;
  qbx::door::DoorOptions serve;
  bool window = false;
  bool plain = false;  // --plain: questions as lines of text
  std::string_view aspect;  // for the window: "4:3" or "square"
  bool serve_web = false;
  bool web_option = false;  // one of the web server's own options was given
  qbx::serve::WebServerOptions web;
};

// The web server's limits: whole numbers in a range.
template <auto Field, unsigned long Least, unsigned long Most>
std::string SetWebCount(Options& o, std::string_view value, std::string_view name) {
  unsigned long n = 0;
  std::string error = qbx::serve::ReadCount(name, value, Least, Most, n);
  if (error.empty()) o.web.*Field = static_cast<std::remove_reference_t<decltype(o.web.*Field)>>(n);
  o.web_option = true;
  return error;
}

std::string SetIdle(Options& o, std::string_view value) {
  const std::string text(value);
  char* end = nullptr;
  const double minutes = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(minutes >= 0 && minutes <= 24 * 60))
    return "option '--idle' takes minutes from 0 (never) to 1440, not '" + text + "'";
  o.serve.idle_minutes = minutes;
  o.idle_given = true;
  return {};
}

struct OptionRow {
  std::string_view name;   // "--name"
  std::string_view short_name;  // "-x", or empty
  std::string_view value;  // what its value is called in the usage; empty: a flag
  std::string_view help;
  // Stores the option; returns an error text, or "" when the value is good.
  std::string (*apply)(Options& options, std::string_view value);
};

constexpr OptionRow kOptions[] = {
    {"--help", "-h", "", "show this help and exit",
     [](Options& o, std::string_view) { return (o.help = true, std::string()); }},
    {"--version", "-V", "", "show the version and exit",
     [](Options& o, std::string_view) { return (o.version = true, std::string()); }},
    {"--plain", "", "", "ask the questions as lines of text: for screen readers, any terminal, scripts",
     [](Options& o, std::string_view) { return (o.plain = true, std::string()); }},
    {"--door", "", "DROPFILE", "serve a board's caller (DOOR32.SYS or DOOR.SYS)",
     [](Options& o, std::string_view v) { return (o.serve.drop_file = v, o.door = true, std::string()); }},
    {"--telnet", "", "", "standard input and output speak telnet",
     [](Options& o, std::string_view) { return (o.serve.telnet = o.door = true, std::string()); }},
    {"--inbox", "", "DIR", "write applications to DIR, a directory per caller",
     [](Options& o, std::string_view v) { return (o.serve.inbox = v, std::string()); }},
    {"--idle", "", "MINUTES", "a caller idle this long is sent back (default 5)", SetIdle},
    {"--window", "", "", "the VGA screen itself, in a window (SDL2)",
     [](Options& o, std::string_view) { return (o.window = true, std::string()); }},
    {"--aspect", "", "SHAPE", "with --window: 4:3 as a VGA monitor (default) or square",
     [](Options& o, std::string_view v) {
       o.aspect = v;
       return v == "4:3" || v == "square" ? std::string() : "--aspect is 4:3 or square, not '" + std::string(v) + "'";
     }},
    {"--serve-web", "", "ADDR:PORT", "serve the web page and take its applications into --inbox",
     [](Options& o, std::string_view v) { return (o.serve_web = true, qbx::serve::SetListen(o.web, v)); }},
    {"--page", "", "DIR", "with --serve-web: the page's files (default: where installed)",
     [](Options& o, std::string_view v) { return (o.web.page = v, o.web_option = true, std::string()); }},
    {"--max-body", "", "BYTES", "with --serve-web: the largest application (default 16384)",
     [](Options& o, std::string_view v) {
       return SetWebCount<&qbx::serve::WebServerOptions::max_body, 1, 1 << 20>(o, v, "--max-body");
     }},
    {"--per-hour", "", "N", "with --serve-web: applications an hour from one address (default 10, 0: any)",
     [](Options& o, std::string_view v) {
       return SetWebCount<&qbx::serve::WebServerOptions::per_hour, 0, 1000000>(o, v, "--per-hour");
     }},
    {"--connections", "", "N", "with --serve-web: connections at once (default 64)",
     [](Options& o, std::string_view v) {
       return SetWebCount<&qbx::serve::WebServerOptions::connections, 1, 10000>(o, v, "--connections");
     }},
    {"--timeout", "", "SECONDS", "with --serve-web: time for a whole request to arrive (default 10)",
     [](Options& o, std::string_view v) {
       return SetWebCount<&qbx::serve::WebServerOptions::request_seconds, 1, 3600>(o, v, "--timeout");
     }},
    {"--trust-proxy", "", "", "with --serve-web: the client is the last X-Forwarded-For entry",
     [](Options& o, std::string_view) { return (o.web.trust_proxy = o.web_option = true, std::string()); }},
};

constexpr std::string_view kAbout =
    "Apply to the scene group quilbex as an artist or as a board: a full-screen\n"
    "80 x 25 text-mode form in this terminal (UTF-8, at least 80 x 25 cells).\n"
    "\n"
    "Keys: Up/Down and Enter in the menu, Esc quits. In a form, type to fill a\n"
    "field; Tab, Enter or Down: next field; Up: previous; PgUp/PgDn: pages;\n"
    "Esc drops the field's changes and asks \"Are you done?\". Info screen: hold\n"
    "Up/Down, PgUp/PgDn, Home/End, Esc leaves. Ctrl-C ends the program.\n"
    "\n"
    "--plain asks the same questions line by line, with no screen drawing: each\n"
    "question says its limit; an empty line keeps the answer shown, \"-\" clears\n"
    "it, \"<\" goes back one question. With standard input not a terminal, each\n"
    "line answers the next question; input that ends before \"yes\" writes\n"
    "nothing (exit status 1).\n"
    "\n"
    "A confirmed form is written to HANDLE.QBX in the current directory. If that\n"
    "fails, the answers are kept in $XDG_STATE_HOME/quilbex-apply/ (by default\n"
    "~/.local/state/quilbex-apply/). Files written are named on leaving.\n";

// The usage fits an 80-column terminal: no line is longer than this.
constexpr size_t kUsageColumns = 79;

std::string Usage() {
  std::string text = "Usage: quilbex-apply [OPTION]...\n\n";
  text += kAbout;
  text += "\nOptions:\n";
  auto left_of = [](const OptionRow& o) {
    std::string left = "  " + (o.short_name.empty() ? std::string("    ") : std::string(o.short_name) + ", ");
    left += o.name;
    if (!o.value.empty()) left += " " + std::string(o.value);
    return left;
  };
  size_t width = 0;
  for (const OptionRow& o : kOptions) width = std::max(width, left_of(o).size() + 2);
  for (const OptionRow& o : kOptions) {
    std::string line = left_of(o);
    // The help, word by word, wrapped under itself.
    std::string_view help = o.help;
    while (!help.empty()) {
      line.resize(width, ' ');
      const size_t room = kUsageColumns - width;
      size_t cut = help.size();
      if (cut > room) {
        cut = help.rfind(' ', room);
        if (cut == std::string_view::npos || cut == 0) cut = room;
      }
      line += help.substr(0, cut);
      help.remove_prefix(cut);
      while (!help.empty() && help.front() == ' ') help.remove_prefix(1);
      text += line + "\n";
      line.clear();
    }
  }
  text += "\nSee quilbex-apply(1) for more.\n";
  return text;
}

// A bad command line: the error and where to look, short enough to stay
// on the screen; exit status 2.
int UsageError(const std::string& error) {
  std::fprintf(stderr, "quilbex-apply: %s\nTry 'quilbex-apply --help' for more.\n", error.c_str());
  return 2;
}

// Reads argv into `options`; returns an error line, or "" when all is well.
std::string Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const size_t equals = arg.find('=');
    const std::string_view name = arg.starts_with("--") ? arg.substr(0, equals) : arg;
    const OptionRow* row = nullptr;
    for (const OptionRow& o : kOptions)
      if (o.name == name || (!o.short_name.empty() && o.short_name == name)) row = &o;
    if (!row) {
      return arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                  : "unexpected argument '" + std::string(arg) + "'";
    }
    std::string_view value;
    if (row->value.empty()) {
      if (equals != std::string_view::npos) return "option '" + std::string(name) + "' takes no value";
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return "option '" + std::string(name) + "' needs a value (" + std::string(row->value) + ")";
    }
    if (std::string error = row->apply(options, value); !error.empty()) return error;
  }
  return {};
}

// A program of our own that `quilbex-apply` runs for --window and
// --serve-web, so that SDL, HTTP and their libraries cost the terminal
// program nothing. It is looked for beside this program (a build
// directory), then where it is installed. Returns only if it cannot be
// started.
int RunHelperProgram(std::string_view name, std::vector<std::string> args, std::string_view what,
                     std::string_view package) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  if (dir.find('/') == std::string::npos) dir = "/nonexistent/";  // never a program from the working directory
  dir.erase(dir.rfind('/') + 1);
  const std::string beside = dir + std::string(name);
  // bin/../libexec/... named as libexec/..., for the message below.
  std::string installed = dir;
  std::string_view from_bin = QBX_WINDOW_FROM_BIN;
  while (from_bin.starts_with("../") && installed.size() > 1) {
    installed.pop_back();
    installed.erase(installed.rfind('/') + 1);
    from_bin.remove_prefix(3);
  }
  installed += std::string(from_bin) + "/" + std::string(name);
  for (const std::string& path : {beside, installed}) {
    if (access(path.c_str(), X_OK) != 0) continue;
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    std::fprintf(stderr, "quilbex-apply: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "quilbex-apply: %.*s is not available: %s is not installed (Debian package %.*s)\n",
               static_cast<int>(what.size()), what.data(), installed.c_str(), static_cast<int>(package.size()),
               package.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error = Parse(argc, argv, options);
  if (error.empty() && !options.aspect.empty() && !options.window) error = "--aspect is for the window (--window)";
  if (error.empty() && options.window && (options.door || !options.serve.inbox.empty()))
    error = "--window serves no callers: leave out --door, --telnet and --inbox";
  if (error.empty() && options.serve_web && (options.door || options.window || options.plain || options.idle_given))
    error = "--serve-web runs the web server alone: leave out --door, --telnet, --window, --plain and --idle";
  if (error.empty() && options.serve_web && options.serve.inbox.empty())
    error = "--serve-web needs --inbox DIR, where the applications go";
  if (error.empty() && options.web_option && !options.serve_web)
    error = "--page, --max-body, --per-hour, --connections, --timeout and --trust-proxy are for --serve-web";
  if (error.empty() && options.window && options.plain) error = "--plain and --window are two ways to show it: choose one";
  if (error.empty() && options.plain && !options.door && !options.serve.inbox.empty())
    error = "--plain with --inbox serves no SSH callers: leave out --inbox, or serve a door (--door, --telnet)";
  if (!error.empty()) return UsageError(error);
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    std::fputs("quilbex-apply " QBX_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.door) {
    options.serve.plain = options.plain;
    return qbx::door::RunDoor(
        options.serve,
        [](const qbx::door::Call& call) {
          qbx::RunProgram({.handle = call.alias, .received_by = call.board, .files = call.inbox});
        },
        [](const qbx::door::Call& call, qbx::plain::LineChannel& channel) {
          return qbx::plain::RunPlain(channel, {.handle = call.alias, .received_by = call.board, .files = call.inbox});
        });
  }
  if (options.idle_given && options.serve.inbox.empty())
    return UsageError("option '--idle' works with --inbox, --door or --telnet");
  if (options.window) {
    return RunHelperProgram("quilbex-apply-window", {"--aspect=" + std::string(options.aspect.empty() ? "4:3" : options.aspect)},
                            "the window",
                            "quilbex-apply-window; a build makes it where SDL2 is, libsdl2-dev");
  }
  if (options.serve_web) {
    options.web.inbox = options.serve.inbox;
    return RunHelperProgram("quilbex-apply-web-server", qbx::serve::ServerArguments(options.web), "the web server",
                            "quilbex-apply-web; a build makes it where libmicrohttpd is, libmicrohttpd-dev");
  }
  if (options.plain) return qbx::plain::RunPlainOnStandardStreams();
  if (options.serve.inbox.empty()) return qbx::RunInTerminal(STDIN_FILENO, STDOUT_FILENO, [] { qbx::RunProgram(); });

  // An SSH caller: the terminal host, the applications into the inbox.
  static qbx::door::Inbox inbox;
  std::string inbox_error;
  if (!inbox.Open(options.serve.inbox, 0, inbox_error)) {
    std::fprintf(stderr, "quilbex-apply: %s\n", inbox_error.c_str());
    return qbx::door::kExitCannotStart;
  }
  // A caller who wrote nothing leaves no directory behind.
  std::atexit([] { inbox.Close(); });
  const qbx::RemoteCaller caller{.idle_minutes = options.serve.idle_minutes};
  return qbx::RunInTerminal(
      STDIN_FILENO, STDOUT_FILENO,
      [] { qbx::RunProgram({.received_by = "the group's inbox", .files = &inbox}); }, &caller);
}
