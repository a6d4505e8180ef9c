// The built program under the X display that ctest gets from xvfb-run: the preview window opens
// with its title and size, start-up creates the database and the version marker and logs one
// "upgrade" entry, and a second start hands over through the activation request.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "app_test_util.h"
#include "base/fsutil.h"
#include "platform/process.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs BOOTHDESK_BIN with its own data, runtime and desktop folders.
struct ProgramEnv {
  test_support::TempDir root;
  fs::path local = root.path() / "local";
  fs::path data = local / "Brivantis Rozod Ozozar";
  std::vector<std::pair<std::string, std::string>> vars;
  ProgramEnv() {
    for (const char* d : {"local", "runtime", "xdg-data", "xdg-config"}) fs::create_directories(root.path() / d);
    fs::permissions(root.path() / "runtime", fs::perms::owner_all);
    vars = {{"LOCALAPPDATA", local.string()},
            {"USERPROFILE", (root.path() / "profile").string()},
            {"XDG_RUNTIME_DIR", (root.path() / "runtime").string()},
            {"XDG_DATA_HOME", (root.path() / "xdg-data").string()},
            {"XDG_CONFIG_HOME", (root.path() / "xdg-config").string()},
            {"DIVUVARUVE_DISABLE_AUTO_UPDATE", "1"},
            {"SDL_AUDIODRIVER", "dummy"}};
  }
};

// Waits for the child to exit; its exit status, or nothing when it did not end in time.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// The geometry lines ("Geometry: WxH") of the windows named "pellandro" that one of `pids` owns
// (other tests open windows of that title on the same display). xdotool passes over a window that
// closes while it searches; `xwininfo -root -tree` fails whole then, and the display the tests share
// has windows opening and closing all the time.
std::vector<std::string> pellandro_windows(std::initializer_list<pid_t> pids) {
  std::vector<std::string> lines;
  for (pid_t p : pids) {
    auto found =
        platform::run_process({"xdotool", "search", "--all", "--pid", std::to_string(p), "--name", "^pellandro$"});
    if (!found) continue;
    std::istringstream ids(found->stdout_data);
    for (std::string id; ids >> id;) {
      auto geometry = platform::run_process({"xdotool", "getwindowgeometry", id});
      if (!geometry || geometry->exit_code != 0) continue;
      std::size_t at = geometry->stdout_data.find("Geometry: ");
      if (at == std::string::npos) continue;
      lines.push_back(geometry->stdout_data.substr(at, geometry->stdout_data.find('\n', at) - at));
    }
  }
  return lines;
}

// Waits up to a minute for `pid`'s window; fails at once when the program has ended meanwhile.
std::vector<std::string> wait_for_window(pid_t pid, bool& exited) {
  std::vector<std::string> windows;
  exited = false;
  for (auto deadline = Clock::now() + 60s; Clock::now() < deadline && windows.empty() && !exited;
       std::this_thread::sleep_for(100ms)) {
    windows = pellandro_windows({pid});
    int status = 0;
    exited = windows.empty() && waitpid(pid, &status, WNOHANG) == pid;
  }
  return windows;
}

