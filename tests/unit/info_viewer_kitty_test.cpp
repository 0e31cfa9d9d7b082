// The real program on a pseudo-terminal that speaks the kitty keyboard
// protocol: held keys in the info viewer come from press, repeat and
// release events, so a held arrow scrolls smoothly until it is let go.
//
// The test plays the terminal: it answers the program's queries, keeps the
// flag stack the program pushes and pops, and keeps a model of the screen
// from the program's output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "display/images.h"
#include "hosts/terminal/input_decoder.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// An 80 x 25 terminal screen: what the program's output leaves on it, plus
// the kitty flag stack and a count of the region scrolls it was asked for.
class TerminalModel {
 public:
  TerminalModel() { Erase(1, 1, kScreenRows, kScreenColumns); }

  // Takes output bytes; the answers a terminal would send go to `replies`.
  void Feed(std::string_view bytes, std::string& replies) {
    for (char c : bytes) Byte(static_cast<uint8_t>(c), replies);
  }

  char32_t At(int row, int column) const { return cells_[row - 1][column - 1]; }
  const std::string& BackgroundAt(int row, int column) const { return bgs_[row - 1][column - 1]; }
  std::u32string Row(int row) const { return std::u32string(cells_[row - 1], kScreenColumns); }
  int kitty_flags() const { return flags_.back(); }
  size_t kitty_depth() const { return flags_.size() - 1; }
  // Scrolls of a region or the screen (SU, SD, a line feed at the bottom
  // margin, IL, DL) by one row, and by more than one.
  int single_scrolls = 0;
  int multi_scrolls = 0;
  std::vector<std::string> ignored;  // sequences the model does not know
  bool kitty = true;  // answers the kitty keyboard protocol's query

 private:
  enum class State { Ground, Esc, EscInter, Csi, Osc, OscEsc, Str, StrEsc };

