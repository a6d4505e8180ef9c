// The booth's window in the real program on an X server with no window manager (a kiosk's bare X
// server, and CI's Xvfb): the first launch of the day, on an Event that must first be prepared,
// puts the booth into the kiosk (the window over the whole screen, START answering where it is
// drawn); SIGTERM ends the booth within 2 s even in the kiosk; the window manager's close is refused
// while the kiosk holds the window and ends the booth within 2 s once Escape has left it
// (tests/e2e/program_run.h runs the program).
//
// Built outside the batches: Xlib's macros (Status, Bool, None …) would reach the files after it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <regex>

#include "e2e/program_run.h"
#include "e2e/screen_driver.h"

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using screen_driver::wait_until;

// White type on the guest screens' coloured buttons reads only once thresholded.
const screen_driver::Look kGuestButton{.thorough = true};

class BoothWindow : public program_run::ProgramRun {
 protected:
  // The window's size as the X server has it, "WxH".
  std::string window_size() {
    auto out = screen_->run({"xdotool", "getwindowgeometry", screen_->window_id()});
    std::smatch m;
    if (!out || !std::regex_search(out->stdout_data, m, std::regex("Geometry: ([0-9]+x[0-9]+)"))) return "";
    return m[1];
  }

  // The window manager's close (WM_PROTOCOLS / WM_DELETE_WINDOW), as a manager sends it for the ✕.
  void send_close() {
    Display* d = XOpenDisplay(display_->name().c_str());
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = std::stoul(screen_->window_id());
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
  }

  // Waits at most `limit` for the booth to end; its exit status then, or nothing while it runs.
  std::optional<int> ended_within(std::chrono::milliseconds limit) {
    std::optional<int> status;
    wait_until(
        [&] {
          int s = 0;
          if (::waitpid(booth_.pid(), &s, WNOHANG) == booth_.pid()) status = s;
          return status.has_value();
        },
        limit, 20ms);
    return status;
  }

  // "▶ Launch booth" on the Events page: the Event is prepared, and the booth opens in the kiosk
  // (kiosk mode is on by default), over the whole 1600 x 1000 screen.
  void launch_into_the_kiosk() {
    tap("Launch booth");
    see("START", 60s, false, kGuestButton);
    EXPECT_TRUE(wait_until([&] { return window_size() == "1600x1000"; }, 10s)) << window_size();
  }
};

TEST_F(BoothWindow, FirstLaunchEngagesTheKioskFullScreenAndSigtermEndsItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(launch_into_the_kiosk());
  // The screenshot shows what the guest sees; the tap lands on what it shows.
  tap("START", false, kGuestButton);
  see("SELECT MODE");
  ASSERT_FALSE(HasFailure());

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(booth_.pid(), SIGTERM), 0);
  const std::optional<int> status = ended_within(2s);
  ASSERT_TRUE(status) << "still running 2 s after SIGTERM; its threads:\n" << test_support::threads_of(booth_.pid());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

TEST_F(BoothWindow, TheCloseIsRefusedInTheKioskAndEndsTheBoothOutsideIt) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(launch_into_the_kiosk());
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(send_close());
  EXPECT_FALSE(ended_within(1500ms)) << "the kiosk let the window close";
  ASSERT_FALSE(HasFailure());

  // Escape leaves the kiosk (allowed by default): the window goes back to its own size, and the
  // close now ends the booth.
  (void)screen_->run({"xdotool", "mousemove", "--window", screen_->window_id(), "20", "20", "key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return window_size() == "1440x880"; }, 10s)) << window_size();
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(send_close());
  const std::optional<int> status = ended_within(2s);
  ASSERT_TRUE(status) << "still running 2 s after the close; its threads:\n" << test_support::threads_of(booth_.pid());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

}  // namespace
