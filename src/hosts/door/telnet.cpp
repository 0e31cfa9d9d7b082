#include "hosts/door/telnet.h"

namespace qbx::door {

using namespace telnet;

namespace {

void Command(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

}  // namespace

std::string TelnetFilter::Greeting() {
  std::string s;
  Command(s, kWill, kEcho);
  Command(s, kWill, kSuppressGoAhead);
  return s;
}

void TelnetFilter::Escape(std::string_view in, std::string& out) {
  for (char c : in) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) out.push_back(c);
  }
}

void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  bool* ours = option == kEcho ? &echo_ : option == kSuppressGoAhead ? &sga_ : nullptr;
  switch (verb) {
    case kDo:  // the client asks us to use an option
      if (!ours)
        Command(replies, kWont, option);
      else if (!*ours) {
        *ours = true;
        Command(replies, kWill, option);
      }
      break;
    case kDont:
      if (ours && *ours) {
        *ours = false;
        Command(replies, kWont, option);
      }
      break;
    case kWill:  // the client offers an option of its own: none wanted
      Command(replies, kDont, option);
      break;
    default:  // WONT: it is off, as we want it
      break;
  }
}

void TelnetFilter::Feed(std::string_view in, std::string& data, std::string& replies) {
  for (char ch : in) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        if (b == 0 || b == '\n') break;  // CR NUL, CR LF: the CR went out already
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data.push_back(ch);
          if (b == '\r') state_ = State::AfterCr;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          data.push_back(ch);
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE
        }
        break;
      case State::Option:
        Negotiate(verb_, b, replies);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        // IAC SE ends it; IAC IAC is a data byte inside it. Anything else
        // is malformed: keep skipping until an IAC SE.
        state_ = b == kSe ? State::Data : State::Sub;
        break;
    }
  }
}

}  // namespace qbx::door
