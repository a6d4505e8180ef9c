// The welcome screen's upload pill and previous-Result QR code filled from the real upload queue and
// Results folder, and the Template cards of the choice screens fed by the Template store's loader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>

#include "app/booth_page.h"
#include "app/guest_choice.h"
#include "app/jobs_booth.h"
#include "base/uuid.h"
#include "core/core.h"
#include "headless.h"
#include "image/codec.h"
#include "results/results.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "ui/widgets.h"
#include "uploads/upload_queue.h"
#include "views/guest_modes.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothPhase;
namespace tsf = template_store_fixture;

nlohmann::json welcome_event(const std::string& id, bool qr = true) {
  return {{"id", id},
          {"name", "Party"},
          {"boothSettings",
           {{"enabledModes", {"photo", "animated"}}, {"photoTemplateIds", {tsf::kIdA}}, {"resultQrCodeEnabled", qr}}}};
}

struct WelcomeSummaries : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui;  // textures made while it exists are fake
  app::App app;
  app::Instant t0 = app::Clock::now();
  std::filesystem::path dir = core::app_data_dir().value();

  WelcomeSummaries() {
    app_builder::given(app)
        .on_page("booth")
        .signed_in("acct-1", "Booth Co")
        .events({welcome_event("ev-1"), welcome_event("ev-2"), welcome_event("ev-off", false)})
        .active_event("ev-1");
    app_builder::given(app).client(api::new_client("https://booth.example/").value());
    app::start_booth_session(app, app.account.events[0], {});
  }

  void queue_with(std::initializer_list<std::string_view> statuses) {
    upload_queue::UploadQueue q;
    for (auto st : statuses) {
      upload_queue::UploadJob j;
      j.id = uuid::new_v4();
      j.event_id = "ev-1";
      j.print_id = "img_1234";
      j.share_code = "abcdefghijklmnopqrstu";
      j.result_path = dir / "r.png";
      j.status = std::string(st);
      q.jobs.push_back(j);
    }
    ASSERT_TRUE(upload_queue::save_queue(q, dir, "acct-1"));
  }

  // The refreshes at `now` as the frames call them, until what their looks on the workers found is
  // shown (the drawing thread never waits for a look).
  bool looks_under_way() const { return app.booth.uploads.look_rx || app.booth.previous_result_look_rx; }
  // `frame` again and again until no look is under way (the last one drew what was found).
  void frames_until_looked(const std::function<void()>& frame) {
    frame();
    for (int i = 0; i < 1000 && looks_under_way(); ++i) {
      std::this_thread::sleep_for(5ms);
      frame();
    }
  }
  void upload_summary_at(app::Instant now) {
    app::refresh_upload_summary(app, now);
    for (int i = 0; i < 1000 && app.booth.uploads.look_rx; ++i) {
      std::this_thread::sleep_for(5ms);
      app::refresh_upload_summary(app, now);
    }
  }
  void previous_result_qr_at(app::Instant now) {
    gui.frame([&] { app::refresh_previous_result_qr(app, now); });
    for (int i = 0; i < 1000 && app.booth.previous_result_look_rx; ++i) {
      std::this_thread::sleep_for(5ms);
      gui.frame([&] { app::refresh_previous_result_qr(app, now); });
    }
  }

  results::SavedResult save_result(const std::string& event_id) {
    auto png = image::encode_png(image::RgbaImage(8, 8, 90, 90, 90, 255)).value();
    results::Composer compose = [png](const nlohmann::json&, std::span<const results::Photo>) {
      return std::expected<std::vector<std::uint8_t>, std::string>(png);
    };
    std::vector<results::Photo> photos{image::encode_jpeg(image::RgbaImage(8, 8, 1, 2, 3, 255)).value()};
    nlohmann::json tmpl = {{"id", tsf::kIdA}, {"width", 8}, {"height", 8}};
    return results::save_new_result(results::results_folder().value(), "acct-1", event_id, tsf::kIdA, tmpl, compose,
                                    photos, "https://booth.example/")
        .value();
  }
};

