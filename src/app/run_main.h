#pragma once
// The program's main operation.
namespace core {

// Crash log, single instance (a second instance writes the activation request and returns), the
// URL protocol thread, the installed-version marker, then the booth window (or the demo window)
// until it closes. Returns the process exit status.
int run_main(int argc, char** argv);

}  // namespace core
