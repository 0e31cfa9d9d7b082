// What quilbex-apply costs a terminal, next to programs that do the same
// jobs: each runs on a pseudo-terminal of 80 x 25 and this program plays the
// terminal (it answers DA1 always, palette queries and the kitty keyboard
// query depending on the terminal it plays, and sends cursor keys in the
// form the program asked for).
//
//   qbx_terminal_bench [--runs N] [--idle SECONDS] [path/to/quilbex-apply]
//
// Peers, where installed: `dialog --form` (the artist form's first page:
// same labels and widths) for typing and field moves, `less` (the info
// screen's text) for one-line scrolls; all three for start-up, CPU at rest
// and memory. Every figure is the median of N runs, the programs taking
// turns, so a busy machine slows them alike.
//
// Standard output: a Markdown section, ready for the README. Progress goes
// to standard error.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "display/images.h"
#include "forms/form_tables.h"
#include "hosts/ansi/terminal_output.h"
#include "pty_session.h"

namespace {

using qbx::test_support::NowUs;
using qbx::test_support::PtySession;
using qbx::test_support::TerminalKind;

// The terminal this program plays. Every program sees the same environment
// (kTerm, kColorTerm, kLocale); only the answers differ.
constexpr TerminalKind kTrueColor{};
constexpr TerminalKind kPaletteTerm{.tells_palette = true,
                                    .palette = TerminalKind::UniformPalette({0x1e, 0x1e, 0x2e})};

constexpr const char* kTerm = "xterm-256color";
constexpr const char* kColorTerm = "truecolor";
constexpr const char* kLocale = "C.UTF-8";

// A program on a pty, in `dir`, with us as its terminal. The same terminal
// and locale for every program, and none of the user's settings: no rc
// files, no history, no input preprocessor.
qbx::test_support::SessionOptions Program(const std::vector<std::string>& argv, const TerminalKind& kind,
                                          const std::string& dir) {
  return {.argv = argv,
          .kind = kind,
          .dir = dir,
          .env = {{"TERM", kTerm},
                  {"COLORTERM", kColorTerm},
                  {"LANG", kLocale},
                  {"LC_ALL", kLocale},
                  {"HOME", dir},
                  {"LESSHISTFILE", "-"}},
          .unset = {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "DIALOGRC", "DIALOGOPTS", "LINES", "COLUMNS", "TMUX",
                    "STY", "ESCDELAY"}};
}

// Bytes the program sent from chunk `from` on.
size_t BytesSince(const PtySession& s, size_t from) { return s.Text(from, s.chunks().size()).size(); }

// Reads until `quiet_ms` pass without output (or `limit_ms` in all); the
// bytes that came.
size_t ReadQuiet(PtySession& s, int quiet_ms, int limit_ms) {
  const size_t from = s.chunks().size();
  s.ReadUntilQuiet(quiet_ms, limit_ms);
  return BytesSince(s, from);
}

// The first screen: everything until the output, having drawn at least a
// row's worth of characters, pauses for `quiet_ms`. Its end is when the
// first frame stood complete on the terminal. False if nothing was drawn.
bool ReadFirstScreen(PtySession& s, int quiet_ms = 8, int limit_ms = 5000) {
  const size_t printed = s.screen.printed();
  const uint64_t end = NowUs() + static_cast<uint64_t>(limit_ms) * 1000;
  for (;;) {
    const uint64_t now = NowUs();
    if (now >= end || s.closed()) break;
    uint64_t until = end;
    if (s.screen.printed() - printed >= 80) {
      until = std::min(end, s.chunks().back().at_us + static_cast<uint64_t>(quiet_ms) * 1000);
      if (now >= until) break;
    }
    s.ReadOnce(static_cast<int>((until - now + 999) / 1000));
  }
  return s.screen.printed() - printed >= 80;
}

// Cursor keys as a terminal sends them: SS3 in application cursor mode.
std::string Up(const PtySession& s) { return s.screen.Mode(1) ? "\x1bOA" : "\x1b[A"; }
std::string Down(const PtySession& s) { return s.screen.Mode(1) ? "\x1bOB" : "\x1b[B"; }

// CPU seconds of the program so far, all threads: the scheduler's
// nanosecond count where the kernel keeps it, else the clock ticks.
double CpuSeconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  double ns = 0;
  bool have = false;
  if (DIR* d = opendir((proc + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(proc + "/task/" + e->d_name + "/schedstat");
      double run = 0;
      if (f >> run) {
        ns += run;
        have = true;
      }
    }
    closedir(d);
  }
  if (have) return ns / 1e9;
  std::ifstream f(proc + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close_paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakRssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Sizes of the frames among chunks [from, to): chunks that arrive within
// 4 ms of each other make one frame.
std::vector<size_t> FrameSizes(const PtySession& s, size_t from, size_t to) {
  std::vector<size_t> frames;
  uint64_t last = 0;
  for (size_t i = from; i < to; ++i) {
    const PtySession::Chunk& c = s.chunks()[i];
    if (frames.empty() || c.at_us - last > 4000)
      frames.push_back(c.size());
    else
      frames.back() += c.size();
    last = c.at_us;
  }
  return frames;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each figure's values, one per run (or per sample); reported as medians.
class Figures {
 public:
  void Add(const std::string& key, double v) { values_[key].push_back(v); }
  void AddMedian(const std::string& key, const std::vector<double>& v) {
    if (!v.empty()) Add(key, Median(v));
  }
  std::optional<double> Get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return Median(it->second);
  }

 private:
  std::map<std::string, std::vector<double>> values_;
};

// Milliseconds from start to the end of the first screen, and its bytes;
// -1 if nothing was drawn.
double FirstFrameMs(PtySession& s, size_t* bytes = nullptr) {
  if (!ReadFirstScreen(s)) return -1;
  if (bytes) *bytes = s.output().size();
  return static_cast<double>(s.chunks().back().at_us - s.start_us()) / 1000.0;
}

// CPU in % of a core and bytes written while nobody types.
void MeasureRest(PtySession& s, Figures& fig, const std::string& key, int idle_ms) {
  const double cpu0 = CpuSeconds(s.pid());
  const uint64_t t0 = NowUs();
  const size_t from = s.chunks().size();
  s.ReadFor(idle_ms);
  const double cpu = CpuSeconds(s.pid()) - cpu0;
  const double secs = static_cast<double>(NowUs() - t0) / 1e6;
  fig.Add(key + ".cpu", cpu / secs * 100.0);
  fig.Add(key + ".bytes", static_cast<double>(BytesSince(s, from)));
}

// ---------------------------------------------------------------- quilbex-apply

// Starts the program and waits for the intro's fade to end: from the first
// frame until the title stands still.
void StartAndFade(PtySession& s) {
  ReadFirstScreen(s);
  s.ReadUntilQuiet(300, 10000);
}

// From the title to the menu; false if the program has no menu. The menu's
// bytes go to `menu`.
bool ToMenu(PtySession& s, size_t* menu = nullptr) {
  const size_t from = s.chunks().size();
  s.Send(" ");
  const size_t bytes = ReadQuiet(s, 300, 3000);
  if (menu) *menu = bytes;
  return s.Alive() && s.Text(from, s.chunks().size()).find("apply for artist") != std::string::npos;
}

size_t Step(PtySession& s, std::string_view keys, int quiet_ms = 150) {
  s.Send(keys);
  return ReadQuiet(s, quiet_ms, 2000);
}

void OursFade(const std::string& program, const std::string& dir, const TerminalKind& kind, const std::string& key,
              Figures& fig, long& rss, int idle_ms) {
  PtySession s(Program({program}, kind, dir));
  StartAndFade(s);
  const std::vector<size_t> frames = FrameSizes(s, 0, s.chunks().size());
  if (frames.size() < 2) return;
  const size_t total = s.output().size();
  std::vector<size_t> later(frames.begin() + 1, frames.end());
  fig.Add(key + ".total", static_cast<double>(total));
  fig.Add(key + ".first", static_cast<double>(frames.front()));
  fig.Add(key + ".frames", static_cast<double>(later.size()));
  fig.Add(key + ".per_frame", static_cast<double>(total - frames.front()) / static_cast<double>(later.size()));
  fig.Add(key + ".max_frame", static_cast<double>(*std::max_element(later.begin(), later.end())));
  if (kind.tells_palette) MeasureRest(s, fig, "ours.title", idle_ms);
  rss = std::max(rss, PeakRssKb(s.pid()));
}

void OursForm(const std::string& program, const std::string& dir, Figures& fig, long& rss, int idle_ms) {
  PtySession s(Program({program}, kTrueColor, dir));
  StartAndFade(s);
  size_t menu = 0;
  if (!ToMenu(s, &menu)) return;
  fig.Add("ours.menu_frame", static_cast<double>(menu));
  MeasureRest(s, fig, "ours.menu", idle_ms);
  const size_t page = Step(s, "\r", 300);  // apply for artist
  if (!s.Alive() || page == 0) return;
  fig.Add("ours.form_page", static_cast<double>(page));
  std::vector<double> typed;
  for (char c : std::string("quilbexfan")) typed.push_back(static_cast<double>(Step(s, std::string(1, c))));
  fig.Add("ours.typed_first", typed.front());
  fig.AddMedian("ours.typed", std::vector<double>(typed.begin() + 1, typed.end()));
  std::vector<double> moves;
  for (int i = 0; i < 3; ++i) moves.push_back(static_cast<double>(Step(s, Down(s))));
  fig.AddMedian("ours.field_move", moves);
  fig.Add("ours.page_change", static_cast<double>(Step(s, "\x1b[6~", 300)));
  rss = std::max(rss, PeakRssKb(s.pid()));
}

void OursViewer(const std::string& program, const std::string& dir, Figures& fig, long& rss, int idle_ms) {
  PtySession s(Program({program}, kTrueColor, dir));
  StartAndFade(s);
  if (!ToMenu(s)) return;
  Step(s, Down(s));
  Step(s, Down(s));
  if (Step(s, "\r", 300) == 0 || !s.Alive()) return;
  // One tap each; the program takes a lone press as a key held for one
  // step, so the quiet gap must outlast its release guess.
  std::vector<double> down, up;
  for (int i = 0; i < 6; ++i) down.push_back(static_cast<double>(Step(s, Down(s), 250)));
  for (int i = 0; i < 3; ++i) up.push_back(static_cast<double>(Step(s, Up(s), 250)));
  fig.AddMedian("ours.scroll_down", down);
  fig.AddMedian("ours.scroll_up", up);
  fig.Add("ours.viewer_page", static_cast<double>(Step(s, "\x1b[6~", 300)));
  MeasureRest(s, fig, "ours.viewer", idle_ms);
  rss = std::max(rss, PeakRssKb(s.pid()));
}

// ---------------------------------------------------------------- the peers

// dialog --form with the artist form's first page: its labels and widths,
// one field a row, as the program lays them out.
std::vector<std::string> DialogForm() {
  std::vector<std::string> argv = {"dialog", "--form", "apply for artist", "20", "78", "8"};
  const int count = qbx::ArtistForm.FieldCount(1);
  for (int i = 1; i <= count; ++i) {
    const qbx::FormField& f = qbx::ArtistForm.Field(1, i);
    const std::string y = std::to_string(i);
    const std::string w = std::to_string(f.width);
    for (const std::string& a : {f.label, y, std::string("1"), std::string(), y, std::string("17"), w, w})
      argv.push_back(a);
  }
  return argv;
}

void DialogRun(const std::string& dir, Figures& fig, int idle_ms) {
  PtySession s(Program(DialogForm(), kTrueColor, dir));
  if (!ReadFirstScreen(s)) return;
  s.ReadUntilQuiet(300, 3000);
  if (!s.Alive()) return;
  std::vector<double> typed;
  for (char c : std::string("quilbexfan")) typed.push_back(static_cast<double>(Step(s, std::string(1, c))));
  fig.Add("dialog.typed_first", typed.front());
  fig.AddMedian("dialog.typed", std::vector<double>(typed.begin() + 1, typed.end()));
  std::vector<double> moves;
  for (int i = 0; i < 3; ++i) moves.push_back(static_cast<double>(Step(s, Down(s))));
  fig.AddMedian("dialog.field_move", moves);
  MeasureRest(s, fig, "dialog.rest", idle_ms);
  if (s.Alive()) fig.Add("dialog.rss", static_cast<double>(PeakRssKb(s.pid())));
}

void LessRun(const std::string& dir, const std::string& text, Figures& fig, int idle_ms) {
  PtySession s(Program({"less", text}, kTrueColor, dir));
  if (!ReadFirstScreen(s)) return;
  s.ReadUntilQuiet(300, 3000);
  if (!s.Alive()) return;
  std::vector<double> down, j;
  for (int i = 0; i < 6; ++i) down.push_back(static_cast<double>(Step(s, Down(s))));
  for (int i = 0; i < 3; ++i) j.push_back(static_cast<double>(Step(s, "j")));
  fig.AddMedian("less.scroll_down", down);
  fig.AddMedian("less.scroll_j", j);
  MeasureRest(s, fig, "less.rest", idle_ms);
  if (s.Alive()) fig.Add("less.rss", static_cast<double>(PeakRssKb(s.pid())));
}

// The info screen as a plain text file: 73 lines, trailing blanks dropped.
std::string WriteInfoText(const std::string& dir) {
  const std::string path = dir + "/info.txt";
  std::ofstream out(path, std::ios::binary);
  const qbx::ScreenImage& img = qbx::NfoImage;
  for (int row = 1; row <= img.rows; ++row) {
    std::string line;
    for (int col = 1; col <= qbx::kScreenColumns; ++col) line += qbx::term::GlyphUtf8(img.At(col, row).ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  return path;
}

// ---------------------------------------------------------------- report

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

std::string FirstLineOf(const std::string& command) {
  std::string line;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    if (std::fgets(buf, sizeof buf, p)) line = buf;
    pclose(p);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string Machine() {
  utsname u{};
  uname(&u);
  std::string cpu = "unknown CPU";
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  // The cores this program may use, as nproc counts them.
  cpu_set_t set;
  CPU_ZERO(&set);
  const long cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return std::string(u.sysname) + " " + u.release + " " + u.machine + ", " + std::to_string(cores) +
         (cores == 1 ? " core, " : " cores, ") + cpu;
}

std::string Today() {
  char buf[32];
  const time_t t = time(nullptr);
  tm utc{};
  gmtime_r(&t, &utc);
  strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
  return buf;
}

struct Unit {
  const char* suffix;
  int decimals;
};
constexpr Unit kMs{" ms", 2};
constexpr Unit kBytes{" B", 0};
constexpr Unit kCpu{" %", 2};
constexpr Unit kKb{" KB", 0};

std::string Format(std::optional<double> v, Unit u) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f%s", u.decimals, *v, u.suffix);
  return buf;
}

// quilbex-apply's figure over the peer's, as shown: "–" when it means
// nothing (a peer at zero, or a figure missing).
std::string Ratio(std::optional<double> ours, std::optional<double> peer, Unit u) {
  if (!ours || !peer) return "–";
  const double scale = std::pow(10.0, u.decimals);
  const double a = std::round(*ours * scale) / scale, b = std::round(*peer * scale) / scale;
  if (b == 0) return a == 0 ? "equal" : "–";
  char buf[64];
  const double r = a / b;
  std::snprintf(buf, sizeof buf, r < 0.095 ? "%.3f×" : r < 9.95 ? "%.2f×" : "%.0f×", r);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = QBX_PROGRAM;
  int runs = 5;
  double idle_s = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--idle" && i + 1 < argc) {
      idle_s = std::max(0.5, std::atof(argv[++i]));
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: %s [--runs N] [--idle SECONDS] [path/to/quilbex-apply]\n", argv[0]);
      return 0;
    } else {
      program = a;
    }
  }
  // The programs start in a directory of their own.
  {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(program, ec);
    if (!ec) program = absolute.string();
  }
  signal(SIGPIPE, SIG_IGN);
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: not an executable program\n", program.c_str());
    return 2;
  }
  const int idle_ms = static_cast<int>(idle_s * 1000);

  char dir_template[] = "/tmp/qbx-bench-XXXXXX";
  if (!mkdtemp(dir_template)) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string dir = dir_template;
  const std::string text = WriteInfoText(dir);

  // Others' work slows everything alike, but say how busy the machine was.
  std::string load = "unknown";
  if (std::ifstream f("/proc/loadavg"); f) f >> load;
  const bool have_dialog = OnPath("dialog");
  const bool have_less = OnPath("less");
  Figures fig;

  // Start-up: short runs, the programs taking turns.
  const int starts = std::max(5, 3 * runs);
  std::fprintf(stderr, "start-up: %d runs each\n", starts);
  for (int i = 0; i < starts; ++i) {
    {
      PtySession s(Program({program}, kTrueColor, dir));
      size_t bytes = 0;
      if (const double ms = FirstFrameMs(s, &bytes); ms >= 0) {
        fig.Add("ours.start", ms);
        fig.Add("ours.start_bytes", static_cast<double>(bytes));
      }
    }
    if (have_dialog) {
      PtySession s(Program(DialogForm(), kTrueColor, dir));
      if (const double ms = FirstFrameMs(s); ms >= 0) fig.Add("dialog.start", ms);
    }
    if (have_less) {
      PtySession s(Program({"less", text}, kTrueColor, dir));
      if (const double ms = FirstFrameMs(s); ms >= 0) fig.Add("less.start", ms);
    }
  }

  for (int r = 1; r <= runs; ++r) {
    std::fprintf(stderr, "run %d of %d\n", r, runs);
    long rss = 0;
    OursFade(program, dir, kPaletteTerm, "ours.fade_osc4", fig, rss, idle_ms);
    OursFade(program, dir, kTrueColor, "ours.fade_rgb", fig, rss, idle_ms);
    OursForm(program, dir, fig, rss, idle_ms);
    OursViewer(program, dir, fig, rss, idle_ms);
    if (rss > 0) fig.Add("ours.rss", static_cast<double>(rss));
    if (have_dialog) DialogRun(dir, fig, idle_ms);
    if (have_less) LessRun(dir, text, fig, idle_ms);
  }
  std::filesystem::remove_all(dir);

  // ---- the report
  std::string dialog_version = have_dialog ? FirstLineOf("dialog --version 2>&1") : "";
  if (const size_t colon = dialog_version.find(": "); colon != std::string::npos) dialog_version.erase(0, colon + 2);
  const std::string less_version = have_less ? FirstLineOf("less --version 2>&1") : "";
  auto Get = [&](const std::string& k) { return fig.Get(k); };
  const std::string not_installed = "not installed";

  std::printf("## Performance\n\n");
  std::printf("Measured %s by `bench/run`; medians of %d runs (start-up: %d), the\n", Today().c_str(), runs, starts);
  std::printf("programs taking turns.\n\n");
  std::printf("- Machine: %s; load average %s when the run began\n", Machine().c_str(), load.c_str());
  std::printf("- Peers: %s; %s\n", have_dialog ? ("dialog " + dialog_version).c_str() : "dialog not installed",
              have_less ? less_version.c_str() : "less not installed");
  std::printf("- Terminal: a pseudo-terminal of 80 x 25, `TERM=%s`, `COLORTERM=%s`,\n", kTerm, kColorTerm);
  std::printf("  `LC_ALL=%s` for every program. It answers no palette queries, so\n", kLocale);
  std::printf("  quilbex-apply sends 24-bit colours, its costliest mode, except on the\n");
  std::printf("  \"OSC 4 answered\" rows.\n");
  std::printf("- Ratio: quilbex-apply's figure over the peer's; below 1, quilbex-apply\n");
  std::printf("  costs less; \"–\" where the peer's figure is zero.\n\n");

  std::printf("| Figure | quilbex-apply | dialog --form | less | ÷ dialog | ÷ less |\n");
  std::printf("|---|--:|--:|--:|--:|--:|\n");
  enum Peers { kNone, kDialog, kLess, kBoth };
  auto Line = [&](const char* what, const std::string& ours_key, Unit u, Peers peers, const std::string& dialog_key,
                  const std::string& less_key) {
    const auto ours = Get(ours_key);
    const bool d = peers == kDialog || peers == kBoth;
    const bool l = peers == kLess || peers == kBoth;
    const std::optional<double> dv = d && have_dialog ? Get(dialog_key) : std::nullopt;
    const std::optional<double> lv = l && have_less ? Get(less_key) : std::nullopt;
    const std::string dcell = !d ? "n/a" : have_dialog ? Format(dv, u) : not_installed;
    const std::string lcell = !l ? "n/a" : have_less ? Format(lv, u) : not_installed;
    std::printf("| %s | %s | %s | %s | %s | %s |\n", what, Format(ours, u).c_str(), dcell.c_str(), lcell.c_str(),
                d ? Ratio(ours, dv, u).c_str() : "", l ? Ratio(ours, lv, u).c_str() : "");
  };
  Line("Start to first frame", "ours.start", kMs, kBoth, "dialog.start", "less.start");
  Line("Bytes per typed character (cursor in place)", "ours.typed", kBytes, kDialog, "dialog.typed", "");
  Line("Bytes per field move (Down)", "ours.field_move", kBytes, kDialog, "dialog.field_move", "");
  Line("Bytes per page change (artist form page 1 → 2, PgDn)", "ours.page_change", kBytes, kNone, "", "");
  Line("Bytes per one-row scroll (Down, info screen)", "ours.scroll_down", kBytes, kLess, "", "less.scroll_down");
  Line("Bytes per fade frame, OSC 4 answered", "ours.fade_osc4.per_frame", kBytes, kNone, "", "");
  Line("Bytes for the whole fade, OSC 4 answered", "ours.fade_osc4.total", kBytes, kNone, "", "");
  Line("Bytes per fade frame, 24-bit repaint", "ours.fade_rgb.per_frame", kBytes, kNone, "", "");
  Line("Bytes for the whole fade, 24-bit repaint", "ours.fade_rgb.total", kBytes, kNone, "", "");
  Line("CPU at rest at the menu (dialog: in its form)", "ours.menu.cpu", kCpu, kDialog, "dialog.rest.cpu", "");
  Line("CPU at rest in the info viewer (less: in its text)", "ours.viewer.cpu", kCpu, kLess, "", "less.rest.cpu");
  Line("Peak resident memory", "ours.rss", kKb, kBoth, "dialog.rss", "less.rss");

  std::printf("\nThe first frame ends when the output, having drawn at least a row,\n");
  std::printf("pauses for 8 ms. CPU is in %% of one core over %.0f s at rest. dialog shows\n", idle_s);
  std::printf("the artist form's first page (same labels and widths); less shows the info\n");
  std::printf("screen as plain text (73 lines, no colours) and has no pages to change.\n");
  std::printf("quilbex-apply's peak memory is the largest of its runs through the fade,\n");
  std::printf("the form and the viewer.");
  if (have_less)
    std::printf(" less echoes a cursor key's escape sequence on its\nprompt line before it scrolls; with `j` one line costs it %s.",
                Format(Get("less.scroll_j"), kBytes).c_str());
  std::printf("\n\n");

  std::printf("quilbex-apply alone, with its goals (\"missed\" where this run missed one):\n\n");
  std::printf("| Figure | quilbex-apply | Goal |\n|---|--:|---|\n");
  auto Alone = [&](const char* what, const std::string& key, Unit u, const std::string& goal,
                   const std::function<bool(double)>& met = {}) {
    const auto v = Get(key);
    const bool missed = met && v && !met(std::round(*v * std::pow(10.0, u.decimals)) / std::pow(10.0, u.decimals));
    std::printf("| %s | %s | %s%s |\n", what, Format(v, u).c_str(), goal.c_str(), missed ? " (missed)" : "");
  };
  auto AtMost = [](double limit) { return [limit](double v) { return v <= limit; }; };
  // Start-up against the best peer measured in this run.
  std::optional<double> best_peer;
  for (const char* key : {"dialog.start", "less.start"})
    if (const auto v = Get(key); v && (!best_peer || *v < *best_peer)) best_peer = *v;
  if (best_peer)
    Alone("Start to first frame", "ours.start", kMs,
          "at most 0.6× the best peer's (" + Format(0.6 * *best_peer, kMs) + ")", AtMost(0.6 * *best_peer));
  else
    Alone("Start to first frame", "ours.start", kMs, "at most 0.6× the best peer's (no peer measured)");
  Alone("First frame, the start-up queries included", "ours.start_bytes", kBytes, "");
  Alone("Typed character, first in the field", "ours.typed_first", kBytes, "");
  Alone("Typed character, cursor in place", "ours.typed", kBytes, "1 to 2 B");
  std::printf("| Bytes at rest at the title / the menu / in the viewer | %s / %s / %s | 0 |\n",
              Format(Get("ours.title.bytes"), {"", 0}).c_str(), Format(Get("ours.menu.bytes"), {"", 0}).c_str(),
              Format(Get("ours.viewer.bytes"), kBytes).c_str());
  Alone("CPU at rest at the title", "ours.title.cpu", kCpu, "0", AtMost(0));
  Alone("CPU at rest at the menu", "ours.menu.cpu", kCpu, "0", AtMost(0));
  Alone("CPU at rest in the info viewer", "ours.viewer.cpu", kCpu, "0", AtMost(0));
  Alone("Peak resident memory", "ours.rss", kKb, "at most 2048 KB", AtMost(2048));
  Alone("Whole fade, OSC 4 answered", "ours.fade_osc4.total", kBytes, "at most 32 KB", AtMost(32 * 1024));
  Alone("Fade frames written, OSC 4 answered (after the first)", "ours.fade_osc4.frames", {"", 0}, "");
  Alone("Largest fade frame, OSC 4 answered", "ours.fade_osc4.max_frame", kBytes, "");
  Alone("Fade frames written, 24-bit repaint (after the first)", "ours.fade_rgb.frames", {"", 0}, "");
  Alone("Largest fade frame, 24-bit repaint", "ours.fade_rgb.max_frame", kBytes, "");
  Alone("Menu drawn over the title", "ours.menu_frame", kBytes, "");
  Alone("Artist form page 1 drawn over the menu", "ours.form_page", kBytes, "");
  Alone("One-row scroll up (Up, info screen)", "ours.scroll_up", kBytes, "");
  Alone("Page step in the info viewer (PgDn)", "ours.viewer_page", kBytes, "");
  std::fflush(stdout);
  return 0;
}
