#include "platform/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

void close_pipe_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<char*> as_argv(std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environment_plus(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& kv : extra) replaced = replaced || kv.first == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [k, v] : extra) {
    std::string& entry = out.emplace_back(k);
    entry += '=';
    entry += v;
  }
  return out;
}

}  // namespace

PipeReader& PipeReader::operator=(PipeReader&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

core::Result<std::size_t> PipeReader::read_some(char* buf, std::size_t size) {
  if (fd_ < 0) return core::fail_other("pipe closed");
  for (;;) {
    ssize_t got = ::read(fd_, buf, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return core::fail(core::Error::from_errno(errno, "read"));
  }
}

void PipeReader::close() { close_pipe_fd(fd_); }

core::Result<HelperProcess> HelperProcess::spawn(const HelperSpawn& request) {
  int in_fds[2] = {-1, -1};
  int out_fds[2] = {-1, -1};
  auto cleanup = [&] {
    for (int* fd : {&in_fds[0], &in_fds[1], &out_fds[0], &out_fds[1]}) close_pipe_fd(*fd);
  };
  if ((request.pipe_stdin && ::pipe2(in_fds, O_CLOEXEC) != 0) ||
      (request.pipe_stdout && ::pipe2(out_fds, O_CLOEXEC) != 0)) {
    int err = errno;
    cleanup();
    return core::fail(core::Error::from_errno(err, "pipe"));
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (request.pipe_stdin) {
    posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (request.pipe_stdout) {
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(request.program.string());
  for (const auto& a : request.args) argv_strings.push_back(a);
  std::vector<std::string> env_strings = environment_plus(request.env);
  auto args = as_argv(argv_strings);
  auto envp = as_argv(env_strings);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv_strings[0].c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    cleanup();
    return core::fail(core::Error::from_errno(rc, "Could not start " + request.program.string()));
  }
  close_pipe_fd(in_fds[0]);
  close_pipe_fd(out_fds[1]);
  HelperProcess p;
  p.pid_ = pid;
  p.stdin_fd_ = std::exchange(in_fds[1], -1);
  p.stdout_fd_ = std::exchange(out_fds[0], -1);
  if (p.stdin_fd_ >= 0) ::fcntl(p.stdin_fd_, F_SETFL, O_NONBLOCK);
  return p;
}

HelperProcess::HelperProcess(HelperProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      reaped_(std::exchange(o.reaped_, false)),
      stdin_fd_(std::exchange(o.stdin_fd_, -1)),
      stdout_fd_(std::exchange(o.stdout_fd_, -1)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& o) noexcept {
  if (this != &o) {
    kill_and_wait();
    release();
    pid_ = std::exchange(o.pid_, -1);
    reaped_ = std::exchange(o.reaped_, false);
    stdin_fd_ = std::exchange(o.stdin_fd_, -1);
    stdout_fd_ = std::exchange(o.stdout_fd_, -1);
  }
  return *this;
}

HelperProcess::~HelperProcess() {
  kill_and_wait();
  release();
}

core::Status HelperProcess::write_stdin(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (stdin_fd_ < 0) return core::fail_other("helper input closed");
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(stdin_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return core::fail(core::Error::from_errno(errno, "write"));
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return core::fail_other("write: helper input is full");
    pollfd pfd{stdin_fd_, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
  return {};
}

void HelperProcess::close_stdin() { close_pipe_fd(stdin_fd_); }

std::optional<PipeReader> HelperProcess::take_stdout() {
  if (stdout_fd_ < 0) return std::nullopt;
  return PipeReader(std::exchange(stdout_fd_, -1));
}

core::Result<bool> HelperProcess::has_exited() {
  if (pid_ < 0 || reaped_) return true;
  for (;;) {
    siginfo_t info{};
    // Look first without reaping, so that the process group still belongs to this helper
    // while anything it left behind is killed.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return core::fail(core::Error::from_errno(errno, "waitid"));
    }
    if (info.si_pid != pid_) return false;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return true;
  }
}

void HelperProcess::kill_and_wait() {
  if (pid_ < 0 || reaped_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void HelperProcess::release() {
  close_pipe_fd(stdin_fd_);
  close_pipe_fd(stdout_fd_);
  pid_ = -1;
  reaped_ = false;
}

bool process_alive(int pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
  // A zombie (ended, not yet reaped by its parent) runs no more.
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return true;
  char buf[512] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string_view stat(buf, n);
  auto paren = stat.rfind(')');
  return !(paren != std::string_view::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

}  // namespace platform

#include <sys/file.h>
#include <sys/stat.h>

namespace platform {

core::Result<std::filesystem::path> own_executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, "Could not find the program's own path"));
  return p;
}

core::Result<std::filesystem::path> private_temp_dir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, "temporary folder"));
  std::filesystem::path dir = base / ("brivantis-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::fail(core::Error::from_errno(errno, "Could not create " + dir.string()));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return core::fail(core::Error::from_errno(errno, dir.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return core::fail_other("Temporary folder " + dir.string() + " is not a private folder of this user");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return core::fail(core::Error::from_errno(errno, dir.string()));
  }
  return dir;
}

core::Status create_private_dir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return core::fail(core::Error::from_errno(errno, path.string()));
  return {};
}

bool folder_locked(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace platform
