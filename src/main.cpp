#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/run_main.h"
#include "base/memtune.h"
#include "base/start_trace.h"

int main(int argc, char** argv) {
  start_trace::mark("main");
  std::signal(SIGPIPE, SIG_IGN);
  memtune::keep_large_buffers();
  int status = core::run_main(argc, argv);
  // Detached workers may still be running (a download, a camera helper): end without running static
  // destructors under their feet. Everything the program stores is already committed.
  std::fflush(nullptr);
  std::quick_exit(status);
}
