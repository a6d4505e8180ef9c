// The AI Booth page over its view record: which style cards it shows, the grid, what each control
// reports, and the Reference Photo slots.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "headless.h"
#include "support/probe_log.h"
#include "ui/widgets.h"
#include "views/modes/ai/ai_page.h"
#include "views/modes/ai/ai_style_samples.h"

namespace {

namespace va = views::ai;
using Code = va::AiPageAction::Code;
using Kind = ui::probe::Item::Kind;
using ai_settings::ReferencePhoto;

// Holds all that the page draws from as members, so a test changes them between frames and draws
// again. The page edits settings in place and reports what is left to do as an action.
struct AiPage : ::testing::Test {
  headless::Gui gui{ImVec2(1440, 4000)};  // the whole page fits on the display
  ai_settings::AiSettings settings = ai_settings::default_ai_settings();
  std::optional<ai::StyleCatalog> catalog;
  std::string status;
  va::ReferenceThumbnails thumbnails;
  std::optional<va::AiPageAction> action;
  AiPage() { probe_log::set_recording(true); }
  ~AiPage() override { probe_log::set_recording(false); }

  std::function<void()> page(float width = 1100) {
    // The closure keeps a pointer to the fixture and builds the view in each frame, so a new
    // status or catalog shows at once. The action is overwritten every frame, with nothing when
    // the page reports nothing.
    return [this, width] {
      probe_log::clear();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 6000));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      va::AiBoothPageView view{status, catalog};
      action = va::draw_ai_booth_page(view, settings, thumbnails);
      ImGui::End();
    };
  }
  static const probe_log::Item* find(Kind kind, std::string_view text) { return probe_log::find(kind, text); }
  // Settles the layout, clicks the item and returns the action of the frame of the click.
  std::optional<va::AiPageAction> click(Kind kind, std::string_view text, const std::function<void()>& draw) {
    gui.frames(2, draw);
    const probe_log::Item* item = find(kind, text);
    if (!item) {
      ADD_FAILURE() << "not drawn: " << text;
      return std::nullopt;
    }
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    std::optional<va::AiPageAction> seen;
    // The click may take several frames, and the page reports in only one of them. Keeping the
    // last action that was set stops a later, quiet frame from hiding it.
    gui.click(at, [&] {
      draw();
      if (action) seen = action;
    });
    return seen;
  }
};

TEST(AiPageLayout, GridColumnsAndVisibleStyles) {
  // The widths sit on both sides of each limit: 700 still gives four columns and 699 two, 400
  // gives two and 399 one.
  for (auto [width, cols] : {std::pair{1100.0f, 4}, {700.0f, 4}, {699.0f, 2}, {400.0f, 2}, {399.0f, 1}})
    EXPECT_EQ(va::style_columns(width), cols) << width;
  // Without a catalog all eight built-in styles are shown; with one, only those it lists.
  EXPECT_EQ(va::visible_styles(std::nullopt).size(), 8u);
  ai::StyleCatalog two{"v", {{"comic-ink", "C", "", ""}, {"big-head", "B", "", ""}}};
  auto shown = va::visible_styles(two);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "big-head");  // the table's order, not the catalog's
  EXPECT_EQ(shown[1].id, "comic-ink");
}

TEST_F(AiPage, CardsFollowTheCatalogAndRealisticWaitsForCountedReferences) {
  gui.frames(2, page());
  for (const auto& s : ai_settings::kBuiltInStyles) EXPECT_TRUE(find(Kind::Text, s.label)) << s.label;
  const auto* realistic = find(Kind::Text, "Reference Merge");
  ASSERT_TRUE(realistic);
  EXPECT_FALSE(realistic->enabled);
  EXPECT_TRUE(find(Kind::Label, "Add a Reference Photo and confirm its People count"));
  EXPECT_TRUE(find(Kind::Text, "Comic Ink")->enabled);
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(find(Kind::Label, "Photo " + std::to_string(n)));

  // One filled slot with a confirmed count is enough, and it need not be the first. The catalog
  // set next has to list "realistic", or its card would be gone instead of enabled.
  settings.references[2] = ReferencePhoto{"asset-1", 3};
  catalog = ai::StyleCatalog{"v", {{"comic-ink", "C", "", ""}, {"realistic", "R", "", ""}}};
  gui.frames(2, page());
  EXPECT_TRUE(find(Kind::Text, "Reference Merge")->enabled);
  EXPECT_FALSE(find(Kind::Label, "Add a Reference Photo and confirm its People count"));
  EXPECT_FALSE(find(Kind::Text, "Big Head"));
  EXPECT_TRUE(find(Kind::Button, "Remove Reference"));
}

TEST_F(AiPage, ControlsReportOneActionEach) {
  // "pixar" is listed twice on purpose: removing only the first would leave the style on after its
  // card was switched off.
  settings.enabled_styles = {"pixar", "comic-ink", "pixar"};
  auto draw = page();
  auto cleared = click(Kind::Text, "Celestial Portrait", draw);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->code, Code::SaveStyles);
  EXPECT_EQ(settings.enabled_styles, (std::vector<std::string>{"comic-ink"}));  // every occurrence goes
  auto added = click(Kind::Text, "Big Head", draw);
  ASSERT_TRUE(added);
  EXPECT_EQ(settings.enabled_styles, (std::vector<std::string>{"comic-ink", "big-head"}));  // at the end

  // All the slots are empty and each can offer this button; the one found is that of slot 0, as
  // the action shows.
  auto choose = click(Kind::Button, "Choose PNG / JPEG / WebP\u2026", draw);
  ASSERT_TRUE(choose);
  EXPECT_EQ(*choose, (va::AiPageAction{Code::ChooseReference, 0}));

  // With a single filled slot there is a single remove button, so the index 4 in the action must
  // come from the slot and not from a count of buttons.
  settings.references[4] = ReferencePhoto{"asset-9", std::nullopt};
  auto removed = click(Kind::Button, "Remove Reference", draw);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, (va::AiPageAction{Code::RemoveReference, 4}));
}

