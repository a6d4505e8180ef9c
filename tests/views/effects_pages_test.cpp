// The Filters and Stickers pages in a headless GUI: the custom Filter builder, removing a saved
// Filter, the cached previews, and the Stickers page's upload button.
#include "views/effects_pages.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>

#include "headless.h"
#include "image/codec.h"
#include "ui/widgets.h"

namespace {

using live_view::EffectsSettings;
using settings_ui::CustomFilterForm;

// Exercises the Filters and Stickers pages in a headless GUI, and the form logic behind the custom
// Filter builder without one. The Filters page edits the settings record it is handed and also
// returns an action, so the removal test looks at both. The textures record lives across frames
// and holds the cached previews with a count of how many were made. What was drawn is read from
// the probe log, which is cleared at the start of a frame and needs recording switched on.
std::vector<std::uint8_t> sample() {
  return settings_ui::filter_sample_png(image::RgbaImage(480, 640, 200, 120, 40, 255));
}

TEST(EffectsPages, SampleFitsTwoHundred) {
  auto png = sample();
  auto info = image::probe(png).value();
  // 640 shrinks to 200, a factor of 0.3125, and the same factor takes 480 to 150.
  EXPECT_EQ(info.width, 150u);
  EXPECT_EQ(info.height, 200u);
}

TEST(EffectsPages, AddCustomFilter) {
  EffectsSettings s = live_view::default_effects_settings();
  CustomFilterForm form;
  // A name of spaces is empty once trimmed, so nothing is added.
  form.name = "   ";
  EXPECT_FALSE(settings_ui::add_custom_filter(s, form));
  // 83 characters go in: trimming leaves 80 and the cut leaves 60. Cutting first and trimming
  // after would leave 58.
  form.name = "  " + std::string(80, 'x') + " ";
  form.brightness = 120, form.warmth = -40, form.fade = 10;
  ASSERT_TRUE(settings_ui::add_custom_filter(s, form));
  ASSERT_EQ(s.customFilters.size(), 1u);
  // This refers into the vector, so it must not be used after the resize further down.
  const auto& f = s.customFilters[0];
  EXPECT_EQ(f.name, std::string(60, 'x'));
  EXPECT_EQ(f.id.rfind("custom-", 0), 0u);
  // The prefix has 7 characters and the rest 36, the length of a UUID in text form.
  EXPECT_EQ(f.id.size(), 7u + 36u);
  EXPECT_EQ(f.brightness, 120);
  EXPECT_EQ(f.warmth, -40);
  EXPECT_EQ(s.enabledFilters.back(), f.id);
  EXPECT_TRUE(live_view::validate_effects_settings(s));
  // The form is reset.
  EXPECT_EQ(form.name, "");
  EXPECT_EQ((std::array{form.brightness, form.contrast, form.saturation, form.warmth, form.fade}),
            (std::array{100, 100, 100, 0, 0}));
  // With 30 custom Filters nothing is added, whatever the name.
  s.customFilters.resize(30, f);
  form.name = "More";
  // The name is a good one, so the count of 30 is the reason left for the refusal.
  EXPECT_FALSE(settings_ui::add_custom_filter(s, form));
  EXPECT_EQ(s.customFilters.size(), 30u);
}

struct FiltersPage : ::testing::Test {
  headless::Gui gui{ImVec2(1440, 2400)};
  EffectsSettings settings = live_view::default_effects_settings();
  CustomFilterForm form;
  settings_ui::EffectsTextures textures;
  std::vector<std::uint8_t> png = sample();
  std::optional<settings_ui::EffectsPageAction> action;

  void draw() {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("filters");
    auto a = settings_ui::draw_filters_page({png, ""}, settings, form, textures);
    // Keeps the last action reported, as a frame without one must not wipe it out.
    if (a) action = a;
    ImGui::End();
  }
  void SetUp() override { probe_log::set_recording(true); }
  void TearDown() override { probe_log::set_recording(false); }
};

TEST_F(FiltersPage, PreviewsAreMadeOnceAndRemadeWhenCustomValuesChange) {
  gui.frames(3, [&] { draw(); });
  // Eight built-in previews and the builder's.
  EXPECT_EQ(textures.previews_made, 9);
  EXPECT_EQ(textures.previews.count("mono"), 1u);
  form.brightness = 140;
  gui.frames(2, [&] { draw(); });
  EXPECT_EQ(textures.previews_made, 10);
  form.brightness = 100;  // back again: only the last values are kept
  gui.frames(1, [&] { draw(); });
  EXPECT_EQ(textures.previews_made, 11);
  EXPECT_FALSE(action);
}

TEST_F(FiltersPage, RemovingASavedFilterDisablesIt) {
  settings.customFilters.push_back({"custom-a", "Alpha", 100, 100, 100, 0, 0});
  // The Filter stands in both lists and its removal must clear both; an id left here would enable
  // a Filter that is gone.
  settings.enabledFilters.push_back("custom-a");
  gui.frames(2, [&] { draw(); });
  const probe_log::Item* remove = probe_log::find(ui::probe::Item::Kind::Button, "Remove");
  ASSERT_TRUE(remove);
  // "Remove" stands at the row's right edge, not right after the checkbox.
  const float right = ImGui::GetIO().DisplaySize.x;
  EXPECT_GT(remove->max.x, right - 60) << remove->max.x;
  EXPECT_LE(remove->max.x, right);
  const ImVec2 at((remove->min.x + remove->max.x) / 2, (remove->min.y + remove->max.y) / 2);
  gui.mouse_move(at);
  // One frame is drawn with the pointer resting on the button before the press begins.
  gui.frames(1, [&] { draw(); });
  gui.click(at, [&] { draw(); });
  EXPECT_TRUE(settings.customFilters.empty());
  EXPECT_EQ(std::count(settings.enabledFilters.begin(), settings.enabledFilters.end(), "custom-a"), 0);
  ASSERT_TRUE(action);
  EXPECT_TRUE(std::holds_alternative<settings_ui::SaveEffects>(*action));
}

TEST(StickersPage, UploadButtonFollowsTheEnabledFlag) {
  headless::Gui gui;
  probe_log::set_recording(true);
  EffectsSettings settings = live_view::default_effects_settings();
  settings_ui::EffectsTextures textures;
  // The button is drawn either way; the flag changes its enabled state and not its presence.
  for (bool enabled : {true, false}) {
    gui.frames(2, [&] {
      probe_log::clear();
      ImGui::Begin("stickers");
      settings_ui::draw_stickers_page({enabled, std::nullopt, ""}, settings, textures);
      ImGui::End();
    });
    const probe_log::Item* upload = probe_log::find(ui::probe::Item::Kind::Button, "Upload PNG / JPG\u2026");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->enabled, enabled);
  }
  // The standard source shows the six built-in Stickers' pictures.
  EXPECT_EQ(textures.standard_stickers.size(), 6u);
  // An uploaded Sticker's row keeps "Remove" at its right edge.
  settings.stickerSource = "custom";
  settings.customStickers.push_back({"st-1", "Balloon", "native-sticker:st-1"});
  gui.frames(2, [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // The window covers the whole display, so the row's right edge can be measured against the
    // display's width.
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("stickers");
    settings_ui::draw_stickers_page({true, std::nullopt, ""}, settings, textures);
    ImGui::End();
  });
  const probe_log::Item* remove = probe_log::find(ui::probe::Item::Kind::Button, "Remove");
  ASSERT_TRUE(remove);
  EXPECT_GT(remove->max.x, ImGui::GetIO().DisplaySize.x - 60) << remove->max.x;
  probe_log::set_recording(false);
}

}  // namespace
