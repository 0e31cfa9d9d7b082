#include "hosts/door/door_plain.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/door/telnet.h"
#include "platform/cp437.h"

namespace qbx::door {

namespace {

constexpr uint64_t kNever = ~uint64_t{0};
// The longest line kept; what is typed beyond it is dropped (and the line
// is refused as too long anyway).
constexpr size_t kMaxLine = 1024;

constexpr uint8_t kCtrlC = 0x03, kCtrlH = 0x08, kCtrlU = 0x15, kDelete = 0x7F;

bool IsControl(uint8_t b) { return b < 0x20 || b == kDelete; }

class CallerChannel final : public LineChannel {
 public:
  explicit CallerChannel(const PlainCall& call) : call_(call), line_(call.telnet) {
    const uint64_t now = term::MonotonicMs();
    if (call.seconds_left) time_up_at_ = now + call.seconds_left * 1000;
    idle_ms_ = call.idle_us / 1000;
    idle_at_ = idle_ms_ ? now + idle_ms_ : kNever;
  }

  void Greet() { SendWire(line_.Greeting()); }

  Got Ask(std::string_view prompt, std::string& line) override {
    Say(prompt);
    std::string typed;  // code page 437, as typed
    for (;;) {
      for (; next_ < pending_.size(); ++next_) {
        const auto b = static_cast<uint8_t>(pending_[next_]);
        const bool after_cr = after_cr_;
        after_cr_ = b == '\r';
        switch (b) {
          case '\n':
            if (after_cr) break;  // CR LF from a client that is no telnet: one Enter
            [[fallthrough]];
          case '\r':
            ++next_;
            Send("\r\n");
            line = ToUtf8(typed);
            return Got::Line;
          case kCtrlC:
            ++next_;
            return Got::Break;
          case kCtrlH:
          case kDelete:
            if (!typed.empty()) Erase(typed, 1);
            break;
          case kCtrlU:
            Erase(typed, typed.size());
            break;
          case 0x00:  // CR NUL's NUL from a client that is no telnet
            break;
          default:
            if (typed.size() < kMaxLine) {
              typed.push_back(static_cast<char>(b));
              Send(Shown(b));
            }
            break;
        }
      }
      pending_.clear();
      next_ = 0;
      Read();
    }
  }

  void Say(std::string_view lines) override {
    std::string bytes;
    for (size_t i = 0; i < lines.size();) {
      const char32_t c = NextUtf8(lines, i);
      if (c == '\n') {
        bytes += "\r\n";
      } else if (c < 0x80) {
        bytes.push_back(static_cast<char>(c));
      } else {
        const auto b = UnicodeToCp437(c);
        bytes.push_back(b ? static_cast<char>(*b) : '?');
      }
    }
    Send(bytes);
  }

  void Complain(std::string_view lines) override {
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
  }

 private:
  // A typed byte as echoed: itself, or ^X for a control code (which the
  // plain mode will refuse, naming it).
  static std::string Shown(uint8_t b) {
    if (!IsControl(b)) return std::string(1, static_cast<char>(b));
    return {'^', static_cast<char>(b == kDelete ? '?' : '@' + b)};
  }

  // Takes the last `n` characters back off the caller's screen.
  void Erase(std::string& typed, size_t n) {
    std::string out;
    for (; n > 0 && !typed.empty(); --n) {
      const size_t width = IsControl(static_cast<uint8_t>(typed.back())) ? 2 : 1;
      for (size_t k = 0; k < width; ++k) out += "\b \b";
      typed.pop_back();
    }
    Send(out);
  }

  // The caller's code page 437 as UTF-8, control codes kept as such.
  static std::string ToUtf8(std::string_view typed) {
    std::string out;
    for (char c : typed) {
      const auto b = static_cast<uint8_t>(c);
      if (b < 0x80)
        out.push_back(c);
      else
        AppendUtf8(out, Cp437ToUnicode(b));
    }
    return out;
  }

  void Send(std::string_view bytes) { SendWire(line_.Out(bytes)); }

  void SendWire(std::string_view bytes) {
    if (bytes.empty()) return;
    switch (call_.console->WriteAll(bytes.data(), bytes.size())) {
      case term::Sent::All:
        return;
      case term::Sent::Late:
        End(term::kExitTimeUp, call_.time_up_text);
      case term::Sent::Gone:
      case term::Sent::Stalled:
        Drop();
    }
  }

  // Waits for the caller's next bytes, within the time left and the idle
  // time.
  void Read() {
    for (;;) {
      const uint64_t now = term::MonotonicMs();
      if (now >= time_up_at_) End(term::kExitTimeUp, call_.time_up_text);
      if (now >= idle_at_) End(term::kExitIdle, call_.idle_text);
      const uint64_t wake = std::min(time_up_at_, idle_at_);
      const int timeout = wake == kNever ? -1 : static_cast<int>(std::min<uint64_t>(wake - now, 60'000));
      pollfd p{call_.console->in(), POLLIN, 0};
      const int n = ::poll(&p, 1, timeout);
      if (n < 0 && errno != EINTR) Drop();
      if (n <= 0) continue;
      char buf[4096];
      const ssize_t got = call_.console->Read(buf, sizeof buf);
      if (got == 0) Drop();
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        Drop();
      }
      std::string replies;
      const std::string_view data = line_.In(std::string_view(buf, static_cast<size_t>(got)), replies);
      SendWire(replies);
      if (data.empty()) continue;
      if (idle_ms_) idle_at_ = term::MonotonicMs() + idle_ms_;
      pending_ += data;
      return;
    }
  }

  // The call ends for the caller: a word on a line of its own, as far as
  // the line takes it at once, then the board gets its line back.
  [[noreturn]] void End(int code, std::string_view text) {
    call_.console->Offer("\r\n" + std::string(text) + "\r\n");
    call_.leave();
    ::_exit(code);
  }

  [[noreturn]] void Drop() {
    call_.leave();
    ::_exit(term::kExitLineDropped);
  }

  const PlainCall& call_;
  uint64_t time_up_at_ = kNever, idle_at_ = kNever, idle_ms_ = 0;
  CallerBytes line_;
  std::string pending_;
  size_t next_ = 0;
  bool after_cr_ = false;
};

}  // namespace

void RunPlainCall(const PlainCall& call, const std::function<int(LineChannel&)>& program) {
  CallerChannel channel(call);
  channel.Greet();
  const int code = program(channel);
  call.leave();
  std::exit(code);
}

}  // namespace qbx::door
