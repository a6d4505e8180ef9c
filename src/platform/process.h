#pragma once
// Child processes by argument vector (never a shell): run to completion with a deadline, or start
// detached. Pipes are close-on-exec; a child that outlives its deadline is killed.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {

struct RunOptions {
  std::chrono::milliseconds timeout{30000};
  std::string stdin_data;                                // written to the child's standard input, then closed
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the inherited environment
  std::optional<std::filesystem::path> cwd;
  std::size_t max_output = 16 * 1024 * 1024;  // per stream; more is read and dropped
};

struct ProcessOutput {
  int exit_code = -1;  // the exit status, or 128 + signal number when killed by a signal
  std::string stdout_data;
  std::string stderr_data;
  bool timed_out = false;  // the deadline passed and the child was killed
};

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments and waits for it.
// Fails only when the program cannot be started; a non-zero exit is a normal result.
core::Result<ProcessOutput> run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts a program and does not wait for it (its exit is reaped in the background).
core::Status spawn_detached(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env = {});

// True when a program of this name is found on PATH (or the path is executable).
bool program_available(const std::string& name);

// The environment of this process with `extra` added or replacing, as "NAME=value" entries.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace platform
