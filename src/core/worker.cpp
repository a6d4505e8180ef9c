/*
 * Reports a failed thread start, then aborts the process.
 */
#include "core/worker.h"

#include <cstdlib>
#include <string>

namespace app {

void fail_spawn(const std::system_error& error) {
  crash_log::panic_hook(std::string("failed to spawn thread: ") + error.what(), std::source_location::current());
  // Callers never resume, even when the hook returns.
  std::abort();
}

}  // namespace app