TEST_F(AiPage, PeopleSliderStartsAtOneAndReportsTheNewCount) {
  settings.references[1] = ReferencePhoto{"asset-1", std::nullopt};
  auto draw = page();
  gui.frames(2, draw);
  const auto* slider = find(Kind::Text, "People");
  ASSERT_TRUE(slider);
  EXPECT_FALSE(find(Kind::Text, "Reference Merge")->enabled) << "unavailable until the count is confirmed";
  // A press at the far end of the 220 px rail (its label follows it) moves it to 20.
  const ImVec2 at(slider->min.x + 218, (slider->min.y + slider->max.y) / 2);
  std::optional<va::AiPageAction> seen;
  auto watch = [&] {
    draw();
    if (action) seen = action;
  };
  // The pointer rests on the slider for a frame before the press, and the button is held for two,
  // so the slider can take hold and move. The watch runs throughout, since the report may come in
  // any of these frames.
  gui.mouse_move(at);
  gui.frame(watch);
  gui.mouse_button(0, true);
  gui.frames(2, watch);
  gui.mouse_button(0, false);
  gui.frame(watch);
  ASSERT_TRUE(seen);
  // Slot 1, counted from 0, and the new count of 20.
  EXPECT_EQ(*seen, (va::AiPageAction{Code::SetPeopleCount, 1, 20}));
  EXPECT_FALSE(settings.references[1]->face_count) << "the count is stored by the action, not by the page";
}

TEST_F(AiPage, RefreshAndTheEnableSwitchStopThePartsBelow) {
  status = "AI styles saved";
  auto draw = page();
  gui.frames(2, draw);
  EXPECT_TRUE(find(Kind::Label, "AI styles saved"));
  const auto* refresh = find(Kind::Button, "Refresh AI Styles from Backend");
  ASSERT_TRUE(refresh);
  const ImVec2 at((refresh->min.x + refresh->max.x) / 2, (refresh->min.y + refresh->max.y) / 2);
  // Pressed step by step, so that the frame of the release is the last one drawn. The action and
  // the log checked below both belong to that frame.
  gui.mouse_move(at);
  gui.frame(draw);
  gui.mouse_button(0, true);
  gui.frame(draw);
  gui.mouse_button(0, false);
  gui.frame(draw);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->code, Code::RefreshCatalog);
  EXPECT_FALSE(find(Kind::Label, "AI styles saved")) << "the status and both cards wait for the next frame";
  EXPECT_FALSE(find(Kind::Label, "Photo 1"));
  gui.mouse_move(ImVec2(-100, -100));

  // "Enable AI Booth styles" off: saved at once, and no style card is drawn in that frame.
  auto off = click(Kind::Text, "Enable AI Booth styles", draw);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->code, Code::SaveStyles);
  // The page has changed this setting itself and asks only for the saving, unlike the People
  // count, which it leaves to the action.
  EXPECT_FALSE(settings.enabled);
  EXPECT_FALSE(find(Kind::Text, "Comic Ink"));
  EXPECT_FALSE(find(Kind::Label, "Photo 1"));
}

TEST(AiPageThumbnails, CacheKeepsOnlyAssetsInSlots) {
  // The cache is keyed by asset id. Empty textures will do here, as pruning looks only at the
  // keys.
  va::ReferenceThumbnails cache;
  cache.emplace("a", platform::Texture{});
  cache.emplace("b", platform::Texture{});
  auto s = ai_settings::default_ai_settings();
  s.references[1] = ReferencePhoto{"b", 1};
  va::prune_reference_thumbnails(cache, s);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.count("b"));
  // The default settings have no asset in any slot, so nothing is kept.
  va::prune_reference_thumbnails(cache, ai_settings::default_ai_settings());
  EXPECT_TRUE(cache.empty());
}

TEST(AiStyleSamples, EveryStyleHasItsPictureOnce) {
  headless::Gui gui;
  for (const auto& s : ai_settings::kBuiltInStyles) {
    const platform::Texture* t = guest::ai_style_sample_texture(gui.context(), s.id);
    ASSERT_TRUE(t && *t) << s.id;
    EXPECT_EQ(t->width(), 800) << s.id;  // 1440 × 960 fitted to 800
    // 960 × 800 / 1440 is 533.33, which becomes 533.
    EXPECT_EQ(t->height(), 533) << s.id;
    // The same pointer on a second call shows that the texture is held per context and id, and
    // that callers do not own it.
    EXPECT_EQ(guest::ai_style_sample_texture(gui.context(), s.id), t) << "kept, not decoded again";
  }
  EXPECT_TRUE(guest::ai_style_sample_texture(gui.context(), "reference"));
  EXPECT_FALSE(guest::ai_style_sample_texture(gui.context(), "sketch"));
  // Called while gui still lives, since the textures belong to its context, which ends with the
  // test.
  guest::forget_ai_style_samples(gui.context());
}

}  // namespace
