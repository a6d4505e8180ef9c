// The welcome screen: colours, the start button's looks and geometry, the background cache, START.
#include <gtest/gtest.h>

#include "base/jsonutil.h"
#include "headless.h"
#include "image/codec.h"
#include "views/welcome.h"

namespace {

namespace w = views::welcome;

// A colour counts only as "#" and exactly six hex digits of either case. Any other text gives back
// the caller's fallback instead of an error.
TEST(Welcome, HexColoursAndOverlay) {
  // Differs from every colour expected below, so a fallback can't pass for a parsed value.
  constexpr ImU32 kFallback = IM_COL32(1, 2, 3, 255);
  EXPECT_EQ(w::parse_hex_colour("#FF8000", kFallback), IM_COL32(255, 128, 0, 255));
  EXPECT_EQ(w::parse_hex_colour("#7c3aed", kFallback), IM_COL32(0x7C, 0x3A, 0xED, 255));
  // Each text breaks one rule: no "#", five digits, seven digits, a digit that is not hex, nothing
  // at all.
  for (const char* bad : {"FF8000", "#FF800", "#FF80000", "#GG8000", ""})
    EXPECT_EQ(w::parse_hex_colour(bad, kFallback), kFallback) << bad;
  EXPECT_EQ(w::overlay_alpha(100), 255);
  EXPECT_EQ(w::overlay_alpha(0), 0);
  // The setting is a percentage: 40 / 100 * 255 = 102.
  EXPECT_EQ(w::overlay_alpha(40), 102);
}

TEST(Welcome, TitleSizeAndButtonGeometry) {
  screen::ScreenSettings s;
  // At 660 the title is a 22nd of the width. That ratio would give 18.2 at 400 and 63.6 at 1400,
  // so the expected 22 and 44 are the lower and upper limits.
  for (auto [width, size] : {std::pair{400.0f, 22.0f}, {1400.0f, 44.0f}, {660.0f, 30.0f}})
    EXPECT_FLOAT_EQ(w::layout(s, ImVec2(0, 0), width, 800).title_size, size) << width;
  s.startButtonSize = 200;
  auto l = w::layout(s, ImVec2(0, 0), 300, 600);
  EXPECT_FLOAT_EQ(l.button_max.x - l.button_min.x, 276);  // W - 24, not 380
  EXPECT_FLOAT_EQ(l.button_max.y - l.button_min.y, 54);
  s.showTitle = false;
  s.welcomeVerticalPosition = 50;
  // The origin is not zero here, so a layout that ignored it would fail: 50% of 800 is 400, plus
  // the origin's y of 20.
  l = w::layout(s, ImVec2(10, 20), 1400, 800);
  EXPECT_FLOAT_EQ((l.button_min.y + l.button_max.y) / 2, 20 + 400);
  s.showTitle = true;
  l = w::layout(s, ImVec2(10, 20), 1400, 800);  // T = 44: the button moves down by 34
  EXPECT_FLOAT_EQ((l.button_min.y + l.button_max.y) / 2, 20 + 400 + 34);
}

// One settings object is changed step by step, so each check also depends on the fields set before
// it.
TEST(Welcome, ButtonLooksShapesAndCaptions) {
  screen::ScreenSettings s;
  s.startButtonStyle = "custom";
  s.startButtonColor = "#FFFFFF";
  s.startButtonTextColor = "#112233";
  s.startButtonTextStyle = "ink";
  auto look = w::button_look(s);
  EXPECT_EQ(look.fill, IM_COL32(255, 255, 255, 255));
  // "ink" is a fixed dark colour: neither the white fill nor the #112233 set above shows in it.
  EXPECT_EQ(w::caption_colour(s, look.caption), IM_COL32(0x18, 0x14, 0x27, 255));
  s.startButtonTextStyle = "theme";
  EXPECT_EQ(w::caption_colour(s, look.caption), IM_COL32(0x11, 0x22, 0x33, 255));
  s.startButtonStyle = "solid";  // never uses the custom colours
  EXPECT_EQ(w::button_look(s).fill, IM_COL32(0x7C, 0x3A, 0xED, 255));
  s.startButtonStyle = "no-such-style";
  EXPECT_EQ(w::button_look(s).fill, IM_COL32(0x7C, 0x3A, 0xED, 255));
  s.startButtonStyle = "candy";
  EXPECT_EQ(w::button_look(s).decoration, w::Decoration::Stripes);
  s.startButtonStyle = "glass";
  EXPECT_FLOAT_EQ(w::button_look(s).border_width, 1);

  // "pill" is half of the button's height of 54, which makes its ends full half circles.
  for (auto [shape, r] : {std::pair{"pill", 27.0f},
                          {"squircle", 24.0f},
                          {"arch", 22.0f},
                          {"heart", 16.0f},
                          {"badge", 4.0f},
                          {"star", 12.0f}})
    EXPECT_FLOAT_EQ(w::shape_radius(shape), r) << shape;

  // "neon" brings a family of its own and overrules the chosen font; "auto" leaves the choice to
  // startButtonFont.
  s.startButtonLettering = "neon";
  s.startButtonFont = "elegant";
  EXPECT_EQ(w::caption_family(s), "tech");
  s.startButtonLettering = "auto";
  EXPECT_EQ(w::caption_family(s), "elegant");
  s.startButtonFont = "original";
  EXPECT_EQ(w::caption_family(s), "");
}

TEST(Welcome, BackgroundCacheDecodesOnlyWhenTheTextChanges) {
  // Declared before the cache, so the cache and its texture are destroyed while the GUI still
  // exists.
  headless::Gui gui;
  app::WelcomeBackgroundCache cache;
  w::update_background_cache(cache, std::string(screen::kBuiltinBackground));
  ASSERT_TRUE(cache.texture);
  // Scaled into 1920 x 1080 with the aspect kept (the built-in picture is a little taller than 16:9).
  EXPECT_LE(cache.texture->width(), 1920);
  EXPECT_NEAR(cache.texture->height(), 1080, 1);

  // Valid base64 around bytes that are no picture: the old texture must go, and the failed text is
  // still recorded in built_from.
  const std::string broken = "data:image/png;base64," + jsonutil::base64_encode("not a picture");
  w::update_background_cache(cache, broken);
  EXPECT_FALSE(cache.texture);
  EXPECT_EQ(cache.built_from, broken);
  w::update_background_cache(cache, "data:image/png;base64,@@@");  // not base64
  EXPECT_FALSE(cache.texture);
  w::update_background_cache(cache, "");
  EXPECT_FALSE(cache.texture);
  w::update_background_cache(cache, std::string(screen::kBuiltinBackground));
  ASSERT_TRUE(cache.texture);
  void* id = cache.texture->id();
  w::update_background_cache(cache, std::string(screen::kBuiltinBackground));
  EXPECT_EQ(cache.texture->id(), id);  // unchanged text: the same texture
}

// An imported picture goes through the bounded decoder: a side above 12,000 pixels is refused even
// when the file itself is tiny; a small picture grows to the 1920 × 1080 box.
TEST(Welcome, BackgroundUsesTheBoundedDecoder) {
  headless::Gui gui;
  // Makes a one-colour PNG of the given size as a data URL, the form in which a background is
  // stored.
  auto data_url = [](std::uint32_t w, std::uint32_t h) {
    auto png = image::encode_png(image::RgbaImage(w, h, 10, 20, 30, 255)).value();
    return "data:image/png;base64," + jsonutil::base64_encode(std::string(png.begin(), png.end()));
  };
  app::WelcomeBackgroundCache cache;
  w::update_background_cache(cache, data_url(12001, 1));
  EXPECT_FALSE(cache.texture) << "wider than the decoder's 12,000 pixels";
  // The scale is the smaller of 1920 / 300 = 6.4 and 1080 / 50 = 21.6, so 50 rows become 320.
  w::update_background_cache(cache, data_url(300, 50));
  ASSERT_TRUE(cache.texture);
  EXPECT_EQ(cache.texture->width(), 1920);
  EXPECT_EQ(cache.texture->height(), 320);
  // Exactly at the limit, so accepted. The scale of 0.16 leaves 0.32 of a pixel for the height,
  // yet a texture must still come out.
  w::update_background_cache(cache, data_url(12000, 2));
  ASSERT_TRUE(cache.texture);
  EXPECT_EQ(cache.texture->width(), 1920);
}

TEST(Welcome, StartReportsAClickOnlyWhenInteractive) {
  headless::Gui gui;
  app::WelcomeBackgroundCache cache;
  screen::ScreenSettings s;
  s.backgroundImage = "";
  for (bool interactive : {true, false}) {
    bool pressed = false;
    auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1440, 880));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      // Cancels the window's padding, so that the screen is drawn from the same origin that
      // layout() is given below.
      ImGui::SetCursorScreenPos(ImVec2(0, 0));
      // A click spans several frames and is reported in one of them; plain assignment would keep
      // only the last frame's answer.
      pressed |= w::draw_welcome_screen(cache, s, "Party", interactive, 1440, 880, std::nullopt);
      ImGui::End();
    };
    auto l = w::layout(s, ImVec2(0, 0), 1440, 880);
    gui.frames(2, draw);
    gui.click(ImVec2((l.button_min.x + l.button_max.x) / 2, (l.button_min.y + l.button_max.y) / 2), draw);
    EXPECT_EQ(pressed, interactive);
    // Takes the pointer off the button, so the next round does not start with it hovered.
    gui.mouse_move(ImVec2(-10, -10));
  }
}

}  // namespace
