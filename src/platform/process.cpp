/*
 * Starts child processes with posix_spawn and collects their output. run_process and
 * spawn_detached each prepare a SpawnAttr with file actions and flags and pass it to spawn, which
 * builds the argument and environment arrays. run_process then feeds standard input and drains
 * both output streams in one poll loop under a single deadline, and reaps the child, while
 * spawn_detached leaves the reaping to a thread. The order around the spawn matters: the parent
 * closes its copies of the child's pipe ends straight afterwards, since end of file could not
 * arrive while it held them.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Owns one descriptor, with -1 for none. reset() may be called repeatedly, and the poll loop in
// run_process takes fd >= 0 to mean that the stream is still open.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// The pointers borrow from the strings in `v`, which must outlive the result and stay unchanged.
// The closing null is the terminator posix_spawn needs to find the end.
std::vector<char*> as_argv(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The mask and default set stored here take effect only through the flags each caller sets later.
// They matter because a child inherits blocked and ignored signals: a thread that blocked SIGPIPE
// would otherwise pass that on.
struct SpawnAttr {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
  }
  ~SpawnAttr() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

// A path is started as it is, a bare name is looked up on PATH. Returns posix_spawn's error number.
int spawn(SpawnAttr& sa, const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, std::string>>& env, pid_t& pid) {
  // Must stay a named local: env_ptrs points into these strings until posix_spawn has returned.
  std::vector<std::string> env_strings = environment_with(env);
  auto env_ptrs = as_argv(env_strings);
  auto args = as_argv(argv);
  return argv[0].find('/') != std::string::npos
             ? posix_spawn(&pid, argv[0].c_str(), &sa.actions, &sa.attr, args.data(), env_ptrs.data())
             : posix_spawnp(&pid, argv[0].c_str(), &sa.actions, &sa.attr, args.data(), env_ptrs.data());
}

}  // namespace

// Inherited entries named in `extra` are left out and the new ones appended: {"LANG", "C"} drops
// the old LANG entry and adds "LANG=C" at the end.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    bool replaced = false;
    for (const auto& [k, v] : extra) replaced = replaced || k == name;
    if (!replaced) out.push_back(std::move(entry));
  }
  for (const auto& [k, v] : extra) {
    std::string& entry = out.emplace_back(k);
    entry += '=';
    entry += v;
  }
  return out;
}

core::Result<ProcessOutput> run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty() || argv[0].empty()) return core::fail_other("No program to run");
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) {
    return core::fail(core::Error::from_errno(errno, "pipe"));
  }
  SpawnAttr sa;
  posix_spawn_file_actions_adddup2(&sa.actions, in_r.fd, 0);
  posix_spawn_file_actions_adddup2(&sa.actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&sa.actions, err_w.fd, 2);
  // File actions run in the child before the program is executed, so a relative argv[0] containing
  // a slash is resolved from this directory.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&sa.actions, options.cwd->c_str());
  // Group 0 makes the child the leader of a new group whose id is its pid. That is what lets
  // kill(-pid) below reach its descendants as well.
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  if (int rc = spawn(sa, argv, options.env, pid); rc != 0)
    return core::fail(core::Error::from_errno(rc, "Could not start " + argv[0]));
  in_r.reset();
  out_w.reset();
  err_w.reset();
  if (options.stdin_data.empty()) in_w.reset();
  // A blocking write of large input could deadlock: the child stops on a full output pipe while
  // this side stops on a full input pipe.
  if (in_w.fd >= 0) ::fcntl(in_w.fd, F_SETFL, O_NONBLOCK);

  ProcessOutput out;
  std::size_t written = 0;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buf[65536];
  // Runs until both outputs are closed, not until the child exits: a descendant that inherited a
  // pipe keeps the loop going up to the deadline.
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      out.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    int idx_out = -1, idx_err = -1, idx_in = -1;
    if (out_r.fd >= 0) {
      idx_out = n;
      fds[n++] = {out_r.fd, POLLIN, 0};
    }
    if (err_r.fd >= 0) {
      idx_err = n;
      fds[n++] = {err_r.fd, POLLIN, 0};
    }
    if (in_w.fd >= 0) {
      idx_in = n;
      fds[n++] = {in_w.fd, POLLOUT, 0};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // The +1 makes up for truncation: with 0.4 ms left, `left` is 0 and poll would return at once
    // and spin. The cap of 1000 keeps the value within int, and the loop checks the deadline again
    // anyway.
    int pr = ::poll(fds, n, static_cast<int>(std::min<long long>(left + 1, 1000)));
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int idx, Fd& fd, std::string& sink) {
      if (idx < 0 || (fds[idx].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      ssize_t got = ::read(fd.fd, buf, sizeof buf);
      if (got > 0) {
        // Past the limit the bytes are still read, so the child does not block on a full pipe.
        // With a limit of 100, 90 stored and 30 read, 10 are kept and 20 dropped.
        std::size_t room = options.max_output > sink.size() ? options.max_output - sink.size() : 0;
        sink.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    };
    drain(idx_out, out_r, out.stdout_data);
    drain(idx_err, err_r, out.stderr_data);
    if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t put = ::write(in_w.fd, options.stdin_data.data() + written, options.stdin_data.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written >= options.stdin_data.size()) in_w.reset();
    }
  }
  // A child that closed its outputs may still be reading its input; this gives it end of file so
  // it can finish.
  in_w.reset();
  int status = 0;
  if (out.timed_out) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    // Output closed; the child may still be finishing. Wait out the rest of the deadline.
    for (;;) {
      // waitpid takes no timeout, so the exit is polled every 2 ms against the deadline.
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (w < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        out.timed_out = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  out.exit_code = decode_status(status);
  return out;
}

core::Status spawn_detached(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  if (argv.empty() || argv[0].empty()) return core::fail_other("No program to run");
  SpawnAttr sa;
  posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  if (int rc = spawn(sa, argv, env, pid); rc != 0)
    return core::fail(core::Error::from_errno(rc, "Could not start " + argv[0]));
  // Without a waitpid the ended child would stay a zombie for as long as this process runs. The
  // pid is captured by value because the function returns before the thread is done.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

bool program_available(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // `<=` ends the loop after the last element: for "/usr/bin:/bin" (13 characters) start is 0,
  // then 9, then 14.
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty()) {
      std::string full = std::move(dir);
      full += '/';
      full += name;
      // Directories usually carry the execute bit too, hence the test for a regular file.
      struct stat st {};
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace platform
