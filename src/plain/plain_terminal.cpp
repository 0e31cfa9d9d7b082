// The plain mode's channel on standard input and output.
//
// Nothing here changes the terminal: the line is edited by the terminal's
// own cooked mode (Backspace, Ctrl-U, Ctrl-W, whatever the user set), Ctrl-D
// on an empty line is the end of input, and Ctrl-C is the terminal's
// SIGINT, which ends the program at once (exit code 255; the terminal has
// echoed "^C" itself where it echoes control characters). Every signal that
// ends the program first removes the temporary file of an application
// being written.
#include "plain/plain_terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/files.h"
#include "plain/plain_mode.h"
#include "plain/plain_text.h"

namespace qbx::plain {

namespace {

// ---------------------------------------------------------------- signals

// What Ctrl-C leaves on the screen after the terminal's own "^C".
const char* g_break_text = "^C\n";

void WriteAllRaw(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void OnInterrupt(int) {
  RemoveUnfinishedFile();
  WriteAllRaw(STDOUT_FILENO, g_break_text, std::strlen(g_break_text));
  ::_exit(255);
}

void OnEndingSignal(int sig) {
  RemoveUnfinishedFile();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallSignalHandlers() {
  // A terminal that echoes control characters has shown "^C" already.
  termios t{};
  if (::tcgetattr(STDOUT_FILENO, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ECHOCTL)) g_break_text = "\n";
  struct sigaction sa{};
  sigfillset(&sa.sa_mask);
  auto take = [&sa](int sig) {
    struct sigaction old{};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) ::sigaction(sig, &sa, nullptr);
  };
  sa.sa_handler = OnInterrupt;
  take(SIGINT);
  sa.sa_handler = OnEndingSignal;
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) take(sig);
  // The file writer reports an over-large file itself.
  ::signal(SIGXFSZ, SIG_IGN);
}

// ---------------------------------------------------------------- encodings

// The locale's character set, turned to and from UTF-8. The C locale's
// ASCII is read as UTF-8, its superset, as scripts expect.
class Encoding {
 public:
  Encoding() {
    std::setlocale(LC_CTYPE, "");
    const std::string charset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");
    if (charset == "UTF-8" || charset == "ANSI_X3.4-1968" || charset == "ASCII" || charset.empty()) return;
    if (charset == "IBM437" || charset == "CP437" || charset == "437") {
      kind_ = Kind::Cp437;
      return;
    }
    to_utf8_ = ::iconv_open("UTF-8", charset.c_str());
    from_utf8_ = ::iconv_open(charset.c_str(), "UTF-8");
    if (to_utf8_ != kNone && from_utf8_ != kNone) kind_ = Kind::Other;
  }
  ~Encoding() {
    if (to_utf8_ != kNone) ::iconv_close(to_utf8_);
    if (from_utf8_ != kNone) ::iconv_close(from_utf8_);
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

  // The user's bytes as UTF-8; a byte that means nothing becomes U+FFFD.
  std::string Decode(std::string_view bytes) const {
    switch (kind_) {
      case Kind::Utf8: return std::string(bytes);
      case Kind::Cp437: {
        std::string out;
        for (char c : bytes) {
          const auto b = static_cast<unsigned char>(c);
          if (b < 0x80) out.push_back(c);  // control codes stay control codes
          else AppendUtf8(out, Cp437ToUnicode(b));
        }
        return out;
      }
      case Kind::Other: return Convert(to_utf8_, bytes, "\xEF\xBF\xBD", 1);
    }
    return {};
  }

  // UTF-8 in the user's character set; what it lacks becomes "?".
  std::string Encode(std::string_view utf8) const {
    switch (kind_) {
      case Kind::Utf8: return std::string(utf8);
      case Kind::Cp437: {
        std::string out;
        for (size_t i = 0; i < utf8.size();) {
          const char32_t c = NextUtf8(utf8, i);
          if (c < 0x80) {
            out.push_back(static_cast<char>(c));
          } else {
            const auto byte = UnicodeToCp437(c);
            out.push_back(byte ? static_cast<char>(*byte) : '?');
          }
        }
        return out;
      }
      case Kind::Other: return Convert(from_utf8_, utf8, "?", 0);
    }
    return {};
  }

 private:
  enum class Kind : uint8_t { Utf8, Cp437, Other };
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  // `skip` bytes are passed over at a character iconv cannot take (0: the
  // whole UTF-8 character).
  static std::string Convert(iconv_t cd, std::string_view in, std::string_view replacement, size_t skip) {
    std::string out;
    char buf[256];
    char* from = const_cast<char*>(in.data());
    size_t left = in.size();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (left > 0) {
      char* to = buf;
      size_t room = sizeof buf;
      const size_t r = ::iconv(cd, &from, &left, &to, &room);
      out.append(buf, static_cast<size_t>(to - buf));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      out += replacement;  // EILSEQ or EINVAL: a character it cannot take
      size_t n = skip;
      if (n == 0) {
        size_t i = 0;
        NextUtf8(std::string_view(from, left), i);
        n = i;
      }
      n = std::min(std::max<size_t>(n, 1), left);
      from += n;
      left -= n;
    }
    char* to = buf;
    size_t room = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &to, &room);
    out.append(buf, static_cast<size_t>(to - buf));
    return out;
  }

