#include "call/telnet_caller.h"

#include "hosts/door/telnet.h"
#include "platform/cp437.h"

namespace qbx::call {

using namespace qbx::door::telnet;

namespace {

// A byte of the door's screen, as the terminal is to show it.
void Show(uint8_t b, std::string& screen) {
  if (b < 0x7F)
    screen.push_back(static_cast<char>(b));
  else
    AppendUtf8(screen, Cp437ToUnicode(b));
}

// How many bytes the UTF-8 character starting with `lead` has; 0 for a
// byte that cannot start one.
size_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// A byte of the caller's keys, as the telnet protocol carries it.
void Send(uint8_t b, std::string& out) {
  out.push_back(static_cast<char>(b));
  if (b == kIac) out.push_back(static_cast<char>(kIac));
  if (b == '\r') out.push_back('\0');
}

}  // namespace

void TelnetCaller::FromDoor(std::string_view in, std::string& screen, std::string& replies) {
  std::string data;
  reader_.Feed(in, data, [&](uint8_t verb, uint8_t option) { Answer(verb, option, nullptr, &theirs_, replies); });
  for (char b : data) Show(static_cast<uint8_t>(b), screen);
}

void TelnetCaller::FromKeyboard(std::string_view in, std::string& out) {
  std::string bytes = std::move(partial_);
  partial_.clear();
  bytes.append(in);
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      Send(lead, out);
      ++i;
      continue;
    }
    const size_t length = Utf8Length(lead);
    if (length == 0) {  // a stray continuation byte, or no UTF-8 at all
      ++i;
      continue;
    }
    // The rest of a character that is cut off comes with the next read.
    size_t have = 1;
    while (have < length && i + have < bytes.size() && IsContinuation(static_cast<uint8_t>(bytes[i + have]))) ++have;
    if (have < length && i + have == bytes.size()) {
      partial_ = bytes.substr(i);
      break;
    }
    const char32_t u = NextUtf8(bytes, i);
    // Only bytes from 80h up: below, the door would read a control code.
    if (const auto b = UnicodeToCp437(u); b && *b >= 0x80) Send(*b, out);
  }
}

}  // namespace qbx::call