  void Byte(uint8_t b, std::string& replies) {
    switch (state_) {
      case State::Ground:
        if (b == 0x1B) {
          state_ = State::Esc;
        } else if (b < 0x20) {
          Control(b);
        } else {
          Utf8(b);
        }
        return;
      case State::Esc:
        if (b == '[') {
          state_ = State::Csi;
          seq_.clear();
        } else if (b == ']') {
          state_ = State::Osc;
          seq_.clear();
        } else if (b == 'P' || b == '_' || b == '^' || b == 'X') {
          state_ = State::Str;
        } else if (b >= 0x20 && b <= 0x2F) {
          state_ = State::EscInter;  // charset designations and the like
        } else {
          if (b == '7') saved_ = {row_, col_};
          if (b == '8') std::tie(row_, col_) = saved_, wrap_ = false;
          if (b == 'M') ReverseIndex();
          if (b == 'D') LineFeed();
          if (b == 'E') col_ = 1, LineFeed();
          state_ = State::Ground;
        }
        return;
      case State::EscInter:
        if (b >= 0x30) state_ = State::Ground;
        return;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          Csi(static_cast<char>(b), replies);
          state_ = State::Ground;
        } else {
          seq_.push_back(static_cast<char>(b));
        }
        return;
      case State::Osc:
        if (b == 0x07) {
          Osc(replies);
          state_ = State::Ground;
        } else if (b == 0x1B) {
          state_ = State::OscEsc;
        } else {
          seq_.push_back(static_cast<char>(b));
        }
        return;
      case State::OscEsc:
        Osc(replies);
        state_ = State::Ground;
        return;
      case State::Str:
        if (b == 0x1B) state_ = State::StrEsc;
        if (b == 0x07) state_ = State::Ground;
        return;
      case State::StrEsc:
        state_ = b == '\\' ? State::Ground : State::Str;
        return;
    }
  }

  void Control(uint8_t b) {
    switch (b) {
      case '\r':
        col_ = 1;
        wrap_ = false;
        break;
      case '\n':
      case 0x0B:
      case 0x0C:
        LineFeed();
        break;
      case '\b':
        if (col_ > 1) --col_;
        wrap_ = false;
        break;
      default:
        break;
    }
  }

  void Utf8(uint8_t b) {
    if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8_left_ == 0) Print(utf8_);
      return;
    }
    utf8_left_ = 0;
    if (b < 0x80) return Print(b);
    if ((b & 0xE0) == 0xC0) utf8_ = b & 0x1F, utf8_left_ = 1;
    else if ((b & 0xF0) == 0xE0) utf8_ = b & 0x0F, utf8_left_ = 2;
    else if ((b & 0xF8) == 0xF0) utf8_ = b & 0x07, utf8_left_ = 3;
  }

  void Print(char32_t ch) {
    if (wrap_) {
      col_ = 1;
      LineFeed();
    }
    cells_[row_ - 1][col_ - 1] = ch;
    bgs_[row_ - 1][col_ - 1] = bg_;
    last_ = ch;
    if (col_ < kScreenColumns)
      ++col_;
    else
      wrap_ = true;
  }

  void LineFeed() {
    wrap_ = false;
    if (row_ == bottom_)
      ScrollUp(top_, bottom_, 1);
    else if (row_ < kScreenRows)
      ++row_;
  }

  void ReverseIndex() {
    if (row_ == top_)
      ScrollDown(top_, bottom_, 1);
    else if (row_ > 1)
      --row_;
  }

  void ScrollUp(int top, int bottom, int n) {
    (n == 1 ? single_scrolls : multi_scrolls) += 1;
    for (int r = top; r <= bottom; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) {
        cells_[r - 1][c - 1] = r + n <= bottom ? cells_[r + n - 1][c - 1] : U' ';
        bgs_[r - 1][c - 1] = r + n <= bottom ? bgs_[r + n - 1][c - 1] : bg_;
      }
  }

  void ScrollDown(int top, int bottom, int n) {
    (n == 1 ? single_scrolls : multi_scrolls) += 1;
    for (int r = bottom; r >= top; --r)
      for (int c = 1; c <= kScreenColumns; ++c) {
        cells_[r - 1][c - 1] = r - n >= top ? cells_[r - n - 1][c - 1] : U' ';
        bgs_[r - 1][c - 1] = r - n >= top ? bgs_[r - n - 1][c - 1] : bg_;
      }
  }

  void Erase(int row1, int col1, int row2, int col2) {
    for (int r = row1; r <= row2; ++r)
      for (int c = (r == row1 ? col1 : 1); c <= (r == row2 ? col2 : kScreenColumns); ++c)
        if (r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenColumns) {
          cells_[r - 1][c - 1] = U' ';
          bgs_[r - 1][c - 1] = bg_;
        }
  }

  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

  void Csi(char final, std::string& replies) {
    const std::string raw = seq_;
    char prefix = 0;
    std::string body = raw;
    if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=')) {
      prefix = body[0];
      body.erase(0, 1);
    }
    const bool has_intermediate = body.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos;
    // Parameters; of one with sub-parameters (1:3) the first number counts.
    std::vector<int> p;
    {
      std::string cur;
      bool sub = false;
      for (char c : body + ";") {
        if (c == ';') {
          p.push_back(cur.empty() ? -1 : std::atoi(cur.c_str()));
          cur.clear();
          sub = false;
        } else if (c == ':') {
          sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
          cur.push_back(c);
        }
      }
    }
    auto arg = [&](size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
    auto arg0 = [&](size_t i) { return i < p.size() && p[i] >= 0 ? p[i] : 0; };

    if (final == 'u') {
      if (prefix == '?') {
        if (kitty) replies += "\x1b[?" + std::to_string(flags_.back()) + "u";
      } else if (prefix == '>') {
        flags_.push_back(arg0(0));
      } else if (prefix == '<') {
        for (int n = arg(0, 1); n > 0 && flags_.size() > 1; --n) flags_.pop_back();
      } else if (prefix == '=') {
        const int f = arg0(0), mode = arg(1, 1);
        int& top = flags_.back();
        top = mode == 1 ? f : mode == 2 ? (top | f) : (top & ~f);
      } else {
        std::tie(row_, col_) = saved_;  // SCORC
        wrap_ = false;
      }
      return;
    }
    if (prefix != 0 || has_intermediate) {
      if (final == 'c' && prefix == '>') replies += "\x1b[>1;4000;0c";
      // Private modes, cursor style, mode queries: nothing on the screen.
      return;
    }
    switch (final) {
      case 'c':
        replies += "\x1b[?62;22c";
        return;
      case 'n':
        if (arg0(0) == 6) replies += "\x1b[" + std::to_string(row_) + ";" + std::to_string(col_) + "R";
        if (arg0(0) == 5) replies += "\x1b[0n";
        return;
      case 'm':
        Sgr(body);
        return;
      case 't':
      case 'h':
      case 'l':
        return;
      case 's':
        saved_ = {row_, col_};
        return;
      case 'H':
      case 'f':
        row_ = Clamp(arg(0, 1), 1, kScreenRows);
        col_ = Clamp(arg(1, 1), 1, kScreenColumns);
        break;
      case 'A':
        row_ = Clamp(row_ - arg(0, 1), row_ >= top_ ? top_ : 1, kScreenRows);
        break;
      case 'B':
        row_ = Clamp(row_ + arg(0, 1), 1, row_ <= bottom_ ? bottom_ : kScreenRows);
        break;
      case 'C':
        col_ = Clamp(col_ + arg(0, 1), 1, kScreenColumns);
        break;
      case 'D':
        col_ = Clamp(col_ - arg(0, 1), 1, kScreenColumns);
        break;
      case 'E':
        row_ = Clamp(row_ + arg(0, 1), 1, kScreenRows), col_ = 1;
        break;
      case 'F':
        row_ = Clamp(row_ - arg(0, 1), 1, kScreenRows), col_ = 1;
        break;
      case 'G':
      case '`':
        col_ = Clamp(arg(0, 1), 1, kScreenColumns);
        break;
      case 'd':
        row_ = Clamp(arg(0, 1), 1, kScreenRows);
        break;
      case 'J':
        if (arg0(0) == 0) Erase(row_, col_, kScreenRows, kScreenColumns);
        if (arg0(0) == 1) Erase(1, 1, row_, col_);
        if (arg0(0) >= 2) Erase(1, 1, kScreenRows, kScreenColumns);
        return;
      case 'K':
        if (arg0(0) == 0) Erase(row_, col_, row_, kScreenColumns);
        if (arg0(0) == 1) Erase(row_, 1, row_, col_);
        if (arg0(0) == 2) Erase(row_, 1, row_, kScreenColumns);
        return;
      case 'X':
        Erase(row_, col_, row_, std::min(kScreenColumns, col_ + arg(0, 1) - 1));
        return;
      case 'b':
        for (int n = arg(0, 1); n > 0; --n) Print(last_);
        return;
      case 'r':
        top_ = Clamp(arg(0, 1), 1, kScreenRows);
        bottom_ = Clamp(arg(1, kScreenRows), 1, kScreenRows);
        if (top_ >= bottom_) top_ = 1, bottom_ = kScreenRows;
        row_ = 1, col_ = 1;
        break;
      case 'S':
      case 'T': {
        const int n = arg(0, 1);
        if (final == 'S')
          ScrollUp(top_, bottom_, n);
        else
          ScrollDown(top_, bottom_, n);
        return;
      }
      case 'L':
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) {
          if (final == 'L')
            ScrollDown(row_, bottom_, arg(0, 1));
          else
            ScrollUp(row_, bottom_, arg(0, 1));
        }
        col_ = 1;
        break;
      case '@':
      case 'P': {
        const int n = arg(0, 1);
        char32_t* line = cells_[row_ - 1];
        std::u32string rest(line + col_ - 1, line + kScreenColumns);
        rest = final == '@' ? std::u32string(static_cast<size_t>(n), U' ') + rest
                            : rest.substr(std::min<size_t>(rest.size(), static_cast<size_t>(n)));
        rest.resize(static_cast<size_t>(kScreenColumns - col_ + 1), U' ');
        std::copy(rest.begin(), rest.end(), line + col_ - 1);
        for (int c = col_; c <= kScreenColumns; ++c) bgs_[row_ - 1][c - 1] = bg_;  // close enough
        return;
      }
      default:
        ignored.push_back(raw + final);
        return;
    }
    wrap_ = false;
  }

  // Only the background is kept, as an opaque code: enough to tell a
  // highlighted bar from its neighbours in any colour mode.
  void Sgr(const std::string& body) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : body + ";") {
      if (c == ';') {
        tokens.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      const int v = t.empty() ? 0 : std::atoi(t.c_str());
      if (t.find(':') != std::string::npos) {
        if (v == 48) bg_ = "48:" + t;
        continue;
      }
      if (v == 38 || v == 48) {
        const size_t take = i + 1 < tokens.size() && tokens[i + 1] == "5" ? 2 : 4;
        std::string code = t;
        for (size_t k = 1; k <= take && i + k < tokens.size(); ++k) code += ";" + tokens[i + k];
        if (v == 48) bg_ = code;
        i += take;
      } else if (v == 0 || v == 49) {
        bg_.clear();
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        bg_ = t;
      }
    }
  }

  void Osc(std::string& replies) {
    // Palette queries (OSC 4 ; n ; ?) get a colour, as a terminal would.
    if (seq_.rfind("4;", 0) == 0 && seq_.size() > 2 && seq_.back() == '?') {
      const std::string index = seq_.substr(2, seq_.find(';', 2) - 2);
      replies += "\x1b]4;" + index + ";rgb:8080/8080/8080\x1b\\";
    }
  }

  char32_t cells_[kScreenRows][kScreenColumns];
  std::string bgs_[kScreenRows][kScreenColumns];
  std::string bg_;
  int row_ = 1, col_ = 1;
  bool wrap_ = false;
  int top_ = 1, bottom_ = kScreenRows;
  std::pair<int, int> saved_{1, 1};
  char32_t last_ = U' ';
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  State state_ = State::Ground;
  std::string seq_;
  std::vector<int> flags_{0};
};

