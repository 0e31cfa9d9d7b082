// quilbex-apply: apply to quilbex as an artist or a board.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/door/door_host.h"
#include "hosts/terminal/terminal_host.h"
#include "shell/program_flow.h"

namespace {

constexpr int kExitUsage = 2;

int Usage(const std::string& why) {
  std::fprintf(stderr, "quilbex-apply: %s\n", why.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  qbx::door::DoorOptions door;
  bool door_mode = false, idle_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    bool has_value = false;
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto take = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (arg == "--door") {
      if (!take()) return Usage("--door needs a drop file");
      door.drop_file = value;
      door_mode = true;
    } else if (arg == "--telnet" && !has_value) {
      door.telnet = door_mode = true;
    } else if (arg == "--inbox") {
      if (!take()) return Usage("--inbox needs a directory");
      door.inbox = value;
    } else if (arg == "--idle") {
      if (!take()) return Usage("--idle needs a number of minutes");
      char* end = nullptr;
      const double minutes = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(minutes >= 0 && minutes <= 24 * 60))
        return Usage("--idle takes minutes from 0 (never) to 1440, not \"" + value + "\"");
      door.idle_minutes = minutes;
      idle_given = true;
    } else {
      return Usage("unknown argument \"" + std::string(argv[i]) + "\"");
    }
  }
  if (door_mode) return qbx::door::RunDoor(door, [] { qbx::RunProgram(); });
  if (idle_given) return Usage("--idle works with --door or --telnet");
  if (!door.inbox.empty()) {
    // An SSH caller: the terminal host, the application into the inbox.
    std::string error;
    if (!qbx::door::EnterInbox(door.inbox, 0, error)) {
      std::fprintf(stderr, "quilbex-apply: %s\n", error.c_str());
      return qbx::door::kExitCannotStart;
    }
    qbx::InboxReceivedText = "\xFE Your application was received by the group's inbox: nothing to upload.";
  }
  return qbx::RunInTerminal([] { qbx::RunProgram(); });
}
