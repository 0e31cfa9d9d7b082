// What quilbex-apply costs a terminal: the real program on a pseudo-terminal,
// this program playing the terminal (it answers the queries the program
// sends at start: DA1 always, the palette and the kitty keyboard protocol
// depending on the terminal it plays).
//
//   qbx_terminal_bench [path/to/quilbex-apply]
//
// Reports: time from start to the first frame, bytes for a typed character,
// bytes and CPU while nothing changes, peak resident memory, bytes per fade
// frame and for the whole fade (with and without a terminal palette that
// takes OSC 4), bytes per one-row scroll and per page in the info viewer.
// What the program cannot do yet (no menu, no form, no viewer) shows n/a.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

uint64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

struct Personality {
  const char* name;
  const char* colorterm;  // nullptr: unset
  const char* term;
  bool palette;  // answers OSC 4 queries (so it takes OSC 4)
  bool kitty;    // answers CSI ? u
};

constexpr Personality kTrueColor{"24-bit colour, no palette answers", "truecolor", "xterm-256color", false, false};
constexpr Personality kPaletteTerm{"24-bit colour, takes OSC 4", "truecolor", "xterm-256color", true, false};
constexpr Personality k256{"256 colours, no palette answers", nullptr, "xterm-256color", false, false};

struct Chunk {
  uint64_t at_us;
  std::string bytes;
};