// The program built beside this test binary.
fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quilbex-apply"; }

class KittyTerminal {
 public:
  // A legacy terminal (no kitty protocol) when `kitty` is false; with
  // `nonblocking`, the tty is handed over with O_NONBLOCK set.
  explicit KittyTerminal(bool kitty = true, bool nonblocking = false)
      : dir_(fs::temp_directory_path() / ("qbx-kitty-" + std::to_string(getpid()))), nonblocking_(nonblocking) {
    fs::create_directories(dir_);
    screen.kitty = kitty;
  }
  ~KittyTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  bool Start() {
    const fs::path program = ProgramPath();
    if (!fs::exists(program)) {
      ADD_FAILURE() << program << " is not built";
      return false;
    }
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      ADD_FAILURE() << "forkpty failed";
      return false;
    }
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-kitty", 1);
      setenv("COLORTERM", "truecolor", 1);
      unsetenv("TMUX");
      if (nonblocking_) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }

  // Reads output until `done` holds or `limit` passes (a guard against a
  // hang, not a speed requirement). `each` runs after every read.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 const std::function<void()>& each = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline || exited_) return false;
      Pump(20);
      if (each) each();
    }
    return true;
  }

  // Reads for a while, whatever comes.
  void PumpFor(std::chrono::milliseconds span, const std::function<void()>& each = {}) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline && !exited_) {
      Pump(20);
      if (each) each();
    }
  }

  // Reads until nothing comes for `quiet`.
  void PumpUntilQuiet(std::chrono::milliseconds quiet) {
    for (size_t seen = SIZE_MAX; seen != output.size() && !exited_;) {
      seen = output.size();
      PumpFor(quiet);
    }
  }

  // The program's exit status, after it has ended.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    PumpUntil([&] { return exited_; }, limit);
    if (!exited_) return std::nullopt;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  TerminalModel screen;
  std::string output;  // every byte the program sent

  // Resizes the terminal (the program gets SIGWINCH); nothing is read.
  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(fd_, TIOCSWINSZ, &ws);
  }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  void Pump(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[65536];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || errno == EIO) exited_ = true;
      return;
    }
    std::string replies;
    output.append(buf, static_cast<size_t>(n));
    screen.Feed(std::string_view(buf, static_cast<size_t>(n)), replies);
    if (!replies.empty()) Send(replies);
  }

  fs::path dir_;
  bool nonblocking_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
};

