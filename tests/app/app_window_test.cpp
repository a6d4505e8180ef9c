// The window layer under the X display ctest gets from xvfb-run: the booth window's description,
// window commands, close handling, textures and waking the loop from a worker.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "app/booth_window.h"
#include "platform/window.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::ViewportCommand;

TEST(BoothViewport, TitleSizesAndIcon) {
  platform::WindowOptions o = app::booth_viewport();
  EXPECT_EQ(o.title, "pellandro");
  EXPECT_EQ(std::pair(o.width, o.height), std::pair(1440, 880));
  EXPECT_EQ(std::pair(o.min_width, o.min_height), std::pair(1024, 680));
  ASSERT_TRUE(o.icon);
  EXPECT_EQ(std::pair(o.icon->width, o.icon->height), std::pair(64, 64));
  EXPECT_EQ(o.icon->pixels.size(), 64u * 64u * 4u);
}

TEST(Window, CommandsCloseHandlingTexturesAndWake) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  auto opened = platform::Window::open(app::booth_viewport());
  ASSERT_TRUE(opened) << opened.error().text;
  platform::Window& w = **opened;
  EXPECT_EQ(w.title(), "pellandro");
  EXPECT_EQ(w.size(), std::pair(1440, 880));

  // A frame that draws a texture made from an RGBA buffer.
  std::vector<std::uint8_t> rgba(16 * 8 * 4, 200);
  auto texture = platform::Texture::from_rgba(rgba, 16, 8);
  ASSERT_TRUE(texture) << texture.error().text;
  EXPECT_TRUE(*texture);
  EXPECT_FALSE(platform::Texture::from_rgba(rgba, 16, 9));  // buffer too small
  w.wait_events(0ms);
  w.begin_frame();
  ImGui::Begin("t");
  ImGui::Image(texture->id(), ImVec2(16, 8));
  ImGui::End();
  w.end_frame();

  w.apply(ViewportCommand::cursor_visible(false));
  EXPECT_FALSE(w.cursor_visible());
  w.apply(ViewportCommand::cursor_visible(true));
  EXPECT_TRUE(w.cursor_visible());
  w.apply(ViewportCommand::fullscreen(true));
  EXPECT_TRUE(w.fullscreen());
  w.apply(ViewportCommand::fullscreen(false));
  EXPECT_FALSE(w.fullscreen());
  w.apply(ViewportCommand::decorations(false));
  w.apply(ViewportCommand::decorations(true));
  w.apply(ViewportCommand::visible(true));
  w.apply(ViewportCommand::focus());

  // A close request that its frame cancels keeps the window; one that it does not closes it.
  platform::FrameInput close{.close_requested = true};
  w.finish_frame(close, true);
  EXPECT_FALSE(w.should_close());

  // A worker's wake ends a long wait at once.
  w.wait_events(0ms);
  std::thread worker([] {
    std::this_thread::sleep_for(20ms);
    platform::wake_gui();
  });
  auto start = std::chrono::steady_clock::now();
  w.wait_events(std::chrono::milliseconds(60000));
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

  w.finish_frame(close, false);
  EXPECT_TRUE(w.should_close());
  *texture = platform::Texture();  // freed while the GL context exists
}

}  // namespace
