// The telnet protocol between the door and the caller's client (RFC 854,
// 857 echo, 858 suppress go-ahead).
//
// Server side of a character-at-a-time session: the door offers WILL ECHO
// (the client stops echoing locally; the door draws what is typed) and
// WILL SUPPRESS-GO-AHEAD, and refuses every other option either way. The
// filter is resumable: bytes may arrive split anywhere, even inside a
// command or between CR and its NUL.
//
// In:  IAC IAC is a data byte FFh; IAC WILL/WONT/DO/DONT x are answered
//      (only when the answer changes something, so no negotiation loops);
//      IAC SB ... IAC SE and the other commands (NOP, AYT, GA, ...) are
//      dropped; CR NUL and CR LF are one CR (the Enter key).
// Out: FFh is doubled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qbx::door {

namespace telnet {
inline constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3;

// Appends IAC `verb` `option`.
void AppendCommand(std::string& out, uint8_t verb, uint8_t option);

// The options an end takes part in (echo, suppress go-ahead), each on or off.
struct Options {
  bool echo = false, suppress_go_ahead = false;
  bool* Find(uint8_t option) {
    return option == kEcho ? &echo : option == kSuppressGoAhead ? &suppress_go_ahead : nullptr;
  }
};

// Answers the other end's request `verb` `option` into `replies`, for an
// end whose own options are `local` (nullptr: it offers none) and which
// takes the other end's `remote` ones (nullptr: none): what it keeps is
// agreed to, anything else refused, and only a change is answered, so no
// negotiation loops.
void Answer(uint8_t verb, uint8_t option, Options* local, Options* remote, std::string& replies);

// Either end's reading of a telnet stream, resumable at any byte: the data
// bytes, with IAC IAC as FFh and CR NUL as CR (and, on the server's side,
// CR LF as CR: a client's Enter); each option request (IAC WILL, WONT, DO
// or DONT x) handed to the end to answer; every other command and
// subnegotiation dropped.
class StreamReader {
 public:
  explicit StreamReader(bool cr_lf_is_cr) : cr_lf_is_cr_(cr_lf_is_cr) {}
  void Feed(std::string_view in, std::string& data, const std::function<void(uint8_t verb, uint8_t option)>& request);

 private:
  enum class State : uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  bool cr_lf_is_cr_;
  State state_ = State::Data;
  uint8_t verb_ = 0;
};
}  // namespace telnet

class TelnetFilter {
 public:
  // What the door sends when the session starts.
  static std::string Greeting();

  // Bytes from the client: the caller's data goes to `data`, answers to the
  // client's requests to `replies`.
  void Feed(std::string_view in, std::string& data, std::string& replies);

  // Bytes for the client, with FFh doubled.
  static void Escape(std::string_view in, std::string& out);

 private:
  telnet::StreamReader reader_{/*cr_lf_is_cr=*/true};
  telnet::Options ours_{true, true};  // offered in the greeting
};

// A caller's line as the door speaks it: telnet (the greeting, FFh doubled
// going out, commands answered and taken out coming in) or plain bytes.
class CallerBytes {
 public:
  explicit CallerBytes(bool telnet) : telnet_(telnet) {}
  bool telnet() const { return telnet_; }
  // What the session opens with: the greeting, or nothing.
  std::string Greeting() const { return telnet_ ? TelnetFilter::Greeting() : std::string(); }
  // `data` as it goes on the line.
  std::string Out(std::string_view data) const;
  // The caller's data in the bytes `raw`; the answers to the client's
  // requests are appended to `replies`, to go out as they are.
  std::string_view In(std::string_view raw, std::string& replies);

 private:
  bool telnet_;
  TelnetFilter filter_;
  std::string data_;
};

}  // namespace qbx::door