char32_t Glyph(uint8_t cp437) { return cp437 == 0x00 || cp437 == 0xFF ? U' ' : term::Cp437ToUnicode(cp437); }

// The top image row of the viewer's window, or 0 when screen rows 2 to 25
// are not a window on the info picture.
int WindowTop(const TerminalModel& screen) {
  for (int top = 1; top + 23 <= NfoImage.rows; ++top) {
    bool match = true;
    for (int s = 2; s <= 25 && match; ++s)
      for (int c = 1; c <= kScreenColumns && match; ++c) match = screen.At(s, c) == Glyph(NfoImage.At(c, top + s - 2).ch);
    if (match) return top;
  }
  return 0;
}

bool RowHas(const TerminalModel& screen, int row, std::u32string_view text) {
  return screen.Row(row).find(text) != std::u32string::npos;
}

// The menu item whose line stands out in background from the other three,
// 0 when the menu is not whole on the screen or no single bar stands out.
int BarItem(const TerminalModel& screen) {
  static constexpr std::u32string_view kItems[4] = {U"apply for artist", U"apply for board", U"view quilbex nfo",
                                                    U"quit this shit"};
  for (int i = 0; i < 4; ++i)
    if (!RowHas(screen, 19 + i, kItems[i])) return 0;
  std::string bg[5];
  for (int j = 1; j <= 4; ++j) bg[j] = screen.BackgroundAt(18 + j, 56);
  for (int i = 1; i <= 4; ++i) {
    const int a = i == 1 ? 2 : 1;  // one of the others
    bool bar = true;
    for (int j = 1; j <= 4; ++j)
      if (j != i) bar = bar && bg[j] != bg[i] && bg[j] == bg[a];
    if (bar) return i;
  }
  return 0;
}