TEST_F(WelcomeSummaries, UploadPillCountsTheQueueAtMostEveryTwoSeconds) {
  queue_with({"failed", "pending", "failed", "ready", "completed", "failed"});
  upload_summary_at(t0);
  EXPECT_EQ(app.booth.uploads.failed, 3u);
  EXPECT_EQ(app.booth.uploads.waiting, 2u);
  EXPECT_FALSE(app.booth.uploads.uploading);
  // Failed uploads are named before waiting ones.
  EXPECT_EQ(guest::upload_pill_text(2, 3, false), "3 uploads failed");

  queue_with({"uploading", "pending"});
  upload_summary_at(t0 + 1999ms);
  EXPECT_FALSE(app.booth.uploads.uploading) << "not read again within 2 seconds";
  upload_summary_at(t0 + 2s);
  EXPECT_TRUE(app.booth.uploads.uploading);
  EXPECT_EQ(guest::upload_pill_text(app.booth.uploads.waiting, app.booth.uploads.failed, true),
            "Uploading saved results");

  // An unreadable queue and a signed-out booth both show nothing.
  ASSERT_TRUE(store::put_setting(upload_queue::queue_key(dir, "acct-1").value(), "{not json"));
  upload_summary_at(t0 + 4s);
  EXPECT_EQ(app.booth.uploads.waiting + app.booth.uploads.failed, 0u);
  EXPECT_FALSE(app.booth.uploads.uploading);
  queue_with({"failed"});
  app_builder::given(app).no_account();
  upload_summary_at(t0 + 6s);
  EXPECT_EQ(app.booth.uploads.failed, 0u);

  // Away from the welcome phase (or in preview mode) the summary keeps its last values.
  app_builder::given(app).account_id("acct-1");
  app_builder::given(app).guest_at_capture(guest::BoothMode::Photo, tsf::kIdA);
  upload_summary_at(t0 + 8s);
  EXPECT_EQ(app.booth.uploads.failed, 0u);
}

TEST_F(WelcomeSummaries, PreviousResultQrFollowsTheNewestResultOfTheActiveEvent) {
  auto qr_code = [&] { return app.booth.previous_result_qr ? app.booth.previous_result_qr_code : std::string(); };
  previous_result_qr_at(t0);
  EXPECT_EQ(qr_code(), "") << "no Result yet";

  auto first = save_result("ev-1");
  previous_result_qr_at(t0 + 1s);
  EXPECT_EQ(qr_code(), "") << "the same Event is looked at every 2 seconds";
  previous_result_qr_at(t0 + 2s);
  EXPECT_EQ(qr_code(), first.shareCode);
  EXPECT_EQ(app::home_result_link(app.account.client->origin, first.shareCode),
            "https://booth.example/s/" + first.shareCode);
  ImTextureID texture = app.booth.previous_result_qr->id();
  previous_result_qr_at(t0 + 4s);
  EXPECT_EQ(app.booth.previous_result_qr->id(), texture) << "the same share code is not rendered again";

  // A newly saved Result is looked at at once.
  std::this_thread::sleep_for(20ms);  // a later modification time for the newer result.png
  auto second = save_result("ev-1");
  app_builder::given(app).home_qr_reset();
  previous_result_qr_at(t0 + 4500ms);
  EXPECT_EQ(qr_code(), second.shareCode);

  // Another Event at once (it has no Result), and an Event with the QR switched off.
  app_builder::given(app).active_event("ev-2");
  previous_result_qr_at(t0 + 4600ms);
  EXPECT_EQ(qr_code(), "");
  save_result("ev-off");
  app_builder::given(app).active_event("ev-off");
  previous_result_qr_at(t0 + 4700ms);
  EXPECT_EQ(qr_code(), "");
  EXPECT_FALSE(app::event_result_qr_enabled(app.account.events[2]));
  EXPECT_TRUE(app::event_result_qr_enabled(nlohmann::json{{"resultQrCodeEnabled", "false"}}));
}

