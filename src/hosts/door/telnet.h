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
#include <string>
#include <string_view>

namespace qbx::door {

namespace telnet {
inline constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3;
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
  enum class State : uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);

  State state_ = State::Data;
  uint8_t verb_ = 0;
  bool echo_ = true;  // our options, offered in the greeting
  bool sga_ = true;
};

}  // namespace qbx::door
