// The AI Booth area of the application: the catalog refresh against the fake back end and what its
// message changes, the account switch's AI settings, and the page's refresh rule.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "ai/style_catalog.h"
#include "app/app.h"
#include "app/modes/ai/ai_mode.h"
#include "app/modes/ai/jobs_ai.h"
#include "app/steps.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "headless.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Fixture for a signed-in account "u1". The order of the members matters: styles is built from
// backend, and destruction runs in reverse, so the app goes first and the data folder last.
class AiArea : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiStyles styles{backend};
  app::App app;

  void SetUp() override { app_builder::given(app).signed_in_to(backend, "u1"); }
  // Starts a refresh and applies its message.
  void refresh() {
    // Waits for the worker by polling as the frame loop would; applying the message empties
    // ai_catalog_rx, which ends the loop. A failed ASSERT leaves only this helper, so the calling
    // test still runs on to its own checks.
    app::start_ai_style_catalog_refresh(app);
    ASSERT_TRUE(app.ai.ai_catalog_rx.has_value());
    // 2000 rounds of 5 ms give the worker at least 10 s before the check below fails.
    for (int i = 0; i < 2000 && app.ai.ai_catalog_rx; ++i) {
      app::Frame f;
      app::poll_ai_catalog_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.ai.ai_catalog_rx.has_value());
  }
  std::filesystem::path folder() const { return ai::account_ai_folder("u1").value(); }
};

TEST_F(AiArea, RefreshStoresTheCatalogAndFallsBackToTheCachedCopy) {
  styles.set_catalog(fakes::FakeAiStyles::catalog_of({"pixar", "comic-ink"}, "v3"));
  // The in-progress text is put in place by hand because the starter is called directly; the empty
  // status expected below then shows that success cleared it.
  app_builder::given(app).status_line(app_builder::Line::Ai, "Refreshing AI Style catalog\u2026");
  refresh();
  ASSERT_TRUE(app.ai.catalog);
  EXPECT_EQ(app.ai.catalog->version, "v3");
  EXPECT_EQ(app.ai.ai_status, "");
  EXPECT_EQ(ai::load_style_catalog(folder()).value(), app.ai.catalog);  // the document the booth reads

  backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(503, {{"error", "busy"}}));
  // With memory emptied, the "v3" expected below can only come from the copy that the first
  // refresh saved.
  app_builder::given(app).ai_catalog(std::nullopt);
  refresh();
  EXPECT_EQ(app.ai.ai_status, "Showing the last AI Style catalog saved on this computer");
  ASSERT_TRUE(app.ai.catalog);
  EXPECT_EQ(app.ai.catalog->version, "v3");

  // A failure keeps the catalog in memory.
  backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(404, {{"error", "gone"}}));
  refresh();
  // Unlike the 503 above, a 404 does not report the saved copy: the status joins the code and the
  // answer's "error" text, "404" and "gone".
  EXPECT_EQ(app.ai.ai_status, "Could not refresh AI catalog: 404: gone");
  EXPECT_TRUE(app.ai.catalog);
}

TEST_F(AiArea, RefreshStarterGuards) {
  app_builder::given(app).online(false);
  app::start_ai_style_catalog_refresh(app);
  EXPECT_FALSE(app.ai.ai_catalog_rx);
  // Back online, so that preview mode alone can be what refuses this start.
  app_builder::given(app).online(true).preview(true);
  app::start_ai_style_catalog_refresh(app);
  EXPECT_FALSE(app.ai.ai_catalog_rx);
  // A refused start must leave no time behind, or the page's one-minute rule would hold back the
  // next real refresh.
  EXPECT_FALSE(app.ai.ai_catalog_at);
}

