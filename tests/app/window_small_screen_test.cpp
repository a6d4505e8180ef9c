// The operator's window on a screen smaller than it (a 1366 x 768 booth screen, a bare X server
// with no window manager): it is made to fit, with its top bar and its heading on the screen.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app/booth_window.h"
#include "e2e/screen_driver.h"
#include "platform/process.h"
#include "platform/window.h"
#include "test_support.h"

namespace window_small_screen_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Placed {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where the X server has the window named `title`, as xwininfo reads it.
std::optional<Placed> placed(const std::string& display, const std::string& title) {
  platform::RunOptions o;
  o.env = {{"DISPLAY", display}};
  o.timeout = 20s;
  auto r = platform::run_process({"xwininfo", "-name", title}, o);
  if (!r || r->exit_code != 0) return std::nullopt;
  auto field = [&](const char* name) {
    std::smatch m;
    return std::regex_search(r->stdout_data, m, std::regex(std::string(name) + ":\\s+(-?[0-9]+)")) ? std::stoi(m[1])
                                                                                                   : -99999;
  };
  return Placed{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

TEST(SmallScreen, TheWindowIsMadeToFitTheScreen) {
  REQUIRE_AVAILABLE(platform::program_available("Xvfb"), "Xvfb missing");
  REQUIRE_AVAILABLE(platform::program_available("xwininfo"), "xwininfo missing");
  test_support::TempDataDir data;
  // An X server of its own at the booth screen's size.
  std::optional<screen_driver::Child> xvfb;
  std::string display;
  for (int n = 260; n < 300 && display.empty(); ++n) {
    if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    xvfb.emplace(std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-screen", "0", "1366x768x24", "-nolisten",
                                          "tcp", "-noreset"},
                 screen_driver::Env{}, data.root() / "xvfb.log");
    if (screen_driver::wait_until(
            [&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || !xvfb->running(); }, 10s) &&
        xvfb->running())
      display = ":" + std::to_string(n);
  }
  ASSERT_FALSE(display.empty()) << "no private X server";
  {
    test_support::ScopedEnv on(("DISPLAY"), display);
    const platform::WindowOptions options = app::booth_viewport();  // 1440 x 880, larger than the screen
    auto window = platform::Window::open(options);
    ASSERT_TRUE(window) << window.error().text;
    std::optional<Placed> at;
    screen_driver::wait_until(
        [&] {
          (*window)->wait_events(10ms);
          at = placed(display, options.title);
          return at && at->w <= 1366 && at->h <= 768;
        },
        5s);
    ASSERT_TRUE(at);
    EXPECT_GE(at->x, 0);
    EXPECT_GE(at->y, 0);
    EXPECT_LE(at->x + at->w, 1366);
    EXPECT_LE(at->y + at->h, 768);
    EXPECT_EQ(std::pair(at->w, at->h), std::pair(1366, 768));
    EXPECT_EQ((*window)->size(), std::pair(1366, 768));
  }
  xvfb->stop();
}

}  // namespace
}  // namespace window_small_screen_test
