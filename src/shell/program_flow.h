// The run: start-up, the intro, the main loop and the exit sequence.
#pragma once

#include <string>
#include <string_view>

namespace qbx {

// The three exit texts, each opening with the code page 437 bullet (FEh).
inline constexpr std::string_view kExitUploadText =
    "\xFE Don't forget to upload your applyform to : Cold Static BBS +1-555-0173";
inline constexpr std::string_view kExitEmailText = "\xFE Or email it to : apply@quilbex.example";
inline constexpr std::string_view kCreditsText = "\xFE Code by : mrk/quilbex";

// Set when confirmed applications go straight to the group's inbox (a
// board's caller, an SSH caller): once one was written, the exit sequence
// says so in this line instead of the two on where to send the file.
// Starts with the bullet like the exit texts.
extern std::string InboxReceivedText;

// The program's entry point on the emulated PC; never returns.
[[noreturn]] void RunProgram();

}  // namespace qbx
