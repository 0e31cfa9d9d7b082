// quilbex-apply-call HOST [PORT]: calls a door over telnet from a UTF-8
// terminal, showing it as a caller's code page 437 BBS client does (see
// telnet_caller.h). It is the sysop's way to see their own door: no client
// in Debian draws code page 437 in a UTF-8 terminal.
//
// The terminal is put in raw mode, so every key goes to the door (Ctrl-C
// and Ctrl-Z too); Ctrl-] hangs up. On every way out the terminal gets its
// settings back, its colours reset and its cursor shown; a signal that ends
// the program does so after that, as the signal's own death.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "call/telnet_caller.h"

namespace {

constexpr char kHangUpKey = 0x1D;  // Ctrl-], telnet's escape key

constexpr char kUsage[] =
    "usage: quilbex-apply-call HOST [PORT]\n"
    "Calls a quilbex-apply door over telnet (PORT 23 unless given) and shows it\n"
    "in this UTF-8 terminal as a caller's code page 437 BBS client would.\n"
    "Every key goes to the door; Ctrl-] hangs up.\n";

volatile sig_atomic_t g_signal = 0;
void OnSignal(int sig) { g_signal = sig; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A connected TCP socket, or -1 and why not.
int Connect(const char* host, const char* port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host, port, &hints, &found); rc != 0) {
    error = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// The terminal on standard input, raw while the call lasts.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;  // not a terminal: the bytes pass as they come
    termios raw = saved_;
    cfmakeraw(&raw);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  void Restore() {
    // Whatever the door left: default colours, a visible cursor.
    WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h");
    if (active_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    active_ = false;
  }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && (first == "--version" || first == "-V")) {
    std::fputs("quilbex-apply-call " QBX_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc < 2 || argc > 3 || first.empty() || first[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* host = argv[1];
  const char* port = argc == 3 ? argv[2] : "23";

  std::string error;
  const int door = Connect(host, port, error);
  if (door < 0) {
    std::fprintf(stderr, "quilbex-apply-call: cannot call %s port %s: %s\n", host, port, error.c_str());
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;  // no SA_RESTART: poll() returns with EINTR
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a door that hangs up mid-write: write() says so

  std::fprintf(stderr, "quilbex-apply-call: calling %s port %s; Ctrl-] hangs up\n", host, port);
  RawTerminal terminal;
  qbx::call::TelnetCaller caller;
  const char* why = "the door hung up";
  int status = 0;
  bool hung_up_here = false;
  char buffer[4096];
  while (!g_signal) {
    pollfd fds[2] = {{door, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      status = 1;
      break;
    }
    if (fds[0].revents) {
      const ssize_t n = read(door, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::string screen, replies;
      caller.FromDoor(std::string_view(buffer, static_cast<size_t>(n)), screen, replies);
      if (!WriteAll(STDOUT_FILENO, screen)) {
        why = "the terminal is gone";
        status = 1;
        break;
      }
      if (!WriteAll(door, replies)) break;
    }
    if (fds[1].revents) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = "the terminal is gone";
        status = 1;
        break;
      }
      std::string_view keys(buffer, static_cast<size_t>(n));
      const size_t hang_up = keys.find(kHangUpKey);
      std::string out;
      caller.FromKeyboard(keys.substr(0, hang_up), out);
      if (!WriteAll(door, out)) break;
      if (hang_up != std::string_view::npos) {
        hung_up_here = true;
        break;
      }
    }
  }
  close(door);
  // Hung up here, the door's picture stays: the prompt goes below it.
  if (hung_up_here || g_signal) WriteAll(STDOUT_FILENO, "\x1b[999;1H\r\n");
  terminal.Restore();
  if (g_signal) {
    signal(g_signal, SIG_DFL);
    raise(g_signal);
  }
  std::fprintf(stderr, "\r\nquilbex-apply-call: %s\n", hung_up_here ? "hung up" : why);
  return status;
}