  Kind kind_ = Kind::Utf8;
  iconv_t to_utf8_ = kNone, from_utf8_ = kNone;
};

// ---------------------------------------------------------------- the channel

// The longest line kept: far beyond any field, and refused as too long.
constexpr size_t kMaxLineBytes = 64 * 1024;

class StandardStreams final : public LineChannel {
 public:
  StandardStreams() : script_(!::isatty(STDIN_FILENO)) {}

  Got Ask(std::string_view prompt, std::string& line) override {
    Write(STDOUT_FILENO, prompt);
    std::string bytes;
    const bool got = ReadLine(bytes);
    if (!got) {
      Write(STDOUT_FILENO, "\n");  // the prompt's line ends; the shell's starts afresh
      return Got::End;
    }
    line = encoding_.Decode(bytes);
    // A script's answer is not echoed by any terminal: show it after its
    // question, so the transcript reads as a conversation.
    if (script_ || ended_) Write(STDOUT_FILENO, (script_ ? Visible(line) : std::string()) + "\n");
    return Got::Line;
  }

  void Say(std::string_view lines) override { Write(STDOUT_FILENO, lines); }
  void Complain(std::string_view lines) override { Write(STDERR_FILENO, lines); }

 private:
  // One line without its end (LF, or CR LF); the last line of the input
  // needs no end. False at the end of the input.
  bool ReadLine(std::string& line) {
    ended_ = false;
    for (;;) {
      const size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        line.assign(pending_, 0, lf);
        pending_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (pending_.empty()) return false;
        // The last line without an end, or Ctrl-D after some text, which
        // ends the line, not the input (a terminal's end of file is not
        // final; a pipe's comes again at the next read).
        line.swap(pending_);
        pending_.clear();
        ended_ = true;
        return true;
      }
      if (pending_.size() < kMaxLineBytes) pending_.append(buf, static_cast<size_t>(n));
      else if (const char* lf_in = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n))))
        pending_.append(lf_in, static_cast<size_t>(buf + n - lf_in));  // the rest of an over-long line goes
    }
  }

  void Write(int fd, std::string_view utf8) {
    const std::string bytes = encoding_.Encode(utf8);
    WriteAllRaw(fd, bytes.data(), bytes.size());
  }

  const bool script_;
  Encoding encoding_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace

int RunPlainOnStandardStreams(const ProgramOptions& options) {
  InstallSignalHandlers();
  StandardStreams streams;
  return RunPlain(streams, options);
}

}  // namespace qbx::plain