// The program on a pty; we are its terminal.
class Session {
 public:
  Session(const std::string& program, const Personality& p) : p_(p) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    start_us_ = NowUs();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      std::perror("forkpty");
      std::exit(2);
    }
    if (pid_ == 0) {
      if (p.colorterm)
        setenv("COLORTERM", p.colorterm, 1);
      else
        unsetenv("COLORTERM");
      setenv("TERM", p.term, 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      std::perror("exec");
      _exit(127);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Session() {
    if (pid_ > 0 && Alive()) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    close(fd_);
  }

  uint64_t start_us() const { return start_us_; }

  // Reads output until `quiet_ms` pass without any, or `limit_ms` in all.
  std::vector<Chunk> ReadUntilQuiet(int quiet_ms, int limit_ms) {
    std::vector<Chunk> chunks;
    const uint64_t end = NowUs() + static_cast<uint64_t>(limit_ms) * 1000;
    uint64_t last = NowUs();
    for (;;) {
      const uint64_t now = NowUs();
      if (now >= end || now - last >= static_cast<uint64_t>(quiet_ms) * 1000) break;
      const uint64_t wait_until = std::min(end, last + static_cast<uint64_t>(quiet_ms) * 1000);
      pollfd pfd{fd_, POLLIN, 0};
      const int ms = static_cast<int>((wait_until - now + 999) / 1000);
      if (poll(&pfd, 1, ms) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        exited_ = true;
        break;
      }
      last = NowUs();
      chunks.push_back({last, std::string(buf, static_cast<size_t>(n))});
      Answer(chunks.back().bytes);
    }
    return chunks;
  }

  // Reads for exactly `ms` milliseconds.
  std::vector<Chunk> ReadFor(int ms) { return ReadUntilQuiet(ms, ms); }

  void Send(std::string_view keys) { [[maybe_unused]] ssize_t w = write(fd_, keys.data(), keys.size()); }

  bool Alive() {
    if (exited_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      pid_ = -1;
      return false;
    }
    return true;
  }

  // User and system CPU seconds of the program so far.
  double CpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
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

  long PeakRssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

 private:
  // Answers what a terminal of this personality answers.
  void Answer(const std::string& bytes) {
    std::string s = carry_ + bytes;
    carry_.clear();
    std::string replies;
    size_t i = 0;
    while ((i = s.find('\x1b', i)) != std::string::npos) {
      std::string_view rest(s.data() + i, s.size() - i);
      if (rest.size() < 8 && rest.find_first_of("cuhlmHrST\\") == std::string_view::npos) {
        carry_ = std::string(rest);
        break;
      }
      if (rest.starts_with("\x1b[c")) {
        replies += "\x1b[?62;22c";
      } else if (rest.starts_with("\x1b[?u")) {
        if (p_.kitty) replies += "\x1b[?" + std::to_string(kitty_flags_.back()) + "u";
      } else if (rest.starts_with("\x1b[>")) {
        kitty_flags_.push_back(std::atoi(std::string(rest.substr(3)).c_str()));
      } else if (rest.starts_with("\x1b[<u")) {
        if (kitty_flags_.size() > 1) kitty_flags_.pop_back();
      } else if (rest.starts_with("\x1b]4;")) {
        const size_t st = rest.find("\x1b\\", 1);
        if (st == std::string_view::npos) {
          carry_ = std::string(rest);
          break;
        }
        const std::string body(rest.substr(4, st - 4));
        const size_t semi = body.find(';');
        if (p_.palette && semi != std::string::npos && body.substr(semi + 1) == "?")
          replies += "\x1b]4;" + body.substr(0, semi) + ";rgb:1e1e/1e1e/2e2e\x1b\\";
      }
      ++i;
    }
    if (!replies.empty()) Send(replies);
  }

  Personality p_;
  pid_t pid_ = -1;
  int fd_ = -1;
  uint64_t start_us_ = 0;
  bool exited_ = false;
  std::string carry_;
  std::vector<int> kitty_flags_{0};
};

size_t Bytes(const std::vector<Chunk>& chunks) {
  size_t n = 0;
  for (const auto& c : chunks) n += c.bytes.size();
  return n;
}

std::string Joined(const std::vector<Chunk>& chunks) {
  std::string s;
  for (const auto& c : chunks) s += c.bytes;
  return s;
}

// Groups chunks that arrive within 4 ms of each other: one frame each.
std::vector<size_t> FrameSizes(const std::vector<Chunk>& chunks) {
  std::vector<size_t> frames;
  uint64_t last = 0;
  for (const auto& c : chunks) {
    if (frames.empty() || c.at_us - last > 4000)
      frames.push_back(c.bytes.size());
    else
      frames.back() += c.bytes.size();
    last = c.at_us;
  }
  return frames;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

void Row(const std::string& what, const std::string& value, const std::string& goal) {
  std::printf("  %-46s %14s   %s\n", what.c_str(), value.c_str(), goal.c_str());
}
std::string Num(double v, const char* unit, int decimals = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f %s", decimals, v, unit);
  return buf;
}
const std::string kNa = "n/a";

// Starts the program and waits for the intro's fade to end.
struct Faded {
  std::vector<Chunk> init;  // up to and including the first frame
  std::vector<Chunk> fade;  // everything until the title stands still
  uint64_t first_frame_us = 0;
};

Faded StartAndFade(Session& s) {
  Faded f;
  const uint64_t start = s.start_us();
  std::string seen;
  while (seen.find("\x1b[2J") == std::string::npos) {
    auto chunks = s.ReadUntilQuiet(2000, 2000);
    if (chunks.empty()) break;
    for (auto& c : chunks) {
      seen += c.bytes;
      if (f.first_frame_us == 0 && seen.find("\x1b[2J") != std::string::npos) f.first_frame_us = c.at_us - start;
      f.fade.push_back(c);
    }
  }
  auto rest = s.ReadUntilQuiet(300, 10000);
  f.fade.insert(f.fade.end(), rest.begin(), rest.end());
  return f;
}

// From the title to the menu; false if the program has no menu yet.
bool ToMenu(Session& s, std::vector<Chunk>* menu = nullptr) {
  s.Send(" ");
  auto chunks = s.ReadUntilQuiet(300, 3000);
  if (menu) *menu = chunks;
  return s.Alive() && Joined(chunks).find("apply for artist") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QBX_PROGRAM;
  signal(SIGPIPE, SIG_IGN);
  std::printf("quilbex-apply on a pseudo-terminal of 80 x 25: %s\n\n", program.c_str());

  // ---- start-up
  std::vector<double> starts;
  for (int i = 0; i < 15; ++i) {
    Session s(program, kTrueColor);
    Faded f = StartAndFade(s);
    if (f.first_frame_us) starts.push_back(static_cast<double>(f.first_frame_us) / 1000.0);
    if (i > 0) continue;
  }
  std::printf("Start-up\n");
  Row("start to first frame (median of 15)", starts.empty() ? kNa : Num(Median(starts), "ms", 2), "goal <= 5 ms");

  // ---- the fade, at rest, memory
  long peak_rss = 0;
  std::printf("\nIntro fade (about 88 frames)\n");
  for (const Personality* p : {&kPaletteTerm, &kTrueColor, &k256}) {
    Session s(program, *p);
    Faded f = StartAndFade(s);
    const std::vector<size_t> frames = FrameSizes(f.fade);
    const size_t total = Bytes(f.fade);
    const size_t first = frames.empty() ? 0 : frames.front();
    std::printf("  [%s]\n", p->name);
    Row("  whole fade, first frame included", Num(static_cast<double>(total), "bytes"),
        p->palette ? "goal <= 32 KB" : "");
    Row("  first frame", Num(static_cast<double>(first), "bytes"), "");
    if (frames.size() > 1) {
      std::vector<size_t> later(frames.begin() + 1, frames.end());
      Row("  later frames: count", Num(static_cast<double>(later.size()), ""), "");
      Row("  bytes per later frame: mean", Num(static_cast<double>(total - first) / static_cast<double>(later.size()), "bytes", 1), "");
      Row("  bytes per later frame: max", Num(static_cast<double>(*std::max_element(later.begin(), later.end())), "bytes"), "");
    }
    if (p == &kPaletteTerm) {
      const double cpu0 = s.CpuSeconds();
      auto idle = s.ReadFor(2000);
      const double cpu = s.CpuSeconds() - cpu0;
      std::printf("\nWaiting for a key at the title (2 s)\n");
      Row("bytes written", Num(static_cast<double>(Bytes(idle)), "bytes"), "goal 0");
      Row("CPU", Num(cpu / 2.0 * 100.0, "% of a core", 2), "goal 0");
      peak_rss = std::max(peak_rss, s.PeakRssKb());
      std::printf("\n");
    }
  }

  // ---- the menu and typing
  std::printf("\nMenu and form\n");
  {
    Session s(program, kTrueColor);
    StartAndFade(s);
    std::vector<Chunk> menu;
    if (!ToMenu(s, &menu)) {
      Row("menu frame", kNa, "");
    } else {
      Row("menu frame", Num(static_cast<double>(Bytes(menu)), "bytes"), "");
      const double cpu0 = s.CpuSeconds();
      auto idle = s.ReadFor(2000);
      const double cpu = s.CpuSeconds() - cpu0;
      Row("at rest at the menu (2 s): bytes", Num(static_cast<double>(Bytes(idle)), "bytes"), "goal 0");
      Row("at rest at the menu (2 s): CPU", Num(cpu / 2.0 * 100.0, "% of a core", 2), "goal 0");
      s.Send("\r");  // apply for artist
      auto form = s.ReadUntilQuiet(300, 3000);
      std::vector<size_t> typed;
      if (s.Alive() && Bytes(form) > 0) {
        Row("form page", Num(static_cast<double>(Bytes(form)), "bytes"), "");
        for (char c : std::string("quilbexfan")) {
          s.Send(std::string(1, c));
          typed.push_back(Bytes(s.ReadUntilQuiet(150, 2000)));
        }
        s.Send("\t");
        Row("field move (Tab)", Num(static_cast<double>(Bytes(s.ReadUntilQuiet(150, 2000))), "bytes"), "");
      }
      if (typed.size() > 1) {
        Row("typed character, first in the field", Num(static_cast<double>(typed.front()), "bytes"), "");
        Row("typed character, cursor in place (median)",
            Num(static_cast<double>(Median(std::vector<size_t>(typed.begin() + 1, typed.end()))), "bytes"),
            "goal 1-2");
      } else {
        Row("typed character", kNa, "goal 1-2");
      }
      peak_rss = std::max(peak_rss, s.PeakRssKb());
    }
  }

  // ---- the info viewer
  std::printf("\nInfo viewer\n");
  {
    Session s(program, kTrueColor);
    StartAndFade(s);
    bool viewer = false;
    if (ToMenu(s)) {
      s.Send("\x1b[B");
      s.ReadUntilQuiet(150, 2000);
      s.Send("\x1b[B");
      s.ReadUntilQuiet(150, 2000);
      s.Send("\r");
      auto opened = s.ReadUntilQuiet(300, 3000);
      viewer = s.Alive() && Bytes(opened) > 0;
    }
    std::vector<size_t> down, up;
    if (viewer) {
      for (int i = 0; i < 6; ++i) {
        s.Send("\x1b[B");
        const auto chunks = s.ReadUntilQuiet(200, 2000);
        if (Bytes(chunks) > 0) down.push_back(Bytes(chunks));
      }
      for (int i = 0; i < 3; ++i) {
        s.Send("\x1b[A");
        const auto chunks = s.ReadUntilQuiet(200, 2000);
        if (Bytes(chunks) > 0) up.push_back(Bytes(chunks));
      }
    }
    Row("one-row scroll down, one tap (median)", down.empty() ? kNa : Num(static_cast<double>(Median(down)), "bytes"),
        "goal <= 1.2 x (scroll sequence + new row)");
    Row("one-row scroll up, one tap (median)", up.empty() ? kNa : Num(static_cast<double>(Median(up)), "bytes"), "");
    if (viewer) {
      s.Send("\x1b[6~");
      Row("page step (PgDn)", Num(static_cast<double>(Bytes(s.ReadUntilQuiet(200, 2000))), "bytes"), "");
      const double cpu0 = s.CpuSeconds();
      auto idle = s.ReadFor(2000);
      const double cpu = s.CpuSeconds() - cpu0;
      Row("at rest in the viewer (2 s): bytes", Num(static_cast<double>(Bytes(idle)), "bytes"), "goal 0");
      Row("at rest in the viewer (2 s): CPU", Num(cpu / 2.0 * 100.0, "% of a core", 2), "goal <= 1%");
      peak_rss = std::max(peak_rss, s.PeakRssKb());
    } else {
      Row("page step (PgDn)", kNa, "");
      Row("at rest in the viewer", kNa, "goal <= 1%");
    }
  }

  std::printf("\nMemory\n");
  Row("peak resident memory", peak_rss > 0 ? Num(static_cast<double>(peak_rss), "KB") : kNa, "goal <= 2048 KB");
  return 0;
}
