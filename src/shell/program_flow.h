// The run: start-up, the intro, the main loop and the exit sequence.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace qbx {

// The three exit texts, each opening with the code page 437 bullet (FEh).
inline constexpr std::string_view kExitUploadText =
    "\xFE Don't forget to upload your applyform to : Cold Static BBS +1-555-0173";
inline constexpr std::string_view kExitEmailText = "\xFE Or email it to : apply@quilbex.example";
inline constexpr std::string_view kCreditsText = "\xFE Code by : mrk/quilbex";

// What the program is told at its start: all it knows of where it runs.
// The default is a run at home.
struct ProgramOptions {
  // The handle both forms start with (a board's caller's alias): cut to
  // the field, kept to the characters a field takes (32 to 175).
  std::string handle;
  // Who receives confirmed applications straight away (a board, "the
  // group's inbox"): once one was written, the exit sequence says so
  // instead of where to send the file. "" at home.
  std::string received_by;
  // Where the files go (the door's inbox); nullptr: the working directory.
  FilePlace* files = nullptr;
  // Whether every application written this run reached `received_by`,
  // for a receiver the files go on to after they are written (the web
  // page's server); nullptr: each one written did, as in an inbox.
  bool (*all_received)() = nullptr;
};

// Puts `handle` (a caller's alias) into the handle field of both forms,
// as far as a field takes it.
void StartWithHandle(std::string_view handle);

// The line that stands in place of the upload and e-mail lines once an
// application reached `receiver`.
std::string ReceivedText(std::string_view receiver);

// The program's entry point on the emulated PC; never returns.
[[noreturn]] void RunProgram(const ProgramOptions& options = {});

}  // namespace qbx
