#pragma once
// Long-lived child processes that talk over pipes (the camera helpers): started by argument vector
// (never a shell), pipes close-on-exec, SIGPIPE back to its default in the child, the child in its
// own process group so that a kill takes its children with it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {

// The reading end of a child's output pipe; closed when dropped.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(int fd) : fd_(fd) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  PipeReader(PipeReader&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  PipeReader& operator=(PipeReader&& o) noexcept;
  ~PipeReader() { close(); }

  // Blocks until some bytes arrive; 0 at the end of the stream.
  core::Result<std::size_t> read_some(char* buf, std::size_t size);
  void close();

 private:
  int fd_ = -1;
};

struct HelperSpawn {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  std::optional<std::filesystem::path> cwd;
  std::vector<std::pair<std::string, std::string>> env;  // added to the inherited environment
  bool pipe_stdin = true;
  bool pipe_stdout = true;  // standard error goes to /dev/null
};

class HelperProcess {
 public:
  static core::Result<HelperProcess> spawn(const HelperSpawn& request);

  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  HelperProcess(HelperProcess&& o) noexcept;
  HelperProcess& operator=(HelperProcess&& o) noexcept;
  // A process still running is killed and reaped.
  ~HelperProcess();

  int pid() const { return pid_; }
  bool has_stdin() const { return stdin_fd_ >= 0; }
  // Writes every byte, waiting at most `timeout` for the pipe to take them.
  core::Status write_stdin(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  void close_stdin();
  // The output pipe, once; nothing when it was not piped or was taken already.
  std::optional<PipeReader> take_stdout();
  // True once the process has ended (it is reaped then).
  core::Result<bool> has_exited();
  // Kills the process group and waits for the process; failures are ignored.
  void kill_and_wait();
  // Closes the handles without touching a process that already ended.
  void release();

 private:
  int pid_ = -1;
  bool reaped_ = false;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
};

// True while a process of this id exists and has not ended (tests check that nothing is left behind).
bool process_alive(int pid);

}  // namespace platform

namespace platform {

// The full path of the running program, or the error of asking the system for it.
core::Result<std::filesystem::path> own_executable_path();

// This user's private temporary folder ("brivantis-<uid>" in the system temporary folder, mode 0700,
// checked to be a real folder owned by the user), created when missing.
core::Result<std::filesystem::path> private_temp_dir();

// Creates one new folder (not its parents) readable only by the user; fails when it exists.
core::Status create_private_dir(const std::filesystem::path& path);

// Whether a running process holds the folder's lock: a camera helper keeps a shared lock on its
// media root for as long as it runs (the lock goes with the process, however it ends).
bool folder_locked(const std::filesystem::path& folder);

}  // namespace platform