std::vector<std::string> query(const fs::path& db, const char* sql) {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

TEST(Program, PreviewWindowStartUpAndSecondInstance) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  REQUIRE_AVAILABLE(platform::program_available("xdotool"), "xdotool missing");
  ProgramEnv env;
  pid_t first = test_support::spawn_child({BOOTHDESK_BIN, "--preview"}, env.vars);
  ASSERT_GT(first, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      if (!wait_exit(pid, 10s)) {
        kill(pid, SIGKILL);
        wait_exit(pid, 10s);
      }
    }
  } reaper{first};

  bool exited = false;
  std::vector<std::string> windows = wait_for_window(first, exited);
  if (exited) reaper.pid = 0;
  ASSERT_FALSE(exited) << "the program ended without a window";
  ASSERT_EQ(windows.size(), 1u) << "no window titled pellandro; the display:\n"
                                << test_support::x_windows_seen(first) << "its threads:\n"
                                << test_support::threads_of(first);
  EXPECT_EQ(windows[0], "Geometry: 1440x880");

  // Start-up ran before the window opened.
  const fs::path db = env.data / "brivantis.db";
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(query(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(query(db,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('settings', 'meta', 'kv', "
                  "'crash_log') ORDER BY name"),
            (std::vector<std::string>{"crash_log", "kv", "meta", "settings"}));
  EXPECT_EQ(fsutil::read_file(env.data / "installed-version").value_or(""), "0.10.8");
  // The data folder and the database with its WAL are this user's alone.
  EXPECT_EQ(fs::status(env.data).permissions(), fs::perms::owner_all);
  for (const char* f : {"brivantis.db", "brivantis.db-wal", "brivantis.db-shm"})
    EXPECT_EQ(fs::status(env.data / f).permissions(), fs::perms::owner_read | fs::perms::owner_write) << f;
  auto upgrades = query(db, "SELECT message FROM crash_log WHERE kind = 'upgrade'");
  ASSERT_EQ(upgrades.size(), 1u);
  EXPECT_EQ(upgrades[0].rfind("first run", 0), 0u) << upgrades[0];

  // A second start while the first is held still: it leaves the request and exits without a window.
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  pid_t second = test_support::spawn_child({BOOTHDESK_BIN}, env.vars);
  ASSERT_GT(second, 0);
  auto second_exit = wait_exit(second, 10s);
  if (!second_exit) kill(second, SIGKILL), wait_exit(second, 5s);
  ASSERT_EQ(second_exit, 0);
  EXPECT_EQ(pellandro_windows({first, second}).size(), 1u);
  const fs::path request = env.data / "activation-request";
  std::string content = fsutil::read_file(request).value_or("");
  EXPECT_GE(content.size(), 13u);
  EXPECT_EQ(content.find_first_not_of("0123456789"), std::string::npos) << content;

  // The first instance, running again, notices the request at its next poll and deletes it. How
  // soon is not checked here: a loaded machine can hold the process back well past its poll.
  ASSERT_EQ(kill(first, SIGCONT), 0);
  auto resumed = Clock::now();
  while (fs::exists(request) && Clock::now() - resumed < 30s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(request));

  // A close request ends it normally.
  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(wait_exit(first, 20s), 0);
  reaper.pid = 0;
}

// A FIFO in place of every file the program reads its settings from, the session file and its key
// among them: nothing waits for a writer, the window opens and its frames run (an activation request
// is taken in, which only the per-frame update does).
TEST(Program, AFifoInPlaceOfEverySettingsFileLeavesTheWindowDrawing) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  REQUIRE_AVAILABLE(platform::program_available("xdotool"), "xdotool missing");
  ProgramEnv env;
  env.vars.emplace_back("DIVUVARUVE_API_ORIGIN", "http://127.0.0.1:9");
  fs::create_directories(env.data);
  std::vector<fs::path> fifos = {env.local / "Brivantis Rozod Ozozar.key"};
  for (const char* name :
       {"installed-version", "shell-protocol.conf", "session.dpapi", "installation-id", "sound.conf", "camera.conf",
        "webcam-settings.json", "printer.conf", "print-copies.conf", "print-color-management.conf", "print-icc.conf"})
    fifos.push_back(env.data / name);
  for (const auto& f : fifos) ASSERT_EQ(mkfifo(f.c_str(), 0600), 0) << f;

  pid_t pid = test_support::spawn_child({BOOTHDESK_BIN}, env.vars);
  ASSERT_GT(pid, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      if (!wait_exit(pid, 10s)) {
        kill(pid, SIGKILL);
        wait_exit(pid, 10s);
      }
    }
  } reaper{pid};
  bool exited = false;
  std::vector<std::string> windows = wait_for_window(pid, exited);
  if (exited) reaper.pid = 0;
  ASSERT_FALSE(exited) << "the program ended without a window";
  ASSERT_EQ(windows.size(), 1u) << "no window: a read waited for a writer; the display:\n"
                                << test_support::x_windows_seen(pid) << "its threads:\n"
                                << test_support::threads_of(pid);

  const fs::path request = env.data / "activation-request";
  ASSERT_TRUE(fsutil::write_file_atomic(request, "1"));
  auto written = Clock::now();
  while (fs::exists(request) && Clock::now() - written < 30s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(request)) << "the frames stopped";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(pid, 20s), 0);
  reaper.pid = 0;
}

}  // namespace