TEST_F(AiArea, AResultForAnotherAccountChangesNothing) {
  app_builder::given(app).status_line(app_builder::Line::Ai, "People count saved");
  // The request goes out as "u1", and its message carries that account id, which is compared with
  // the current account when the message is applied.
  app::start_ai_style_catalog_refresh(app);
  // Another account signs in before the answer is applied.
  app_builder::given(app).account_id("u2");
  for (int i = 0; i < 2000 && app.ai.ai_catalog_rx; ++i) {
    app::Frame f;
    app::poll_ai_catalog_rx(app, f);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(app.ai.catalog);
  EXPECT_EQ(app.ai.ai_status, "People count saved");
  // Neither folder may receive the catalog, not even that of "u1", who asked for it: a dropped
  // message also saves nothing.
  EXPECT_EQ(ai::load_style_catalog(ai::account_ai_folder("u2").value()).value(), std::nullopt);
  EXPECT_EQ(ai::load_style_catalog(folder()).value(), std::nullopt);
  // And with nobody signed in.
  app_builder::given(app).no_account();
  app::apply_ai_catalog_message(app, {"u1", ai::FetchedCatalog{{"v", {}}, false}});
  EXPECT_FALSE(app.ai.catalog);
}

TEST_F(AiArea, AccountSwitchLoadsSettingsAndCatalog) {
  auto stored = ai_settings::default_ai_settings();
  stored.enabled_styles = {"big-head"};
  ASSERT_TRUE(ai_settings::save_ai_settings(stored, folder()));
  ASSERT_TRUE(ai::save_style_catalog({"v9", {{"big-head", "B", "", ""}}}, folder()));
  // A refresh time of just now would keep the page waiting for a minute; the switch has to clear
  // it, as checked below.
  app_builder::given(app).timer(app_builder::Timer::AiCatalogRefreshed, app::Clock::now());
  app::Frame f;
  // The first call already counts as a switch, from no account loaded to "u1"; nothing tells the
  // step that the account changed.
  app::frame_account_switch(app, f);
  EXPECT_EQ(app.ai.settings, stored);
  ASSERT_TRUE(app.ai.catalog);
  EXPECT_EQ(app.ai.catalog->version, "v9");
  EXPECT_FALSE(app.ai.ai_catalog_at) << "the AI Booth page refreshes at once";

  // A broken document: the defaults, with the reason in the status line; no catalog without an account.
  ASSERT_TRUE(store::put_setting(ai_settings::settings_document_path(ai::account_ai_folder("u2").value()),
                                 "{\"enabledStyles\":[\"sketch\"]}"));
  app_builder::given(app).account_id("u2");
  app::frame_account_switch(app, f);
  EXPECT_EQ(app.ai.settings, ai_settings::default_ai_settings());
  EXPECT_EQ(app.ai.ai_status, "Could not load AI settings: Invalid AI settings");
  // "u2" has no saved catalog, so the one loaded for "u1" must leave memory too.
  EXPECT_FALSE(app.ai.catalog);
  app_builder::given(app).no_account();
  app::frame_account_switch(app, f);
  EXPECT_EQ(app.ai.settings, ai_settings::default_ai_settings());
  // The load error belonged to "u2" and must not outlast the switch.
  EXPECT_EQ(app.ai.ai_status, "");
}

TEST_F(AiArea, PageRefreshesAtMostEveryMinute) {
  app_builder::given(app).on_page("ai");
  app::Frame first;
  app::frame_mode_page_refreshes(app, first);
  ASSERT_TRUE(app.ai.ai_catalog_rx);
  // The limits below are measured from the time the app recorded, so they are exact however long
  // the fetch takes.
  const auto started = *app.ai.ai_catalog_at;
  // The first refresh has to be finished here, or its receiver would still be set when the check
  // at 59 s expects none.
  for (int i = 0; i < 2000 && app.ai.ai_catalog_rx; ++i) {
    app::Frame f;
    app::poll_ai_catalog_rx(app, f);
    std::this_thread::sleep_for(5ms);
  }
  app::Frame soon;
  soon.now = started + 59s;
  app::frame_mode_page_refreshes(app, soon);
  EXPECT_FALSE(app.ai.ai_catalog_rx);
  app::Frame later;
  // The limit is inclusive: 59 s starts nothing, exactly 60 s starts the second fetch.
  later.now = started + 60s;
  app::frame_mode_page_refreshes(app, later);
  EXPECT_TRUE(app.ai.ai_catalog_rx);
  for (int i = 0; i < 2000 && app.ai.ai_catalog_rx; ++i) {  // the worker ends before the data folder goes
    app::Frame f;
    app::poll_ai_catalog_rx(app, f);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(styles.fetches(), 2);
}

// The page "ai" carries out what its controls report, with the outcome in the AI status line; signed
// out, its actions are dropped.
TEST_F(AiArea, PageActionsSaveAndReport) {
  // The display and the page window are very tall so that controls far down the page can be
  // clicked without scrolling.
  headless::Gui gui(ImVec2(1440, 4000));
  probe_log::set_recording(true);
  auto draw = [&] {
    // Each drawing starts an empty log, so a lookup finds positions from the latest frame only.
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 4000));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::run_ai_page(app);
    ImGui::End();
  };
  // Draws the page, looks the control up by its text and clicks the middle of its box: edges at
  // 100 and 180 give 140. The middle is worked out before the click draws again, since drawing
  // clears the log. The pointer is then moved off the page so that it hovers over nothing in the
  // next step.
  auto click = [&](ui::probe::Item::Kind kind, std::string_view text) {
    gui.frames(2, draw);
    const auto* item = probe_log::find(kind, text);
    ASSERT_TRUE(item) << text;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw);
    gui.mouse_move(ImVec2(-100, -100));
  };
  app_builder::given(app).ai_page_settings([](auto& s) {
    s.references[0] = ai_settings::ReferencePhoto{"asset-0", 2};
    s.enabled_styles = {"realistic", "pixar"};
  });
  click(ui::probe::Item::Kind::Button, "Remove Reference");
  EXPECT_EQ(app.ai.ai_status, "Reference removed from selection");
  // Removing the only reference set here also drops "realistic" from the enabled styles, while
  // "pixar" stays.
  EXPECT_EQ(app.ai.settings.enabled_styles, (std::vector<std::string>{"pixar"}));
  EXPECT_EQ(ai_settings::load_ai_settings(folder()).value(), app.ai.settings);

  click(ui::probe::Item::Kind::Text, "Comic Ink");
  EXPECT_EQ(app.ai.ai_status, "AI styles saved");
  // A click on a style that is off adds it at the end, and the saved document keeps that order.
  EXPECT_EQ(ai_settings::load_ai_settings(folder()).value().enabled_styles,
            (std::vector<std::string>{"pixar", "comic-ink"}));

  // A store that cannot save: the failure's text after the action's prefix.
  app_builder::given(app).ai_page_settings([](auto& s) { s.enabled_styles.push_back("sketch"); });
  // The store itself works; "sketch" makes the whole settings document invalid, so saving fails
  // although the clicked style is a valid one.
  click(ui::probe::Item::Kind::Text, "Big Head");
  EXPECT_EQ(app.ai.ai_status, "Could not save AI styles: Invalid AI settings");

  click(ui::probe::Item::Kind::Button, "Refresh AI Styles from Backend");
  // Drawing the page does not poll for the message, so the in-progress text is still there.
  EXPECT_EQ(app.ai.ai_status, "Refreshing AI Style catalog\u2026");
  // The message is applied before the sign-out below, so it cannot touch the status that must stay
  // "kept".
  for (int i = 0; i < 2000 && app.ai.ai_catalog_rx; ++i) {
    app::Frame f;
    app::poll_ai_catalog_rx(app, f);
    std::this_thread::sleep_for(5ms);
  }

  app_builder::given(app).no_account().status_line(app_builder::Line::Ai, "kept");
  click(ui::probe::Item::Kind::Text, "Soft 3D Portrait");
  EXPECT_EQ(app.ai.ai_status, "kept");
  // Recording is a process-wide switch, so it is turned off again for the tests that follow.
  probe_log::set_recording(false);
}

}  // namespace
