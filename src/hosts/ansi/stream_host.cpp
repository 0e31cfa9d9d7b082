#include "hosts/ansi/stream_host.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "hosts/real_clock.h"
#include "platform/pc.h"

namespace qbx::term {

StreamHost::StreamHost(const Console& console, const InputOptions& options)
    : console_(console), origin_ns_(MonotonicNanos()), options_(options), synth_(options.held_keys) {
  if (options.ansi_bbs) decoder_.AcceptAnsiBbs();
}

uint64_t StreamHost::NowMicros() { return (MonotonicNanos() - origin_ns_) / 1000; }
uint64_t StreamHost::MicrosSinceMidnight() { return LocalMicrosSinceMidnight(); }

void StreamHost::SetIdleLimit(uint64_t idle_us) {
  idle_us_ = idle_us;
  idle_at_ = idle_us ? NowMicros() + idle_us : kForever;
}

uint64_t StreamHost::Wake(uint64_t deadline) const {
  uint64_t wake = std::min({deadline, idle_at_, time_up_at_});
  if (auto d = decoder_.Deadline(); d && *d < wake) wake = *d;
  if (handler_installed_)
    if (auto d = synth_.Deadline(); d && *d < wake) wake = *d;
  return wake;
}

void StreamHost::Wait(uint64_t deadline) {
  wait_deadline_ = deadline;
  Present();
  // Even a wait that is already over looks at the input once: that is how
  // a KeyWaiting poll sees a key typed just now.
  for (bool first = true;; first = false) {
    const uint64_t now = NowMicros();
    if (now >= time_up_at_) TimeUp();
    if (now >= idle_at_) Idle();
    // Timers are settled up to the deadline only: a release synthesized for
    // just after a frame must not vanish before the frame, when the program
    // wakes late for it.
    if (SettleTimers(std::min(now, deadline)) || (now >= deadline && !first)) return;
    const uint64_t wake = Wake(deadline);
    timespec timeout{};
    timespec* timeout_ptr = nullptr;
    if (wake != kForever) {
      const uint64_t us = wake > now ? wake - now : 0;
      timeout.tv_sec = static_cast<time_t>(us / 1'000'000);
      timeout.tv_nsec = static_cast<long>(us % 1'000'000) * 1000;
      timeout_ptr = &timeout;
    }
    pollfd fds[2] = {{console_.in(), POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int n = ppoll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ptr, nullptr);
    if (n < 0) {
      // A signal: its handler's byte in the wake descriptor (if the host
      // has one) makes the next poll return at once.
      if (errno != EINTR) LineGone();
      continue;
    }
    if (fds[1].fd >= 0 && fds[1].revents) OnWake();
    if (fds[0].revents && ReadInput(true)) return;
  }
}

bool StreamHost::ReadInput(bool deliver_keys, bool* line_end) {
  char buf[4096];
  const ssize_t n = console_.Read(buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (n <= 0) {
    if (!line_end) LineGone();
    *line_end = true;
    return false;
  }
  const std::string_view data = Filter(std::string_view(buf, static_cast<size_t>(n)));
  if (data.empty()) return false;
  const uint64_t now = NowMicros();
  // The caller typed (a lone Esc is a key only later).
  if (idle_us_) idle_at_ = now + idle_us_;
  events_.clear();
  decoder_.Feed(data, now, events_);
  return HandleEvents(now, deliver_keys);
}

bool StreamHost::HandleEvents(uint64_t now, bool deliver_keys) {
  bool delivered = false;
  // Handling may feed the decoder no more, but copy: a delivery can reach
  // code that clears events_ (a discard during a delivery).
  const std::vector<InputEvent> events = events_;
  for (const InputEvent& ev : events) {
    switch (ev.type) {
      case InputEvent::Type::Key:
        if (deliver_keys) delivered |= DeliverKey(ev.key, now);
        break;
      case InputEvent::Type::FocusOut:
        // Keys let go while another window has the keyboard never send
        // their release here.
        if (deliver_keys && handler_installed_) {
          strokes_.clear();
          synth_.ReleaseAll(strokes_);
          for (const KeyStroke& s : strokes_) DeliverKeyStroke(s);
          ReleaseHeldKeys();
          delivered = true;
        }
        break;
      default:
        OnReply(ev);
        break;
    }
  }
  return delivered;
}

bool StreamHost::DeliverKey(const KeyStroke& key, uint64_t now) {
  // Presses, repeats and releases as the terminal reports them: the PC
  // lets each key go down or up once a frame, so a tap read whole is seen.
  if (!handler_installed_ || key_events_) {
    DeliverKeyStroke(key);
    return true;
  }
  // A press read just after the frame the program is waiting for has begun
  // is seen in that frame: count its hold from there, or a tap would still
  // be down in the next frame and move two steps.
  strokes_.clear();
  synth_.OnKey(key, std::min(now, wait_deadline_), strokes_);
  for (const KeyStroke& s : strokes_) DeliverKeyStroke(s);
  return !strokes_.empty();
}

bool StreamHost::SettleTimers(uint64_t now) {
  bool delivered = false;
  if (decoder_.FlushDue(now, events_)) delivered |= HandleEvents(now, true);
  if (handler_installed_) delivered |= synth_.DeliverDue(now, strokes_);
  return delivered;
}

void StreamHost::KeyboardHandlerChanged(bool installed) {
  if (installed && decoder_.PendingBytes() > 0) {
    // Bytes typed before the handler came (a lone Esc at the end of a burst
    // still waiting for its timeout) are settled now, and their keys go
    // where keys typed before the install go: nowhere. Replies still count.
    const uint64_t now = NowMicros();
    events_.clear();
    decoder_.Flush(now, events_);
    HandleEvents(now, /*deliver_keys=*/false);
  }
  handler_installed_ = installed;
  // Held keys are forgotten without a word: the handler that cared is gone
  // (or new, with a cleared table).
  synth_ = HeldKeySynthesizer(options_.held_keys);
}

void StreamHost::DiscardPendingInput() {
  // Whatever was typed and not yet delivered goes, the terminal's answers
  // to our questions stay.
  for (;;) {
    pollfd fd{console_.in(), POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) break;
    ReadInput(false);
  }
}

bool StreamHost::AwaitReplies(uint64_t until_us, const std::function<bool()>& done) {
  while (!done()) {
    const uint64_t now = NowMicros();
    if (now >= until_us) return true;
    pollfd fd{console_.in(), POLLIN, 0};
    const int n = poll(&fd, 1, static_cast<int>((until_us - now + 999) / 1000));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    bool line_end = false;
    ReadInput(false, &line_end);
    if (line_end) return false;
  }
  return true;
}

}  // namespace qbx::term