// The screen as text, for failure messages.
std::string Dump(const TerminalModel& screen) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (char32_t ch : screen.Row(r)) {
      if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
      } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      }
    }
    out += "|\n";
  }
  return out + "keyboard flags " + std::to_string(screen.kitty_flags()) + ", depth " +
         std::to_string(screen.kitty_depth()) + "\n";
}

using namespace std::chrono_literals;

// Kitty's encodings with event types: a press is the legacy form, a repeat
// and a release carry ":2" and ":3".
constexpr std::string_view kDownPress = "\x1b[B";
constexpr std::string_view kDownRepeat = "\x1b[1;1:2B";
constexpr std::string_view kDownRelease = "\x1b[1;1:3B";
constexpr std::string_view kUpPress = "\x1b[A";
constexpr std::string_view kUpRepeat = "\x1b[1;1:2A";
constexpr std::string_view kUpRelease = "\x1b[1;1:3A";
constexpr std::string_view kEscPress = "\x1b[27u";
constexpr std::string_view kEscRelease = "\x1b[27;1:3u";

TEST(InfoViewerKittyTest, AHeldArrowScrollsOneRowAFrameUntilItIsReleased) {
  KittyTerminal term;
  ASSERT_TRUE(term.Start());
  auto& screen = term.screen;

  // The title, then the menu.
  ASSERT_TRUE(term.PumpUntil([&] { return screen.At(1, 1) != U' ' || screen.Row(12) != std::u32string(80, U' '); }, 10s))
      << "the title never appeared";
  term.Send("x");
  ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) == 1; }, 10s)) << "no menu";
  EXPECT_EQ(screen.kitty_depth(), 0u) << "keyboard flags pushed outside the viewer";

  // Item 3: the viewer pushes flags that report releases.
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.PumpUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() > 0; }, 10s))
      << "the info picture did not open with the keyboard flags pushed (if the picture differs, build every "
         "target: this test compares with the picture built into it):\n"
      << Dump(screen);
  EXPECT_NE(screen.kitty_flags() & 2, 0) << "no release events asked for";
  EXPECT_EQ(screen.Row(1), std::u32string(80, U' '));

  // Down pressed and held, with no repeats: a terminal that reports
  // releases keeps the key down, so the window runs to the end of the
  // picture, one row per frame.
  const int scrolls_before = screen.multi_scrolls;
  screen.single_scrolls = 0;
  std::vector<int> tops{1};
  auto note_top = [&] {
    const int top = WindowTop(screen);
    if (top != 0 && top != tops.back()) tops.push_back(top);
  };
  term.Send(kDownPress);
  ASSERT_TRUE(term.PumpUntil([&] { return WindowTop(screen) == 50; }, 10s, note_top))
      << "a held Down stopped at row " << tops.back();
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_GT(tops[i], tops[i - 1]);
  EXPECT_EQ(screen.single_scrolls, 49) << "each frame should scroll the window by one row";
  EXPECT_EQ(screen.multi_scrolls, scrolls_before);
  term.Send(kDownRepeat);
  term.Send(kDownRelease);

  // Up held, with repeats on top that change nothing, then released: the
  // window stops where it is, well short of the top.
  screen.single_scrolls = 0;
  tops = {50};
  auto moving_up_to = [&](int row) {
    return [&screen, row] { return WindowTop(screen) != 0 && WindowTop(screen) <= row; };
  };
  term.Send(kUpPress);
  ASSERT_TRUE(term.PumpUntil(moving_up_to(46), 10s, note_top));
  term.Send(kUpRepeat);
  term.Send(kUpRepeat);
  ASSERT_TRUE(term.PumpUntil(moving_up_to(42), 10s, note_top));
  term.Send(kUpRelease);
  term.PumpFor(300ms, note_top);
  const int stopped_at = WindowTop(screen);
  EXPECT_GT(stopped_at, 1) << "the window went on after Up was released";
  EXPECT_LE(stopped_at, 42);
  term.PumpFor(300ms);
  EXPECT_EQ(WindowTop(screen), stopped_at) << "the window moved with no key held";
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]);
  EXPECT_EQ(screen.single_scrolls, 50 - stopped_at) << "each frame should scroll the window by one row";
  EXPECT_EQ(screen.multi_scrolls, scrolls_before);

  // Esc, held until the menu is back as a hand would hold it (pressed and
  // released between two frames it would not be seen at all): the menu
  // with the flags popped, and nothing typed in the viewer moved its bar.
  term.Send(kEscPress);
  ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) != 0; }, 10s)) << "no menu after Esc:\n" << Dump(screen);
  term.Send(kEscRelease);
  term.PumpFor(200ms);
  EXPECT_EQ(screen.kitty_depth(), 0u) << "the keyboard flags were not popped";
  EXPECT_EQ(BarItem(screen), 1);

  term.Send("\x1b");
  EXPECT_EQ(term.WaitExit(10s), 0);
  std::string ignored;
  for (const auto& seq : screen.ignored) ignored += " CSI " + seq;
  EXPECT_EQ(ignored, "") << "sequences the model does not know";
}

