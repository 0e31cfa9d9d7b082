#include "hosts/door/telnet.h"

namespace qbx::door {

using namespace telnet;

void telnet::AppendCommand(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

void telnet::Answer(uint8_t verb, uint8_t option, Options* local, Options* remote, std::string& replies) {
  // DO and DONT speak of this end's options, WILL and WONT of the other's.
  const bool about_local = verb == kDo || verb == kDont;
  Options* kept = about_local ? local : remote;
  bool* on = kept ? kept->Find(option) : nullptr;
  const uint8_t yes = about_local ? kWill : kDo, no = about_local ? kWont : kDont;
  if (verb == kDo || verb == kWill) {
    if (!on) {
      AppendCommand(replies, no, option);
    } else if (!*on) {
      *on = true;
      AppendCommand(replies, yes, option);
    }
  } else if (on && *on) {  // DONT, WONT: off, if it was on
    *on = false;
    AppendCommand(replies, no, option);
  }
}

void StreamReader::Feed(std::string_view in, std::string& data,
                        const std::function<void(uint8_t verb, uint8_t option)>& request) {
  for (char ch : in) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        if (b == 0 || (b == '\n' && cr_lf_is_cr_)) break;  // the CR went out already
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
        } else {
          // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE: dropped.
          state_ = b == kSb ? State::Sub : State::Data;
        }
        break;
      case State::Option:
        request(verb_, b);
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

std::string TelnetFilter::Greeting() {
  std::string s;
  AppendCommand(s, kWill, kEcho);
  AppendCommand(s, kWill, kSuppressGoAhead);
  return s;
}

void TelnetFilter::Escape(std::string_view in, std::string& out) {
  for (char c : in) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) out.push_back(c);
  }
}

void TelnetFilter::Feed(std::string_view in, std::string& data, std::string& replies) {
  reader_.Feed(in, data, [&](uint8_t verb, uint8_t option) { Answer(verb, option, &ours_, nullptr, replies); });
}

std::string CallerBytes::Out(std::string_view data) const {
  std::string wire;
  if (!telnet_) return wire.assign(data);
  TelnetFilter::Escape(data, wire);
  return wire;
}

std::string_view CallerBytes::In(std::string_view raw, std::string& replies) {
  if (!telnet_) return raw;
  data_.clear();
  filter_.Feed(raw, data_, replies);
  return data_;
}

}  // namespace qbx::door
