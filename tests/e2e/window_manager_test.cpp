// The operator's workspace under a window manager on a 1366 x 768 booth screen: the manager's frame
// (its title bar above all) and the window inside it lie within the work area it announces, so that
// the side panel's last button, "Reset All Settings", is on the screen.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/program_run.h"

namespace window_manager_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The numbers of a property of the root window or of `window` ("" for the root), as xprop prints
// them; empty when it is not set.
std::vector<int> property(const screen_driver::Screen& screen, const std::string& window, const std::string& name) {
  std::vector<std::string> argv = {"xprop"};
  if (window.empty())
    argv.push_back("-root");
  else
    argv.insert(argv.end(), {"-id", window});
  argv.push_back(name);
  auto out = screen.run(argv);
  std::vector<int> numbers;
  if (!out || out->exit_code != 0 || out->stdout_data.find(" = ") == std::string::npos) return numbers;
  const std::string values = out->stdout_data.substr(out->stdout_data.find(" = ") + 3);
  static const std::regex number("-?[0-9]+");
  for (std::sregex_iterator it(values.begin(), values.end(), number), end; it != end; ++it)
    numbers.push_back(std::stoi(it->str()));
  return numbers;
}

class UnderAWindowManager : public program_run::ProgramRun {
 protected:
  void SetUp() override {
    display_size_ = "1366x768";
    ASSERT_NO_FATAL_FAILURE(prepare({"openbox", "xprop", "xwininfo"}));
    wm_ = screen_driver::Child({"openbox"}, env(), work_ / "openbox.log");
    ASSERT_TRUE(screen_driver::wait_until([&] { return !property(*screen_, "", "_NET_WORKAREA").empty(); }, 30s))
        << program_run::read_text(work_ / "openbox.log");
    ASSERT_NO_FATAL_FAILURE(start_standin());
    ASSERT_NO_FATAL_FAILURE(sign_in_account());
    ASSERT_NO_FATAL_FAILURE(booth_in_its_window());
  }
  void TearDown() override {
    ProgramRun::TearDown();
    wm_.stop();
  }
  screen_driver::Child wm_;
};

TEST_F(UnderAWindowManager, TheFramedWindowFitsTheWorkAreaWithItsLastButtonOnScreen) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  const std::vector<int> area = property(*screen_, "", "_NET_WORKAREA");
  ASSERT_GE(area.size(), 4u);
  std::vector<int> frame;
  ASSERT_TRUE(screen_driver::wait_until(
      [&] { return (frame = property(*screen_, screen_->window_id(), "_NET_FRAME_EXTENTS")).size() == 4; }, 30s));
  ASSERT_GT(frame[2], 0) << "openbox gives the window a title bar";
  // The window's place on the screen, inside its frame.
  auto info = screen_->run({"xwininfo", "-id", screen_->window_id()});
  ASSERT_TRUE(info && info->exit_code == 0);
  auto field = [&](const char* name) {
    std::smatch m;
    return std::regex_search(info->stdout_data, m, std::regex(std::string(name) + ":\\s+(-?[0-9]+)")) ? std::stoi(m[1])
                                                                                                      : -99999;
  };
  const int x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
  const int w = field("Width"), h = field("Height");
  const int left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
  EXPECT_GE(x - left, area[0]);
  EXPECT_GE(y - top, area[1]);
  EXPECT_LE(x + w + right, area[0] + area[2]) << w << "x" << h << " at " << x << "," << y;
  EXPECT_LE(y + h + bottom, area[1] + area[3]) << w << "x" << h << " at " << x << "," << y;
  // The side panel's footer, whole and on the screen.
  const screen_driver::Found reset = see("Reset All Settings", 30s, /*last=*/true);
  ASSERT_FALSE(HasFailure());
  EXPECT_LE(y + reset.bottom(), area[1] + area[3]) << fmt_geometry(reset) << " in the window at " << x << "," << y;
}

}  // namespace
}  // namespace window_manager_test
