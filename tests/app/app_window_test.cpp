// The window layer under the X display ctest gets from xvfb-run: the booth window's description,
// window commands, close handling, textures and waking the loop from a worker.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "app/booth_window.h"
#include "app/steps.h"
#include "platform/window.h"
#include "test_support.h"
#include "ui/font_atlas_check.h"
#include "ui/thai.h"
#include "ui/theme.h"
#include "views/welcome.h"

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

// Start-up bakes the fonts on a thread of its own before any context exists; the atlas the window
// gets must hold the fonts the theme and the start-button fonts make on the context itself.
TEST(WindowFonts, BakedBeforeTheContextAreTheFontsBuiltOnIt) {
  ImGuiContext* in_place = ImGui::CreateContext();
  ImGui::SetCurrentContext(in_place);
  ui::apply_theme(in_place);
  views::welcome::install_start_button_fonts(in_place);
  ui::rebuild_fonts();
  ImFontAtlas* expected = ImGui::GetIO().Fonts;

  ImGui::SetCurrentContext(nullptr);
  ui::BakedFonts baked = std::async(std::launch::async, app::bake_theme_fonts).get();
  ImGuiContext* adopted = ImGui::CreateContext();
  ImGui::SetCurrentContext(adopted);
  app::install_theme_and_fonts(std::move(baked));
  font_check::expect_same_fonts(*ImGui::GetIO().Fonts, *expected);
  ASSERT_NE(ImGui::GetIO().FontDefault, nullptr);
  EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, ui::kBodySize);
  EXPECT_FLOAT_EQ(ui::font(24, true)->FontSize, 24.0f);
  EXPECT_GT(ui::font(ui::kBodySize)->FindGlyphNoFallback(0x25B6)->AdvanceX, 0.0f);  // drawn shapes
  EXPECT_NE(ui::font(ui::kBodySize)->FindGlyphNoFallback(ui::kThaiRaisedBase), nullptr);
  for (const char* family : {"round", "modern", "playful", "elegant", "tech", "editorial"})
    EXPECT_NE(views::welcome::family_font(family), nullptr) << family;
  // A frame draws with them.
  ImGui::GetIO().DisplaySize = ImVec2(320, 200);
  ImGui::NewFrame();
  ImGui::TextUnformatted("สวัสดี ▶");
  ImGui::Render();

  ImGui::DestroyContext(adopted);
  ImGui::DestroyContext(in_place);
  ImGui::SetCurrentContext(nullptr);
}

TEST(Window, StartUpWorkRunsBeforeTheToolkitContextExists) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  ImGui::SetCurrentContext(nullptr);
  platform::WindowOptions options = app::booth_viewport();
  int runs = 0;
  bool without_context = false;
  options.before_toolkit = [&] {
    ++runs;
    without_context = ImGui::GetCurrentContext() == nullptr;
  };
  auto opened = platform::Window::open(options);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(without_context);
  EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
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
  *texture = platform::Texture();  // freed while its window's renderer exists
}

std::vector<std::uint8_t> numbered_pixels(int width, int height, int seed) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
  return rgba;
}

// Textures keep their pixels exactly through the window's pixel order, across updates of the same
// and of a new size; a texture dropped or resized in the frame that drew it is freed only once that
// frame is shown; one that outlives its window is gone with it, without touching what is freed.
TEST(Window, TexturesKeepTheirPixelsAndOutliveTheirFrames) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  auto opened = platform::Window::open(app::booth_viewport());
  ASSERT_TRUE(opened) << opened.error().text;
  platform::Window& w = **opened;
  // The test display is a virtual one, without direct rendering: SDL's software renderer draws.
  if (!std::getenv("SDL_RENDER_DRIVER")) {
    EXPECT_EQ(w.renderer(), "software");
  }

  auto first = numbered_pixels(5, 3, 0);
  auto texture = platform::Texture::from_rgba(first, 5, 3);
  ASSERT_TRUE(texture) << texture.error().text;
  EXPECT_EQ(texture->read_rgba().value(), first);
  auto second = numbered_pixels(5, 3, 11);
  ASSERT_TRUE(texture->update(second, 5, 3));
  EXPECT_EQ(texture->read_rgba().value(), second);

  auto dropped = platform::Texture::from_rgba(first, 5, 3);
  ASSERT_TRUE(dropped);
  w.wait_events(0ms);
  w.begin_frame();
  ImGui::Begin("t");
  ImGui::Image(texture->id(), ImVec2(5, 3));
  ImGui::Image(dropped->id(), ImVec2(5, 3));
  ImGui::End();
  auto larger = numbered_pixels(7, 4, 3);
  ASSERT_TRUE(texture->update(larger, 7, 4));  // a new texture; the frame still draws the old one
  dropped = platform::Texture();
  w.end_frame();
  EXPECT_EQ(std::pair(texture->width(), texture->height()), std::pair(7, 4));
  EXPECT_EQ(texture->read_rgba().value(), larger);

  opened->reset();
  EXPECT_FALSE(texture->read_rgba());
  EXPECT_FALSE(texture->update(larger, 7, 4));
  *texture = platform::Texture();
  EXPECT_FALSE(platform::Texture::from_rgba(first, 5, 3));  // no window to draw it in
}

}  // namespace
