// The Horoscope area of the application against the fake back end: the catalog sync (switch
// first, settings read on arrival, the cached copy's text), the card back choice, the card layout
// load, save and preview, the starters' guards, and the guest's card round kept across a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/jobs_booth.h"
#include "app/modes/horoscope/horoscope_choice.h"
#include "app/modes/horoscope/horoscope_mode.h"
#include "app/modes/horoscope/jobs_horoscope.h"
#include "app/modes/registry.h"
#include "app/steps.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_horoscope.h"
#include "headless.h"
#include "horoscope/horoscope_job.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

// Opens the booth's guest session for the Event `event_id` (its booth settings left as they come).
void open_session_of(app::App& app, std::string event_id) {
  app::start_booth_session(app, {{"id", std::move(event_id)}}, {});
}

using namespace std::chrono_literals;

class HoroscopeAppArea : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeHoroscope fake{backend};
  app::App app;

  void SetUp() override { app_builder::given(app).signed_in_to(backend, "u1"); }
  // Polls every Horoscope slot until all are empty.
  void settle() {
    auto& h = app.horoscope;
    for (int i = 0;
         i < 2000 && (h.horoscope_settings_rx || h.card_back_rx || h.card_layout_load_rx || h.card_layout_save_rx);
         ++i) {
      app::Frame f;
      app::poll_horoscope_settings_rx(app, f);
      app::poll_card_back_rx(app, f);
      app::poll_card_layout_load_rx(app, f);
      app::poll_card_layout_save_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
  }
};

TEST_F(HoroscopeAppArea, CatalogSyncSettingsAndCardBack) {
  ASSERT_TRUE(horoscope::save_settings({"tarot-major", false, "zh"}, core::app_data_dir().value(), "u1",
                                       horoscope::validate_catalog(fake.catalog()).value()));
  app::start_horoscope_settings_sync(app, false);
  settle();
  ASSERT_TRUE(app.horoscope.horoscope_catalog);
  EXPECT_FALSE(app.horoscope.horoscope_catalog->globalEnabled) << "the switch went first";
  EXPECT_EQ(app.horoscope.horoscope_status, "Horoscope catalog loaded");
  EXPECT_EQ(app.horoscope.horoscope_back_id, "classic");
  EXPECT_EQ(app.horoscope.horoscope_settings, (horoscope::HoroscopeSettings{"tarot-major", false, "zh"}));

  backend.fault("GET", "/api/horoscope/backs", fakes::Fault::status(503, {{"error", "busy"}}));
  app::start_horoscope_settings_sync(app, std::nullopt);
  settle();
  EXPECT_EQ(app.horoscope.horoscope_status, "Showing the last Horoscope catalog saved on this computer");

  backend.fault("PUT", "/api/horoscope/catalog", fakes::Fault::status(500, {{"error", "down"}}));
  backend.clear_log();
  app::start_horoscope_settings_sync(app, true);
  settle();
  EXPECT_EQ(app.horoscope.horoscope_status, "Could not load Horoscope: 500: down");
  EXPECT_EQ(backend.count("GET", "/api/horoscope/catalog"), 0) << "nothing read after a failed switch";

  app::start_card_back_selection(app, "night");
  settle();
  EXPECT_EQ(app.horoscope.horoscope_back_id, "night");
  EXPECT_EQ(app.horoscope.horoscope_status, "Horoscope card back saved");
  app::start_card_back_selection(app, "nope");
  settle();
  EXPECT_EQ(app.horoscope.horoscope_status, "Could not save card back: 404: Card back not found");

  // Offline or in preview mode nothing starts and no text changes.
  app_builder::given(app).online(false);
  app::start_horoscope_settings_sync(app, std::nullopt);
  app::start_card_layout_load(app, "fortune-12", "f1");
  EXPECT_FALSE(app.horoscope.horoscope_settings_rx);
  EXPECT_FALSE(app.horoscope.card_layout_load_rx);
  EXPECT_EQ(app.horoscope.card_layout_status, "");
}