// The queue and the Results are read beside the drawing thread: the frame that starts a look does
// not wait for it, and a later frame shows what it found.
TEST_F(WelcomeSummaries, LooksAtTheQueueAndTheResultsRunBesideTheDrawingThread) {
  auto first = save_result("ev-1");
  queue_with({"failed", "pending"});
  gui.frame([&] {
    app::refresh_upload_summary(app, t0);
    app::refresh_previous_result_qr(app, t0);
  });
  EXPECT_TRUE(app.booth.uploads.look_rx && app.booth.previous_result_look_rx);
  EXPECT_EQ(app.booth.uploads.failed, 0u);
  EXPECT_FALSE(app.booth.previous_result_qr);
  frames_until_looked([&] {
    gui.frame([&] {
      app::refresh_upload_summary(app, t0);
      app::refresh_previous_result_qr(app, t0);
    });
  });
  EXPECT_EQ(app.booth.uploads.failed, 1u);
  EXPECT_EQ(app.booth.uploads.waiting, 1u);
  ASSERT_TRUE(app.booth.previous_result_qr);
  EXPECT_EQ(app.booth.previous_result_qr_code, first.shareCode);
}

TEST_F(WelcomeSummaries, PreviousResultQrLookEndedWithoutAClientWaitsItsTwoSeconds) {
  auto first = save_result("ev-1");
  std::optional<api::ApiClient> client = std::move(app.account.client);
  app_builder::given(app).client(std::nullopt);  // as while an Events or Template job holds it
  previous_result_qr_at(t0);
  EXPECT_FALSE(app.booth.previous_result_qr);
  app_builder::given(app).client(std::move(client));
  previous_result_qr_at(t0 + 100ms);
  EXPECT_FALSE(app.booth.previous_result_qr) << "the Event was looked at already: not again on the next frame";
  previous_result_qr_at(t0 + 2s);
  ASSERT_TRUE(app.booth.previous_result_qr);
  EXPECT_EQ(app.booth.previous_result_qr_code, first.shareCode);
}

TEST_F(WelcomeSummaries, QrToggleAndPillAreDrawnOverTheWelcomeScreen) {
  save_result("ev-1");
  queue_with({"pending"});
  probe_log::set_recording(true);
  auto draw = [&] {
    probe_log::clear();
    app::Frame f;
    f.now = t0;
    app::frame_booth_page(app, f, false);
  };
  frames_until_looked([&] { gui.frame(draw); });
  gui.frame(draw);  // the toggle is laid out from the frame that found the QR
  const probe_log::Item* toggle = probe_log::find(ui::probe::Item::Kind::Button, "Previous Result QR");
  ASSERT_TRUE(toggle) << "the QR toggle is offered";
  // 16 px in from the corner of the panel the welcome screen covers (the page's window pads it by 8).
  EXPECT_FLOAT_EQ(toggle->min.x, 8 + 16);
  EXPECT_FLOAT_EQ(toggle->min.y, 8 + 16);
  EXPECT_FLOAT_EQ(toggle->max.y, 8 + 52);
  const probe_log::Item* pill = probe_log::find(ui::probe::Item::Kind::Pill, "1 uploads waiting");
  ASSERT_TRUE(pill);
  EXPECT_LE(pill->max.x, 1432 - 124);
  gui.click(ImVec2(98, 42), draw);
  EXPECT_TRUE(app.booth.result_qr_shown);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session)) << "the click does not reach the start button";
  gui.frame(draw);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Button, "Hide Result QR"));
  probe_log::set_recording(false);
}

// The window sleeps until input or the soonest repaint a frame asked for: an upload that ends
// between two looks of the idle welcome screen must still reach the pill.
TEST_F(WelcomeSummaries, AnIdleWelcomeScreenComesBackToCountTheQueueAgain) {
  queue_with({"pending"});
  const auto frame_at = [&](app::Instant now) {
    app::Frame f;
    f.now = now;
    probe_log::clear();
    gui.frame([&] { app::frame_booth_page(app, f, false); });
    return f.repaint_after;
  };
  const auto pill = [] { return probe_log::find(ui::probe::Item::Kind::Pill, "1 uploads waiting") != nullptr; };
  probe_log::set_recording(true);
  frames_until_looked([&] { frame_at(t0); });
  EXPECT_TRUE(pill());
  queue_with({"completed"});  // the upload ends a second later and wakes the window
  const auto again = frame_at(t0 + 1s);
  EXPECT_TRUE(pill()) << "looked at less than 2 seconds ago";
  ASSERT_TRUE(again) << "the window must not sleep until the next touch";
  EXPECT_LE(*again, 2s);
  frames_until_looked([&] { frame_at(t0 + 1s + *again); });  // the pill drawn from the new count
  EXPECT_FALSE(pill());
  probe_log::set_recording(false);
}

