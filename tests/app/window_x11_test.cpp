// The booth window on an X server of its own with no window manager (a kiosk's bare X server, and
// how CI's Xvfb runs): full screen covers the whole screen and the frames lay out for the size the
// window really has, in and out of full screen; the window manager's close is a request a frame may
// refuse, while SIGTERM and SIGINT end the window whatever the frame does.
//
// Built outside the batches: Xlib's macros (Status, Bool, None …) would reach the files after it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include "app/booth_window.h"
#include "e2e/screen_driver.h"
#include "platform/process.h"
#include "platform/window.h"
#include "support/sdl_window.h"
#include "test_support.h"

// Last: Xlib's macros would rename names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using platform::ViewportCommand;
namespace fs = std::filesystem;

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.w << "x" << g.h << "+" << g.x << "+" << g.y;
}

// A private Xvfb (1600 x 1000, no window manager), DISPLAY pointing at it while the object lives,
// and a connection of the test's own to it.
class BareXServer {
 public:
  explicit BareXServer(const fs::path& log) : xvfb_(log) {
    if (!xvfb_.ok()) return;
    env_.emplace("DISPLAY", xvfb_.name());
    for (int i = 0; i < 100 && !display_; ++i, std::this_thread::sleep_for(20ms))
      display_ = XOpenDisplay(xvfb_.name().c_str());
  }
  ~BareXServer() {
    if (display_) XCloseDisplay(display_);
  }
  explicit operator bool() const { return display_ != nullptr; }

  // The X window of the SDL window the test opened, as the server has it.
  static ::Window xwindow() {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(sdl_window::newest(), &wm) != SDL_TRUE) return 0;
    return wm.info.x11.window;
  }
  Geometry geometry() const {
    XWindowAttributes a{};
    ::Window child = 0;
    int x = 0, y = 0;
    XSync(display_, False);
    if (!XGetWindowAttributes(display_, xwindow(), &a)) return {};
    XTranslateCoordinates(display_, xwindow(), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
  }
  // The window manager's close: WM_PROTOCOLS / WM_DELETE_WINDOW, as a manager sends it for the ✕.
  void send_close() const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow();
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, xwindow(), False, NoEventMask, &e);
    XSync(display_, False);
  }

 private:
  screen_driver::PrivateDisplay xvfb_;
  std::optional<test_support::ScopedEnv> env_;
  Display* display_ = nullptr;
};

// Frames until `done` holds (at most 3 s); the layout size of the last frame.
template <class Done>
ImVec2 frames_until(platform::Window& w, Done done) {
  ImVec2 laid_out;
  for (auto until = std::chrono::steady_clock::now() + 3s;;) {
    w.wait_events(10ms);
    w.begin_frame();
    laid_out = ImGui::GetMainViewport()->Size;
    ImGui::Render();
    if (done() || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(10ms);
  }
  return laid_out;
}

// The booth's window on a private X server of its own with no window manager.
class BareXWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_AVAILABLE(platform::program_available("Xvfb"), "Xvfb missing");
    x_.emplace(data_.root() / "xvfb.log");
    ASSERT_TRUE(*x_) << "no private X server";
    auto opened = platform::Window::open(app::booth_viewport());
    ASSERT_TRUE(opened) << opened.error().text;
    window_ = std::move(*opened);
  }
  void TearDown() override {
    window_.reset();  // closed before its X server goes
    x_.reset();
  }

  test_support::TempDataDir data_;
  std::optional<BareXServer> x_;
  std::unique_ptr<platform::Window> window_;
};

TEST_F(BareXWindow, FullScreenCoversTheScreenAndTheLayoutFollowsTheRealSize) {
  BareXServer& x = *x_;
  platform::Window& w = *window_;
  const Geometry screen{0, 0, 1600, 1000};

  ImVec2 laid_out = frames_until(w, [&] { return x.geometry().w == 1440; });
  const Geometry windowed = x.geometry();
  EXPECT_EQ(std::pair(windowed.w, windowed.h), std::pair(1440, 880));

  // In and out of full screen twice (the kiosk launch, Escape, the operator's return).
  for (int round = 0; round < 2; ++round) {
    w.apply(ViewportCommand::fullscreen(true));
    laid_out = frames_until(w, [&] { return x.geometry() == screen; });
    EXPECT_EQ(x.geometry(), screen) << "round " << round;
    EXPECT_EQ(std::pair(laid_out.x, laid_out.y), std::pair(1600.0f, 1000.0f)) << "round " << round;
    EXPECT_TRUE(w.fullscreen());

    w.apply(ViewportCommand::fullscreen(false));
    laid_out = frames_until(w, [&] { return x.geometry() == windowed; });
    EXPECT_EQ(x.geometry(), windowed) << "round " << round;
    EXPECT_EQ(std::pair(laid_out.x, laid_out.y), std::pair(1440.0f, 880.0f)) << "round " << round;
    EXPECT_FALSE(w.fullscreen());
  }
}

TEST_F(BareXWindow, TheManagersCloseMayBeRefusedATerminationSignalNot) {
  BareXServer& x = *x_;
  platform::Window& w = *window_;
  frames_until(w, [&] { return x.geometry().w == 1440; });

  // Waits for the next input that `seen` picks out, at most 3 s.
  auto next_input = [&](auto seen) {
    platform::FrameInput input;
    for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
      input = w.wait_events(100ms);
      if (seen(input)) break;
    }
    return input;
  };

  x.send_close();
  platform::FrameInput close = next_input([](const auto& in) { return in.close_requested || in.quit_requested; });
  EXPECT_TRUE(close.close_requested);
  EXPECT_FALSE(close.quit_requested);
  w.finish_frame(close, /*close_cancelled=*/true);  // the kiosk's guard refuses it
  EXPECT_FALSE(w.should_close());

  // The signal comes while the loop sleeps in its wait for events (nothing to repaint for 10 s),
  // sent from another thread as a service manager's stop hits any thread of the program.
  for (int sig : {SIGTERM, SIGINT}) {
    std::thread stop([sig] {
      std::this_thread::sleep_for(200ms);
      ::kill(::getpid(), sig);
    });
    const auto asked = std::chrono::steady_clock::now();
    platform::FrameInput quit = w.wait_events(10000ms);
    for (int i = 0; i < 50 && !quit.quit_requested; ++i) quit = w.wait_events(0ms);  // events ahead of it
    const auto waited = std::chrono::steady_clock::now() - asked;
    stop.join();
    EXPECT_TRUE(quit.quit_requested) << sig;
    EXPECT_FALSE(quit.close_requested) << sig;
    EXPECT_LT(waited, 2s) << sig;
    w.finish_frame(quit, /*close_cancelled=*/true);  // a frame that refuses it changes nothing
    EXPECT_TRUE(w.should_close()) << sig;
  }
}

}  // namespace
