// The seam of the plain mode (src/plain/), the program's second front end:
// where its lines go and its answers come from -- the terminal's standard
// input and output, or a board's caller's line. It runs on no emulated PC,
// so this is its whole meeting with the world.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// All text is UTF-8; a channel turns it into its own encoding and line
// ends.
class LineChannel {
 public:
  enum class Got : uint8_t {
    Line,   // an answer
    End,    // no more input: end of a script, Ctrl-D
    Break,  // Ctrl-C
  };
  virtual ~LineChannel() = default;
  // Shows `prompt` (one line's start, no line end) and reads the answer
  // into `line`, without its line end and as it came (not yet checked).
  virtual Got Ask(std::string_view prompt, std::string& line) = 0;
  // Lines for the user, each ending in '\n'.
  virtual void Say(std::string_view lines) = 0;
  // Lines for whoever runs the program (standard error), each ending in
  // '\n'.
  virtual void Complain(std::string_view lines) = 0;
};

}  // namespace qbx