struct TemplateCards : ::testing::Test, tsf::StoreFixture {
  headless::Gui gui;
  app::App app;

  TemplateCards() {
    put(tsf::kIdA, tsf::doc_named(tsf::kIdA, "Strip"));
    app_builder::given(app).on_page("booth").signed_in(account, "Booth Co");
  }
  // Frames of the grid until the preview loader has nothing left to do.
  std::optional<std::string> settle(const std::vector<nlohmann::json>& entries) {
    std::optional<std::string> hit;
    for (int i = 0; i < 400; ++i) {
      gui.frame([&] {
        ImGui::Begin("grid");
        hit = app::template_choice_grid(app, entries);
        ImGui::End();
      });
      if (!app.templates.previews.loader && app.templates.previews.entries.size() >= entries.size()) break;
      std::this_thread::sleep_for(5ms);
    }
    return hit;
  }
};

TEST_F(TemplateCards, PreviewsComeFromTheStoreAndMissingOnesFail) {
  auto entries = app::template_grid_entries(app, {tsf::kIdA, "tpl-not-here-0009"});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], (nlohmann::json{{"id", "tpl-not-here-0009"}, {"name", "tpl-not-here-0009"}}))
      << "a card from the id alone";
  EXPECT_EQ(templates::preview_placeholder_text(app.templates.previews, tsf::kIdA, true), "Loading preview\u2026");
  settle(entries);
  const auto& e = app.templates.previews.entries;
  ASSERT_TRUE(e.contains(tsf::kIdA));
  EXPECT_TRUE(std::holds_alternative<platform::Texture>(e.find(tsf::kIdA)->second)) << "the local package's preview";
  ASSERT_TRUE(e.contains("tpl-not-here-0009"));
  EXPECT_TRUE(std::holds_alternative<templates::PreviewFailed>(e.find("tpl-not-here-0009")->second));
  EXPECT_EQ(templates::preview_placeholder_text(app.templates.previews, "tpl-not-here-0009", true),
            "Preview unavailable");
  // Signed out, a Template never loaded reads "Preview unavailable" at once.
  EXPECT_EQ(templates::preview_placeholder_text(app.templates.previews, "tpl-other-0010", false),
            "Preview unavailable");
}

TEST_F(TemplateCards, ClicksPickTheIdAndCardsWithoutTextIdsDrawNothing) {
  std::vector<nlohmann::json> entries{nlohmann::json{{"id", 42}}, nlohmann::json{{"id", tsf::kIdA}}};
  std::optional<std::string> hit;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("grid", nullptr, ImGuiWindowFlags_NoDecoration);
    if (auto h = app::template_choice_grid(app, entries)) hit = h;
    ImGui::End();
  };
  // 1000 px: two cards in two columns; the first (no text id) takes its turn but draws no card.
  gui.frames(2, draw);
  gui.click(ImVec2(200, 100), draw);
  EXPECT_FALSE(hit);
  gui.click(ImVec2(700, 100), draw);
  EXPECT_EQ(hit, tsf::kIdA);
  EXPECT_EQ(views::guest_choice::template_grid_columns(5, 1000), 4);
  EXPECT_EQ(views::guest_choice::template_grid_columns(3, 1200), 3);
  EXPECT_EQ(views::guest_choice::template_grid_columns(4, 479), 1);
  for (int i = 0; i < 400 && app.templates.previews.loader; ++i) {
    gui.frame(draw);
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace
