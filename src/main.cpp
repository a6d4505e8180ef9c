#include <csignal>

#include "app/run_main.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return core::run_main(argc, argv);
}