TEST_F(HoroscopeAppArea, CardLayoutLoadSaveAndPreview) {
  headless::Gui gui;
  app::start_card_layout_load(app, "fortune-12", "f1");
  EXPECT_EQ(app.horoscope.card_layout_status, "Loading card layout\u2026");
  settle();
  ASSERT_TRUE(app.horoscope.card_layout) << app.horoscope.card_layout_status;
  EXPECT_EQ(app.horoscope.card_layout->version, "");
  EXPECT_TRUE(app.horoscope.edit_card_texture);
  EXPECT_FALSE(app.horoscope.edit_card_image.empty());

  app_builder::given(app).horoscope_page_settings([](auto& s) { s.readingLanguage = "zh"; });
  gui.frame([&] { app::preview_card_text(app); });
  EXPECT_EQ(app.horoscope.card_layout_status, "Card preview updated");
  EXPECT_TRUE(app.horoscope.card_preview_texture);

  app_builder::given(app).card_layout_edit([](auto& layout) { layout.layers[0].y = 200; });
  app::start_card_layout_save(app);
  EXPECT_EQ(app.horoscope.card_layout_status, "Saving shared card layout\u2026");
  settle();
  EXPECT_EQ(app.horoscope.card_layout_status, "Card layout saved for this account");
  EXPECT_FALSE(app.horoscope.card_layout->version.empty());
  const std::string saved_version = app.horoscope.card_layout->version;

  // Another device saved meanwhile: the stale save is refused and the layout kept.
  auto other = app.horoscope.card_layout->layers;
  auto c = fake.catalog();
  c["layouts"].back()["version"] = "elsewhere";
  fake.set_catalog(c);
  app::start_card_layout_save(app);
  settle();
  EXPECT_EQ(app.horoscope.card_layout_status,
            "Could not save card layout: 409: Card layout was changed on another device");
  EXPECT_EQ(app.horoscope.card_layout->version, saved_version);

  backend.fault("GET", "/api/horoscope/cards/.*", fakes::Fault::status(404, {{"error", "no picture"}}));
  app::start_card_layout_load(app, "fortune-12", "f1");
  settle();
  EXPECT_EQ(app.horoscope.card_layout_status.rfind("Could not load Edit Card: ", 0), 0u)
      << app.horoscope.card_layout_status;
}

TEST_F(HoroscopeAppArea, GuestRoundIsKeptAcrossARestart) {
  app::start_horoscope_settings_sync(app, std::nullopt);
  settle();
  open_session_of(app, "ev-1");
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  EXPECT_EQ(app.horoscope.horoscope_round->configuredDeckId, "fortune-12");
  app::HoroscopeRequests birthday;
  birthday.use_birthday = "2000-02-29";
  app::apply_horoscope_round_requests(app, birthday);
  app::HoroscopeRequests tap;
  tap.horoscope_card = app::offered_card_key(app.horoscope.horoscope_round->cards[4]);
  app::apply_horoscope_round_requests(app, tap);
  ASSERT_TRUE(horoscope_session::round_is_complete(*app.horoscope.horoscope_round));
  const auto kept = *app.horoscope.horoscope_round;

  // A new App over the same data folder (as after a restart) shows the same round.
  store::testing::close_store();
  app::App again;
  app_builder::given(again).account_id("u1").horoscope_catalog(app.horoscope.horoscope_catalog);
  open_session_of(again, "ev-1");
  app::ensure_horoscope_round(again);
  ASSERT_TRUE(again.horoscope.horoscope_round);
  EXPECT_EQ(*again.horoscope.horoscope_round, kept);
  EXPECT_EQ(again.booth.birthday_text, "02-29");

  app::HoroscopeRequests shuffle;
  shuffle.shuffle_horoscope_round = true;
  app::apply_horoscope_round_requests(again, shuffle);
  EXPECT_NE(again.horoscope.horoscope_round->id, kept.id);
  EXPECT_FALSE(again.horoscope.horoscope_round->selectedCard);
  // Before a birthday is used the cards are hidden: the shuffle says what it did.
  EXPECT_EQ(again.horoscope.horoscope_status, "New card round ready");
  EXPECT_EQ(again.booth.birthday_text, "");
  const std::string shuffled = again.horoscope.horoscope_round->id;
  app_builder::given(again).status_line(app_builder::Line::Horoscope, "");
  app::apply_horoscope_round_requests(again, shuffle);
  EXPECT_NE(again.horoscope.horoscope_round->id, shuffled);
  EXPECT_EQ(again.horoscope.horoscope_status, "New card round ready");
  // Without an account a press does nothing.
  app_builder::given(again).no_account().status_line(app_builder::Line::Horoscope, "");
  app::apply_horoscope_round_requests(again, shuffle);
  EXPECT_EQ(again.horoscope.horoscope_status, "");
}