// From the start to the info viewer, its picture at the top; in a kitty
// terminal with the keyboard flags pushed.
void OpenViewer(KittyTerminal& term, bool kitty) {
  auto& screen = term.screen;
  ASSERT_TRUE(term.PumpUntil([&] { return screen.Row(12) != std::u32string(80, U' '); }, 10s)) << "no title";
  term.Send("x");
  ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) == 1; }, 10s)) << "no menu";
  term.Send("\x1b[B\x1b[B\r");
  ASSERT_TRUE(term.PumpUntil([&] { return WindowTop(screen) == 1 && screen.kitty_depth() == (kitty ? 1u : 0u); }, 10s))
      << Dump(screen);
  term.PumpFor(100ms);
}

// A tap whose press and release come in one read (a key typed by a
// machine, or batched by ssh) is down for one frame: Down moves the window
// one row, Esc leaves.
TEST(InfoViewerKittyTest, ATapWhosePressAndReleaseArriveInOneReadIsSeen) {
  KittyTerminal term;
  ASSERT_TRUE(term.Start());
  ASSERT_NO_FATAL_FAILURE(OpenViewer(term, true));
  auto& screen = term.screen;
  term.Send("\x1b[1;1B\x1b[1;1:3B");
  ASSERT_TRUE(term.PumpUntil([&] { return WindowTop(screen) == 2; }, 3s)) << "the tap was lost:\n" << Dump(screen);
  term.PumpFor(300ms);
  EXPECT_EQ(WindowTop(screen), 2) << "the tap moved more than one row";
  term.Send(std::string(kEscPress) + std::string(kEscRelease));
  ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) != 0; }, 3s)) << "Esc was lost:\n" << Dump(screen);
  EXPECT_EQ(screen.kitty_depth(), 0u);
}

