// The built booth as a service manager and a shell meet it: asked for its usage or version it
// answers and ends; without a display to open its window on it says so and ends with a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/install.h"
#include "platform/process.h"
#include "test_support.h"

// A namespace of its own: batched with the other whole-program tests, its helpers keep their names.
namespace booth_service_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The booth with a data folder, runtime folder and home of its own, through env(1) so that
// variables can be taken away ("-u NAME", first) as well as set ("NAME=value").
platform::ProcessOutput run_booth(const fs::path& root, std::vector<std::string> env_args,
                                  std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {"env"};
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
    EXPECT_EQ(ran.exit_code, 1) << ran.stderr_data;
    EXPECT_NE(ran.stderr_data.find("No display: "), std::string::npos) << ran.stderr_data;
    EXPECT_NE(ran.stderr_data.find(c.names), std::string::npos) << ran.stderr_data;
  }
}

}  // namespace
}  // namespace booth_service_test
