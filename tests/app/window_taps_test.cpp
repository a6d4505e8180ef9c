// Taps in the real window loop, sent as X input by xdotool to a private X server: a press and a
// release that reach the program together between two frames, or as the first input after the
// window went idle (the loop asleep, nothing to repaint), each make one click of the welcome
// screen's START. ImGui keeps only each frame's state, so a press and release judged in one frame,
// or a press judged before the frame knows where the pointer is, would be lost.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/booth_window.h"
#include "app/steps.h"
#include "booth/screen.h"
#include "e2e/screen_driver.h"
#include "platform/process.h"
#include "platform/window.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "views/welcome.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// An Xvfb of this test's own, so that no other test's window or pointer moves get in the way;
// DISPLAY points at it while the object lives.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const fs::path& log) : xvfb_(log) {
    if (!xvfb_.ok()) return;
    display_.emplace("DISPLAY", xvfb_.name());
    // The socket appears a moment before the server answers.
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(20ms)) {
      auto answer = platform::run_process({"xdotool", "getmouselocation"});
      if (answer && answer->exit_code == 0) break;
    }
  }
  explicit operator bool() const { return xvfb_.ok(); }

 private:
  screen_driver::PrivateDisplay xvfb_;
  std::optional<test_support::ScopedEnv> display_;
};

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = platform::run_process(argv);
  return r && r->exit_code == 0;
}

struct Tap {
  const char* what;
  bool after_idle;  // sent while the loop sleeps; else sent from inside a frame, so it all waits for the next
  bool moves;       // the pointer arrives at START with the press (from a spot off the button)
  std::vector<std::string> buttons;
  int clicks;
};

TEST(WindowTaps, EachPressAndReleaseIsOneClick) {
  REQUIRE_AVAILABLE(platform::program_available("Xvfb") && platform::program_available("xdotool"),
                    "Xvfb or xdotool missing");
  test_support::TempDataDir data;
  PrivateDisplay display(data.root() / "xvfb.log");
  ASSERT_TRUE(display) << "no private X server";

  const std::string title = "taps-" + std::to_string(getpid());
  platform::WindowOptions options = app::booth_viewport();
  options.title = title;
  auto opened = platform::Window::open(options);
  ASSERT_TRUE(opened) << opened.error().text;
  app::install_theme_and_fonts();
  auto found = platform::run_process({"xdotool", "search", "--sync", "--name", title});
  ASSERT_TRUE(found && !found->stdout_data.empty());
  const std::string window_id = found->stdout_data.substr(0, found->stdout_data.find('\n'));

  const std::vector<Tap> taps = {
      {"the first input after start: the pointer arrives and presses, released 50 ms later",
       true,
       true,
       {"mousedown", "1", "sleep", "0.05", "mouseup", "1"},
       1},
      {"idle, pointer resting: press, 30 ms, release",
       true,
       false,
       {"mousedown", "1", "sleep", "0.03", "mouseup", "1"},
       1},
      {"idle, pointer resting: press, 100 ms, release",
       true,
       false,
       {"mousedown", "1", "sleep", "0.1", "mouseup", "1"},
       1},
      {"idle, pointer resting: a touch screen's tap, press, 12 ms, release",
       true,
       false,
       {"mousedown", "1", "sleep", "0.012", "mouseup", "1"},
       1},
      {"idle: the pointer arrives with a tap, press, 12 ms, release",
       true,
       true,
       {"mousedown", "1", "sleep", "0.012", "mouseup", "1"},
       1},
      {"one gap, pointer resting: press and release", false, false, {"mousedown", "1", "mouseup", "1"}, 1},
      {"one gap: the pointer arrives, presses and releases", false, true, {"mousedown", "1", "mouseup", "1"}, 1},
      {"one gap: two taps", false, false, {"mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"}, 2},
  };

  views::welcome::WelcomeBackgroundCache cache;
  const screen::ScreenSettings settings = screen::default_screen_settings();
  probe_log::set_recording(true);
  std::optional<ImVec2> start_centre;
  int clicks = 0;
  std::vector<int> seen(taps.size(), -1);
  std::size_t current = 0;
  enum class Step { Settle, Idle, Counting } step = Step::Settle;
  Clock::time_point step_at = Clock::now();
  const Clock::time_point give_up = Clock::now() + 90s;
  std::atomic<bool> sent{false};
  std::thread sender;

  // Sends the current tap: the pointer first to a spot off START when the tap brings it there.
  auto send = [&window_id](const Tap& tap, ImVec2 at) {
    std::vector<std::string> args;
    if (tap.moves) {
      args = {"mousemove",
              "--window",
              window_id,
              "40",
              "40",
              "mousemove",
              "--window",
              window_id,
              std::to_string(static_cast<int>(at.x)),
              std::to_string(static_cast<int>(at.y))};
    }
    args.insert(args.end(), tap.buttons.begin(), tap.buttons.end());
    EXPECT_TRUE(xdotool(args)) << tap.what;
  };

  app::run_window_loop(**opened, [&](app::Frame& frame) {
    probe_log::clear();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("taps", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (views::welcome::show_welcome(cache, settings, "Taps", std::nullopt)) ++clicks;
    ImGui::End();
    if (const auto* button = probe_log::find(ui::probe::Item::Kind::Button, "screen-start-button"))
      start_centre = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);

    const auto now = Clock::now();
    if (current >= taps.size() || now > give_up) {
      frame.send(platform::ViewportCommand::close());
      return;
    }
    const Tap& tap = taps[current];
    switch (step) {
      case Step::Settle:
        // A few quiet frames; for an idle tap the last of them asks for no repaint, so the loop
        // sleeps until the tap wakes it.
        if (now - step_at < 300ms || !start_centre) {
          frame.request_repaint_after(20ms);
          return;
        }
        clicks = 0;
        if (tap.after_idle) {
          sent = false;
          sender = std::thread([&sent, send, tap, at = *start_centre] {
            std::this_thread::sleep_for(300ms);
            send(tap, at);
            sent = true;
            platform::wake_gui();
          });
          step = Step::Idle;
        } else {
          send(tap, *start_centre);  // everything arrives before the next frame looks
          step = Step::Counting;
          step_at = now;
          frame.request_repaint_after(20ms);
        }
        return;
      case Step::Idle:
        if (!sent) return;  // woken by the tap itself: no repaint asked while it is being sent
        sender.join();
        step = Step::Counting;
        step_at = now;
        frame.request_repaint_after(20ms);
        return;
      case Step::Counting:
        // Long enough for every frame the taps need, and for a stray extra click to show.
        if (now - step_at < 1s) {
          frame.request_repaint_after(20ms);
          return;
        }
        seen[current] = clicks;
        ++current;
        step = Step::Settle;
        step_at = now;
        frame.request_repaint_after(0ms);
        return;
    }
  });
  if (sender.joinable()) sender.join();
  probe_log::set_recording(false);
  for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(seen[i], taps[i].clicks) << taps[i].what;
}

}  // namespace
