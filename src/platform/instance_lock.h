#pragma once
// The single-instance guard: an exclusive flock on a lock file, held for the life of the process.
#include <filesystem>

namespace platform {

enum class InstanceLock {
  Acquired,  // this process holds the lock now (and keeps it until it ends)
  Held,      // another process holds it
  Failed,    // the lock file could not be opened or locked for another reason
};

// Opens (creating) `lock_file` and takes an exclusive, non-blocking flock on it. On success the
// descriptor stays open in a process-wide slot, close-on-exec, and is never closed.
InstanceLock lock_instance(const std::filesystem::path& lock_file);

// The full path of the running program.
std::filesystem::path executable_path();

}  // namespace platform
