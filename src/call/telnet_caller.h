// The caller's side of a telnet session with a door, for a UTF-8 terminal:
// what quilbex-apply-call does between the sysop's terminal and the door,
// so that the door looks as it does in a code page 437 BBS client.
//
// From the door: the telnet protocol comes out. IAC IAC is a data byte FFh;
// the door's offers to echo and to suppress go-ahead are accepted, every
// other option is refused, each answered only when it changes something
// (so no negotiation loops); IAC SB ... IAC SE and the other commands are
// dropped; CR NUL is a CR. What is left is code page 437 and becomes UTF-8:
// 00h-1Fh are the controls an ANSI-BBS screen acts on (CR, LF, BS, ESC: the
// escape sequences pass as they are), 20h-7Eh are ASCII, and 7Fh-FFh are
// their glyphs (7Fh the house, FFh a no-break space).
//
// From the keyboard: UTF-8 becomes code page 437. ASCII passes, the
// controls and the keys' escape sequences with it (7Fh is Backspace to the
// door); a character whose code page 437 byte would read as a control code
// (the house, the smileys and arrows of 01h-1Fh), or that has no byte, is
// dropped; the byte FFh is doubled and a CR is sent as CR NUL.
//
// Both directions resume at any byte: a read may end inside a telnet
// command or a UTF-8 character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/door/telnet.h"

namespace qbx::call {

class TelnetCaller {
 public:
  // Bytes from the door: what the terminal shows goes to `screen`, answers
  // for the door to `replies`.
  void FromDoor(std::string_view in, std::string& screen, std::string& replies);

  // Bytes the terminal sent (the keys, its replies to the door's cursor
  // position query): what goes to the door is appended to `out`.
  void FromKeyboard(std::string_view in, std::string& out);

 private:
  door::telnet::StreamReader reader_{/*cr_lf_is_cr=*/false};
  door::telnet::Options theirs_;  // the door's options we took
  std::string partial_;  // the start of a UTF-8 character from the keyboard
};

}  // namespace qbx::call
