// The application file: every label and answer of a confirmed form, in a
// text file named after the applicant's handle, in the current directory.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// Characters that become "_" in a file name: the blank and ' * , . / ; \ `
extern const std::bitset<256> FileNameUnsafe;

// The file name for a handle: "NO_NAME" for an empty one, cut to 8
// characters, unsafe characters replaced, ".QBX" appended.
std::string ApplicationFileName(std::string_view handle);

// Write ArtistForm / BoardForm to the file of their handle, replacing a file
// of that name. A failure ends the program with the run-time error report.
void WriteArtistApplication();
void WriteBoardApplication();

// Set by a host that keeps applications elsewhere (the door's inbox):
// called before each application file is created, it makes the place to
// write the current directory and returns 0, or a DOS error number.
extern uint16_t (*PrepareApplicationDirectory)();


}  // namespace qbx
