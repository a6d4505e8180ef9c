// The Screen page: its column split, captions, Save plan and result labels, and every tab drawn
// with its guest screen preview scaled into the page.
#include "views/screen_page.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "headless.h"
#include "platform/window.h"
#include "ui/widgets.h"
#include "ui_harness.h"

namespace {

namespace screen_sp = views::screen_page;

TEST(ScreenPageView, ColumnsCaptionsLabelsAndWhatSaveStores) {
  struct Split {
    float available, first, second;
  };
  for (const Split& c : {Split{400, 166.84f, 221.16f}, Split{10, 0.86f, 1.14f}}) {
    const auto cols = screen_sp::split_columns(c.available, 0.43f);
    EXPECT_NEAR(cols.first, c.first, 1e-3) << c.available;
    EXPECT_NEAR(cols.second, c.second, 1e-3) << c.available;
  }
  struct Caption {
    const char* image;
    const char* caption;
  };
  for (const Caption& c :
       {Caption{"builtin:divuvaruve-welcome", "default"}, Caption{"builtin:", "default"}, Caption{"builtin", "custom"},
        Caption{"", "none"}, Caption{"data:image/png;base64,AAAA", "custom"}})
    EXPECT_EQ(screen_sp::background_caption(c.image), c.caption) << '"' << c.image << '"';

  event_settings::EventSettings s;
  s.resultFilterEnabled = s.resultStickerEnabled = s.resultDrawEnabled = s.resultFrameEnabled = false;
  s.resultQrCodeEnabled = s.resultPrintEnabled = true;
  s.resultDownloadEnabled = s.resultNewSessionEnabled = false;
  EXPECT_EQ(screen_sp::result_action_labels(s), (std::vector<std::string>{"QR Code", "Print"}));
  s.resultQrCodeEnabled = s.resultPrintEnabled = false;
  EXPECT_TRUE(screen_sp::result_action_labels(s).empty());

  struct Plan {
    const char* tab;
    bool screen, live_view, event;
  };
  for (const Plan& c :
       {Plan{"welcome", true, false, false}, Plan{"processing", true, false, false},
        Plan{"liveView", false, true, false}, Plan{"template", false, false, true}, Plan{"mode", true, false, true},
        Plan{"result", true, false, true}, Plan{"other", true, false, true}}) {
    const auto p = screen_sp::save_plan(c.tab);
    EXPECT_EQ(p.screen, c.screen) << c.tab;
    EXPECT_EQ(p.live_view, c.live_view) << c.tab;
    EXPECT_EQ(p.event, c.event) << c.tab;
  }
}

struct ScreenPageRun {
  std::string tab = "welcome";
  screen::ScreenSettings screen = screen::default_screen_settings();
  live_view::LiveViewSettings live = live_view::default_live_view_settings();
  std::optional<event_settings::EventSettings> event;
  std::string active = "ev-1", screen_status, live_status;
  views::welcome::WelcomeBackgroundCache background;
  std::vector<nlohmann::json> templates{{{"id", "tpl-a"}, {"name", "Garden"}}};
  templates::TemplatePreviewCache previews;
  std::vector<nlohmann::json> cards{{{"id", "tpl-a"}, {"name", "Garden"}}};
  std::optional<screen_sp::ScreenPageAction> action;

  ScreenPageRun() {
    event_settings::EventSettings s;
    s.id = "ev-1";
    s.enabledModes = {"photo", "animated"};
    s.photoTemplateIds = {"tpl-a"};
    event = s;
  }
  void draw() {
    screen_sp::ScreenPageView view{active, "Party", false, screen_status, live_status};
    screen_sp::ScreenPageForm form{tab, screen, live, event, background, &previews};
    view.templates = &templates;
    view.template_cards = cards;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    action = screen_sp::draw_screen_page(view, form);
    ImGui::End();
  }
};

// The extent of everything the last frame drew.
ImVec4 drawn_extent(const ImDrawData* data) {
  ImVec4 e(1e9f, 1e9f, -1e9f, -1e9f);
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      e.x = std::min(e.x, v.pos.x);
      e.y = std::min(e.y, v.pos.y);
      e.z = std::max(e.z, v.pos.x);
      e.w = std::max(e.w, v.pos.y);
    }
  return e;
}

TEST(ScreenPageView, EveryTabDrawsItsGuestScreenScaledIntoThePage) {
  headless::Gui gui(ImVec2(1440, 880));
  platform::set_headless_textures(true);
  probe_log::set_recording(true);
  ScreenPageRun page;
  for (const auto& t : screen_sp::tabs()) {
    probe_log::clear();
    gui.frames(2, [&] { page.draw(); });
    const probe_log::Item* chip = probe_log::find(ui::probe::Item::Kind::NavItem, t.label);
    ASSERT_TRUE(chip) << t.label;
    gui.click(ImVec2((chip->min.x + chip->max.x) / 2, (chip->min.y + chip->max.y) / 2), [&] { page.draw(); });
    EXPECT_EQ(page.tab, t.id);
    gui.frames(2, [&] { page.draw(); });
    // The 1920 × 1080 guest screen lies within the 1440-wide page (its frame's edge and anti-aliased
    // fringe aside): it was scaled down. Unscaled it would reach past 2000.
    const ImVec4 e = drawn_extent(gui.draw_data());
    EXPECT_GT(e.x, -2) << t.id;
    EXPECT_LT(e.z, 1442) << t.id;
  }
  // Without an active Event the Event tabs show only the notice.
  page.active.clear();
  page.tab = "mode";
  probe_log::clear();
  gui.frames(2, [&] { page.draw(); });
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Header, "Select an active Event") ||
              probe_log::find(ui::probe::Item::Kind::Label, "Select an active Event"));
  probe_log::set_recording(false);
  platform::set_headless_textures(false);
}

