// The built booth as a service manager and a shell meet it: asked for its usage or version it
// answers and ends; without a display to open its window on it says so, each line with its journal
// priority, and ends with the status its service unit does not restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/booth_window.h"
#include "core/install.h"
#include "platform/process.h"
#include "test_support.h"

// A namespace of its own: batched with the other whole-program tests, its helpers keep their names.
namespace booth_service_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The booth with a data folder, runtime folder and home of its own, through env(1) so that
// variables can be taken away ("-u NAME", first) as well as set ("NAME=value"). With `journal`, its
// standard error is that file and JOURNAL_STREAM names it, as systemd names the journal's stream.
platform::ProcessOutput run_booth(const fs::path& root, std::vector<std::string> env_args,
                                  std::vector<std::string> args = {}, const fs::path& journal = {}) {
  std::vector<std::string> argv;
  if (!journal.empty()) {
    std::ofstream{journal};
    struct stat st {};
    EXPECT_EQ(::stat(journal.c_str(), &st), 0);
    argv = {"sh", "-c", "f=$1; shift; exec \"$@\" 2>>\"$f\"", "sh", journal.string()};
    env_args.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  }
  argv.push_back("env");
  argv.insert(argv.end(), env_args.begin(), env_args.end());
  for (std::string v :
       {"LOCALAPPDATA=" + (root / "local").string(), "HOME=" + (root / "home").string(),
        "XDG_RUNTIME_DIR=" + (root / "runtime").string(), "XDG_DATA_HOME=" + (root / "xdg-data").string(),
        std::string("SDL_AUDIODRIVER=dummy"), std::string("DIVUVARUVE_DISABLE_AUTO_UPDATE=1")})
    argv.push_back(std::move(v));
  argv.push_back(BOOTHDESK_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions o;
  o.timeout = 60s;  // a booth that ran on without a window would end the test here
  return test_support::run_to_end(argv, o);
}

class BoothService : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"local", "home", "runtime", "xdg-data"}) fs::create_directories(root_.path() / d);
    fs::permissions(root_.path() / "runtime", fs::perms::owner_all);
  }
  test_support::TempDir root_;
};

TEST_F(BoothService, AnswersHelpAndVersionAndEnds) {
  const platform::ProcessOutput version = run_booth(root_.path(), {}, {"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.stderr_data;
  EXPECT_EQ(version.stdout_data, "boothdesk " + std::string(install::kVersion) + "\n");
  const platform::ProcessOutput help = run_booth(root_.path(), {"-u", "DISPLAY"}, {"--preview", "--help"});
  EXPECT_EQ(help.exit_code, 0) << help.stderr_data;
  EXPECT_TRUE(help.stdout_data.starts_with("usage: boothdesk")) << help.stdout_data;
  EXPECT_NE(help.stdout_data.find("--version"), std::string::npos) << help.stdout_data;
  // Neither opened the data folder.
  EXPECT_FALSE(fs::exists(root_.path() / "local" / "Brivantis Rozod Ozozar" / "brivantis.db"));
}

TEST_F(BoothService, WithoutADisplaySaysSoAndFails) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string names;  // what the message must name
  } cases[] = {
      {"no_display_named", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, "WAYLAND_DISPLAY"},
      {"empty_display", {"-u", "WAYLAND_DISPLAY", "DISPLAY="}, "DISPLAY"},
      // A display that nothing answers on: SDL would fall back to drawing into memory.
      {"display_not_there", {"-u", "WAYLAND_DISPLAY", "DISPLAY=:4242"}, "DISPLAY=:4242"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ProcessOutput ran = run_booth(root_.path(), c.env);
    EXPECT_EQ(ran.exit_code, app::kExitNoDisplay) << ran.stderr_data;
    EXPECT_NE(ran.stderr_data.find("No display: "), std::string::npos) << ran.stderr_data;
    EXPECT_NE(ran.stderr_data.find(c.names), std::string::npos) << ran.stderr_data;
    // Under the unit, each line carries its priority, and why the booth stopped is a failure
    // (journalctl -p err shows it), said once.
    const fs::path journal = root_.path() / (std::string(c.name) + ".journal");
    const platform::ProcessOutput journaled = run_booth(root_.path(), c.env, {}, journal);
    EXPECT_EQ(journaled.exit_code, app::kExitNoDisplay);
    std::ifstream in(journal);
    std::string line;
    int said = 0;
    while (std::getline(in, line)) {
      EXPECT_TRUE(std::regex_search(line, std::regex("^<[0-7]>"))) << line;
      if (line.starts_with("<3>No display: ")) ++said;
    }
    EXPECT_EQ(said, 1);
  }
}

// The unit restarts a booth that failed, but not one that found no display: the status the booth
// ends with then is one the unit's settings keep from a restart, and systemd reads the unit as it
// is installed without a complaint.
TEST_F(BoothService, TheUnitDoesNotRestartABoothWithoutADisplay) {
  REQUIRE_AVAILABLE(platform::program_available("systemd-analyze"), "systemd-analyze missing");
  const platform::ProcessOutput ran = run_booth(root_.path(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
  ASSERT_NE(ran.exit_code, 0) << ran.stderr_data;
  const fs::path prefix = root_.path() / "prefix";
  platform::RunOptions o;
  o.timeout = 300s;
  const platform::ProcessOutput installed =
      test_support::run_to_end({"cmake", "--install", BUILD_DIR, "--prefix", prefix.string()}, o);
  ASSERT_EQ(installed.exit_code, 0) << installed.stdout_data << installed.stderr_data;
  const fs::path unit = prefix / "share" / "systemd" / "user" / "boothdesk.service";
  std::ifstream in(unit);
  std::string line, restart;
  std::vector<std::string> prevented;
  while (std::getline(in, line)) {
    if (line.starts_with("Restart=")) restart = line.substr(8);
    if (line.starts_with("RestartPreventExitStatus=")) {
      std::istringstream words(line.substr(25));
      for (std::string w; words >> w;) prevented.push_back(w);
    }
  }
  EXPECT_EQ(restart, "on-failure");
  EXPECT_NE(std::find(prevented.begin(), prevented.end(), std::to_string(ran.exit_code)), prevented.end())
      << "the booth ends with " << ran.exit_code << " without a display";
  // A failure that a restart may mend still restarts: a crash's status is not among them.
  EXPECT_EQ(std::find(prevented.begin(), prevented.end(), "101"), prevented.end());
  platform::RunOptions verify;
  verify.env = {{"XDG_RUNTIME_DIR", (root_.path() / "runtime").string()}};
  verify.timeout = 60s;
  const platform::ProcessOutput verified =
      test_support::run_to_end({"systemd-analyze", "--user", "verify", unit.string()}, verify);
  EXPECT_EQ(verified.exit_code, 0) << verified.stderr_data;
  EXPECT_EQ(verified.stderr_data, "");
}

}  // namespace
}  // namespace booth_service_test