// A bracketed paste whose end marker never comes ends at the next key that
// is not text: kitty's Esc leaves the viewer, a legacy Down scrolls it.
TEST(InfoViewerKittyTest, AKeyEndsAPasteWhoseEndWentMissing) {
  for (bool kitty : {true, false}) {
    SCOPED_TRACE(kitty ? "kitty terminal" : "legacy terminal");
    KittyTerminal term(kitty);
    ASSERT_TRUE(term.Start());
    ASSERT_NO_FATAL_FAILURE(OpenViewer(term, kitty));
    auto& screen = term.screen;
    term.Send("\x1b[200~pasted text");
    term.PumpFor(100ms);
    if (kitty) {
      term.Send(kEscPress);
      ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) != 0; }, 3s)) << "Esc did not leave:\n" << Dump(screen);
      term.Send(kEscRelease);
    } else {
      term.Send(kDownPress);
      ASSERT_TRUE(term.PumpUntil([&] { return WindowTop(screen) == 2; }, 3s)) << "Down was lost:\n" << Dump(screen);
      term.Send("\x1b");
      ASSERT_TRUE(term.PumpUntil([&] { return BarItem(screen) != 0; }, 3s)) << "Esc did not leave:\n" << Dump(screen);
    }
  }
}

// The screen as a string: glyphs and backgrounds.
std::string Cells(const TerminalModel& screen) {
  std::string out = Dump(screen);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) out += screen.BackgroundAt(r, c) + "|";
  return out;
}

// A tty left in non-blocking mode whose terminal reads nothing for a second
// while the program repaints (a resize storm): no output is lost, so the
// title ends as it was, and a signal afterwards restores the terminal.
TEST(TerminalStallTest, ANonBlockingTtyThatStallsForASecondEndsWithTheRightScreen) {
  KittyTerminal term(/*kitty=*/false, /*nonblocking=*/true);
  ASSERT_TRUE(term.Start());
  auto& screen = term.screen;
  ASSERT_TRUE(term.PumpUntil([&] { return screen.Row(12) != std::u32string(80, U' '); }, 10s)) << "no title";
  term.PumpUntilQuiet(500ms);  // the fade is over
  const std::string title = Cells(screen);
  for (int i = 0; i < 20; ++i) {
    term.Resize(i % 2 ? kScreenColumns : 100, i % 2 ? kScreenRows : 30);
    poll(nullptr, 0, 50);
  }
  term.PumpUntilQuiet(500ms);
  EXPECT_EQ(Cells(screen), title) << Dump(screen);
  term.Signal(SIGTERM);
  EXPECT_EQ(term.WaitExit(10s), 128 + SIGTERM);
  EXPECT_TRUE(term.output.ends_with("\x1b[?25h\x1b[?1049l")) << "the teardown is not whole";
}

}  // namespace
}  // namespace qbx