// Each step of the guest's card screen says how it went: the saved birthday and card, the
// refused ones, and the saves that fail (the change stays in memory).
TEST_F(HoroscopeAppArea, CardScreenReportsEveryStep) {
  app::start_horoscope_settings_sync(app, std::nullopt);
  settle();
  open_session_of(app, "ev-1");
  app_builder::given(app).status_line(app_builder::Line::Horoscope, "an older text");
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  // A new round saved at once leaves no older text behind.
  EXPECT_EQ(app.horoscope.horoscope_status, "");
  auto& status = app.horoscope.horoscope_status;
  const auto apply = [&](std::optional<std::string> birthday, std::optional<std::string> card) {
    app::HoroscopeRequests r;
    r.use_birthday = std::move(birthday);
    r.horoscope_card = std::move(card);
    app::apply_horoscope_round_requests(app, r);
  };
  const auto card_key = [&](std::size_t i) {
    return app::offered_card_key(app.horoscope.horoscope_round->cards.at(i));
  };

  apply("2000-02-30", std::nullopt);
  EXPECT_EQ(status, "Choose a valid day and month");
  apply("2000-02-29", std::nullopt);
  EXPECT_EQ(status, "Birthday saved");
  apply(std::nullopt, card_key(2));
  EXPECT_EQ(status, "Card choice saved");
  ASSERT_TRUE(horoscope_session::round_is_complete(*app.horoscope.horoscope_round));

  // The data folder cannot be made: every save fails and says so.
  const auto blocker = data.root() / "blocker";
  std::ofstream(blocker) << "not a folder";
  {
    test_support::ScopedEnv gone("LOCALAPPDATA", (blocker / "below").string());
    store::testing::close_store();
    apply(std::nullopt, card_key(3));
    EXPECT_EQ(status.rfind("Could not save card round: ", 0), 0u) << status;
    EXPECT_EQ(app.horoscope.horoscope_round->selectedCard->cardId, app.horoscope.horoscope_round->cards[3].cardId);
    apply("2000-07-14", std::nullopt);
    EXPECT_FALSE(status.empty());
    EXPECT_NE(status, "Birthday saved");
    EXPECT_EQ(app.horoscope.horoscope_round->birthDate, "2000-07-14");
    const std::string before = app.horoscope.horoscope_round->id;
    app::HoroscopeRequests shuffle;
    shuffle.shuffle_horoscope_round = true;
    app::apply_horoscope_round_requests(app, shuffle);
    EXPECT_EQ(status.rfind("Could not save card round: ", 0), 0u) << status;
    EXPECT_NE(app.horoscope.horoscope_round->id, before);
  }
  store::testing::close_store();
}

// A round with a chosen card is looked up on disk once, when it becomes current, and again after
// the booth's own capture: not in every frame of the card screen.
TEST_F(HoroscopeAppArea, ACapturedRoundIsLookedUpOnceAndAfterTheCapture) {
  app::start_horoscope_settings_sync(app, std::nullopt);
  settle();
  open_session_of(app, "ev-1");
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  app::HoroscopeRequests r;
  r.use_birthday = "2000-02-29";
  app::apply_horoscope_round_requests(app, r);
  r = {};
  r.horoscope_card = app::offered_card_key(app.horoscope.horoscope_round->cards[1]);
  app::apply_horoscope_round_requests(app, r);
  app::ensure_horoscope_round(app);
  const auto round = app.horoscope.horoscope_round.value();
  ASSERT_TRUE(round.selectedCard);

  // The capture's job is written (as the capture worker does); frames of the card screen that
  // follow do not look at the disk again.
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9};
  ASSERT_TRUE(horoscope_job::create_job(horoscope_job::processing_root().value(), round, jpeg));
  for (int frame = 0; frame < 3; ++frame) app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  EXPECT_EQ(app.horoscope.horoscope_round->id, round.id);

  // After the capture the next guest's card screen finds the round used and shuffles a new one.
  const app::ModeHooks* hooks = app::mode_hooks(guest::BoothMode::Horoscope);
  ASSERT_TRUE(hooks && hooks->after_capture);
  hooks->after_capture(app, *app.booth.session, app::CaptureOutcome{});
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  EXPECT_NE(app.horoscope.horoscope_round->id, round.id);
  EXPECT_FALSE(app.horoscope.horoscope_round->selectedCard);
}

}  // namespace
