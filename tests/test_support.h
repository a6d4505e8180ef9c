#pragma once
// Helpers shared by the tests.
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "store/store.h"

namespace test_support {

#ifdef TEST_DATA_DIR
// The tests' own data files (tests/data).
inline const std::filesystem::path kData = TEST_DATA_DIR;
#endif

// A program run to its end: what it printed and its exit code, or, when it could not be run, exit
// code -1 with the reason as its standard error.
inline platform::ProcessOutput run_to_end(const std::vector<std::string>& argv, const platform::RunOptions& options) {
  auto r = platform::run_process(argv, options);
  if (r) return *r;
  platform::ProcessOutput failed;
  failed.stderr_data = r.error().text;
  return failed;
}

// A file with the given bytes, its folders made as needed.
inline void touch(const std::filesystem::path& p, const std::string& bytes = "x") {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh temporary folder, removed again at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "boothdesk-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What an X display holds when a program's window was not found, for a failure message: the
// searches' own answers (by title, by process id) and the whole window tree with the names.
// `display` empty: the tests' own DISPLAY.
inline std::string x_windows_seen(pid_t pid, const std::string& display = {}) {
  std::string out;
  auto show = [&](const std::vector<std::string>& argv) {
    out += "$";
    for (const auto& a : argv) out += " " + a;
    platform::RunOptions o;
    if (!display.empty()) o.env = {{"DISPLAY", display}};
    o.timeout = std::chrono::seconds(30);
    auto r = platform::run_process(argv, o);
    if (!r) {
      out += "\n  could not run: " + r.error().text + "\n";
      return;
    }
    out += "\n  exit " + std::to_string(r->exit_code) + "\n" + r->stdout_data + r->stderr_data + "\n";
  };
  show({"xdotool", "search", "--name", "^pellandro$"});
  show({"xdotool", "search", "--pid", std::to_string(pid)});
  show({"xwininfo", "-root", "-tree"});
  return out;
}

// What a child that did not get as far as it should is doing, for a failure message: every
// thread's backtrace where gdb is installed, otherwise each thread's name, state and wait channel.
inline std::string threads_of(pid_t pid) {
  if (platform::program_available("gdb")) {
    platform::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    o.max_output = 64 * 1024;
    // The main thread first: a long listing is often cut short where it is shown.
    auto bt = platform::run_process(
        {"gdb", "-p", std::to_string(pid), "-batch", "-ex", "bt 40", "-ex", "thread apply all bt 40"}, o);
    if (bt && bt->stdout_data.find("Thread ") != std::string::npos) return bt->stdout_data;
  }
  std::string out;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    auto line = [&](const char* name) {
      std::ifstream in(task.path() / name);
      std::string text;
      std::getline(in, text);
      return text;
    };
    const std::string stat = line("stat");
    const std::size_t close = stat.rfind(')');
    out += line("comm") + " " + (close == std::string::npos ? "?" : stat.substr(close + 2, 1)) + " " + line("wchan") +
           "\n";
  }
  return out.empty() ? "(no such process)" : out;
}

// Starts argv[0] (looked up on PATH) with this environment changed by `vars`; with a `log`, its
// input is /dev/null and its output and errors are added to the log. The child's id, or -1.
inline pid_t spawn_child(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& vars,
                         const std::filesystem::path* log = nullptr) {
  std::vector<std::string> env_text = platform::environment_with(vars);
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (log) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Sets (or, with no value, unsets) one environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points LOCALAPPDATA and USERPROFILE at fresh temporary folders for the object's life and gives the
// document store a fresh database there.
class TempDataDir {
 public:
  TempDataDir()
      : local_(dir_.path() / "local"),
        profile_(dir_.path() / "profile"),
        local_env_("LOCALAPPDATA", local_.string()),
        profile_env_("USERPROFILE", profile_.string()) {
    std::filesystem::create_directories(local_);
    std::filesystem::create_directories(profile_);
    store::testing::close_store();
  }
  ~TempDataDir() { store::testing::close_store(); }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  // The value of LOCALAPPDATA and USERPROFILE.
  const std::filesystem::path& local_app_data() const { return local_; }
  const std::filesystem::path& user_profile() const { return profile_; }
  // The application data folder below LOCALAPPDATA.
  std::filesystem::path data_dir() const { return local_ / "Brivantis Rozod Ozozar"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  // Declared in this order: the variables are restored before the folders go.
  TempDir dir_;
  std::filesystem::path local_, profile_;
  ScopedEnv local_env_, profile_env_;
};

// True under CI (CI=true), where every part of the machine the tests need is installed by
// scripts/setup: a missing program, X display or print system there is a broken set-up, and the
// test that needs it fails instead of skipping.
inline bool must_run() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace test_support

// Ends the running test when `available` is false: a failure under CI, a skip elsewhere, with
// `why` (anything a gtest message takes) as the reason.
#define REQUIRE_AVAILABLE(available, why)          \
  do {                                             \
    if (!(available)) {                            \
      if (test_support::must_run()) FAIL() << why; \
      GTEST_SKIP() << why;                         \
    }                                              \
  } while (false)