// The page on its Template tab, with textures made without a GPU and the kit's items recorded.
struct ScreenPageTemplateTab : ::testing::Test {
  headless::Gui gui{ImVec2(1440, 880)};
  ScreenPageRun page;
  ScreenPageTemplateTab() {
    platform::set_headless_textures(true);
    probe_log::set_recording(true);
    page.tab = "template";
  }
  ~ScreenPageTemplateTab() override {
    page.previews.entries.clear();  // headless textures go while headless
    probe_log::set_recording(false);
    platform::set_headless_textures(false);
  }
};

// The Template tab previews the guest's choice with the guest screen's own pieces: its heading,
// when the guest chooses, and one card per Template with its artwork or the notice in its place.
TEST_F(ScreenPageTemplateTab, ShowsTheGuestTemplateChoice) {
  const auto shown = [](std::string_view text) {
    return probe_log::find(ui::probe::Item::Kind::Label, text) != nullptr;
  };
  const auto draw = [&] {
    probe_log::clear();
    gui.frames(2, [&] { page.draw(); });
  };
  struct Prompt {
    const char* value;
    const char* caption;
  };
  for (const Prompt& c : {Prompt{"end", "After capture"}, Prompt{"start", "Before capture"},
                          Prompt{"random", "Random selection"}, Prompt{"", "Random selection"}}) {
    page.event->photoTemplatePrompt = c.value;
    draw();
    EXPECT_TRUE(shown("CHOOSE TEMPLATE")) << c.value;
    EXPECT_TRUE(shown(c.caption)) << c.value;
    EXPECT_TRUE(shown("Artwork unavailable locally")) << c.value;
    EXPECT_TRUE(shown("Garden")) << c.value;
  }
  // With its artwork at hand the card shows it and its name.
  const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
  page.previews.entries.emplace("tpl-a", platform::Texture::from_rgba(rgba, 4, 4).value());
  draw();
  EXPECT_FALSE(shown("Artwork unavailable locally"));
  EXPECT_TRUE(shown("Garden"));
  // No Template: the notice instead of the cards.
  page.cards.clear();
  draw();
  EXPECT_TRUE(shown("CHOOSE TEMPLATE"));
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Header, "No Template selected") || shown("No Template selected"));
  EXPECT_FALSE(shown("Garden"));
}

// Every slider of the Welcome and Live View tabs is the kit's: its number on the rail beside the
// handle and its label after the rail, inside the card column.
TEST(ScreenPageView, EverySliderShowsItsNumberAndLabel) {
  headless::Gui gui(ImVec2(1440, 2400));
  probe_log::set_recording(true);
  ScreenPageRun page;
  page.live.fullScreen = false;
  const float column_right = screen_sp::split_columns(1440, 0.43f).first + 24;
  const std::pair<const char*, std::vector<const char*>> tabs[] = {
      {"welcome", {"Idle seconds", "Vertical position", "Button size", "Background darkness"}},
      {"liveView", {"Live View size", "Preview opacity", "Preview size", "Button size", "Button opacity"}},
  };
  for (const auto& [tab, sliders] : tabs) {
    page.tab = tab;
    probe_log::clear();
    probe_log::clear_controls();
    gui.frames(2, [&] { page.draw(); });
    for (const char* label : sliders) ui_test::expect_kit_slider(label, column_right);
  }
  probe_log::set_recording(false);
}

// The Template tab offers what the Events page's Template picker offers, with the same controls:
// when the guest chooses the photo Template, and the Animated output with its slider.
TEST_F(ScreenPageTemplateTab, OffersThePromptAndTheAnimatedOutput) {
  page.event->photoTemplatePrompt = "start";
  page.event->animatedOutputFormat = "gif";
  const auto press = [&](const char* choice) {
    probe_log::clear_controls();
    gui.frames(2, [&] { page.draw(); });
    const probe_log::Control* c = probe_log::control(choice);
    ASSERT_TRUE(c) << choice << " is not offered";
    gui.click(ImVec2((c->x0 + c->x1) / 2, (c->y0 + c->y1) / 2), [&] { page.draw(); });
  };
  press("Choose after capture");
  EXPECT_EQ(page.event->photoTemplatePrompt, "end");
  press("Random template");
  EXPECT_EQ(page.event->photoTemplatePrompt, "random");
  press("MP4");
  EXPECT_EQ(page.event->animatedOutputFormat, "mp4");
  probe_log::clear();
  probe_log::clear_controls();
  gui.frames(2, [&] { page.draw(); });
  ui_test::expect_kit_slider("Delay between frames", 1440);  // the Template tab's cards are on the right
  press("Live");
  EXPECT_EQ(page.event->animatedOutputFormat, "live");
}

}  // namespace
