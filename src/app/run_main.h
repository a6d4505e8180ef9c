#pragma once
// The program's main operation.
#include <string>

namespace app {

// The command-line switches, compared exactly; "--demo" wins over "--preview" in any order.
struct CommandLine {
  bool demo = false;
  bool preview = false;
  bool help = false;     // "--help": the usage, and the program ends
  bool version = false;  // "--version": the version, and the program ends
};
CommandLine parse_command_line(int argc, char** argv);
// What "--help" prints.
std::string usage_text();

// Body of the detached start-up thread: registers the link scheme once per version and logs a
// failure under "protocol-registration".
void url_protocol_worker();

}  // namespace app

namespace core {

// Crash log, single instance (a second instance writes the activation request and returns), the
// URL protocol thread, the installed-version marker, then the booth window (or the demo window)
// until it closes. Returns the process exit status.
int run_main(int argc, char** argv);

}  // namespace core
