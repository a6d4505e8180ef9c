// The Screen page over App: the Event save sent only for changed settings of the active Event,
// what Save stores on each tab against the fake back end, edits kept across a restart, the
// background import and the Screen Saver preview's answers.
#include "app/screen_page.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <thread>

#include "app/construct.h"
#include "app/jobs_account.h"
#include "app/jobs_events.h"
#include "app/steps.h"
#include "fakes/fake_backend.h"
#include "platform/window.h"
#include "results/results.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "test_support.h"

namespace {

using event_settings::EventSettings;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Events built here differ in their id alone, so a test that swaps one for another changes which
// Event is meant and nothing about its settings.
nlohmann::json event(const std::string& id) {
  return {{"id", id}, {"name", "Party"}, {"boothSettings", {{"enabledModes", {"photo", "animated"}}}}};
}

// Each row edits a copy of the settings parsed from ev-1 and asks whether a save would be sent. In
// the row with ev-0 active, both Events carry equal booth settings, so only the Event that the
// working copy belongs to can hold the save back.
TEST(ScreenEventSave, OnlyChangedSettingsOfTheActiveEventAreSent) {
  const std::vector<nlohmann::json> events = {event("ev-0"), event("ev-1")};
  const EventSettings unchanged = event_settings::parse_event_settings(events[1]).value();
  struct Case {
    const char* what;
    std::function<void(EventSettings&)> change;
    std::string active = "ev-1";
    bool sent;
  };
  const Case cases[] = {
      {"unchanged", [](EventSettings&) {}, "ev-1", false},
      {"a result switch", [](EventSettings& s) { s.resultPrintEnabled = !s.resultPrintEnabled; }, "ev-1", true},
      {"a mode", [](EventSettings& s) { s.enabledModes = {"photo"}; }, "ev-1", true},
      {"the frame duration", [](EventSettings& s) { s.animatedFrameDuration = 1.0; }, "ev-1", true},
      {"working copy of another Event", [](EventSettings& s) { s.countdownVoiceEnabled = false; }, "ev-0", false},
      {"no active Event", [](EventSettings& s) { s.countdownVoiceEnabled = false; }, "", false},
  };
  for (const auto& c : cases) {
    // A new copy for each row keeps one row's change out of the next.
    EventSettings working = unchanged;
    c.change(working);
    auto sent = app::screen_event_to_save(working, c.active, events);
    EXPECT_EQ(sent.has_value(), c.sent) << c.what;
    // The id is read only when there is a value, because dereferencing an empty optional is
    // undefined. EXPECT rather than ASSERT lets the remaining rows run after a failure.
    if (sent) {
      EXPECT_EQ((*sent)["id"], "ev-1") << c.what;
    }
  }
  // With no working copy there is nothing to send, even though the active Event is in the list.
  EXPECT_FALSE(app::screen_event_to_save(std::nullopt, "ev-1", events));
  // The active Event is missing from the list here, so there are no listed settings to compare
  // with and the result is empty.
  EXPECT_FALSE(app::screen_event_to_save(unchanged, "ev-1", std::vector<nlohmann::json>{event("ev-0")}));
}

// The rows compare whole vectors, so order counts as well: switching "ai" on after "photo" must
// give photo, ai.
TEST(ScreenModeToggles, TetheredAloneAndTheLastModeKept) {
  struct Case {
    std::vector<std::string> before;
    const char* mode;
    bool on;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"photo", "ai"}, "tethered", true, {"tethered"}},  // tethered replaces the list
      {{"tethered"}, "photo", true, {"photo"}},           // any other mode removes it first
      {{"photo"}, "ai", true, {"photo", "ai"}},
      {{"photo", "ai"}, "photo", false, {"ai"}},
      {{"photo"}, "photo", false, {"photo"}},  // the last mode stays
      {{"photo"}, "photo", true, {"photo"}},   // present already
  };
  for (const auto& c : cases) {
    EventSettings s;
    s.enabledModes = c.before;
    // The list is edited in place. Switching off the only mode leaves it as it was, so a list that
    // held a mode never becomes empty.
    event_settings::toggle_mode(s, c.mode, c.on);
    EXPECT_EQ(s.enabledModes, c.after) << c.mode << (c.on ? " on" : " off");
  }
}

class ScreenPage : public ::testing::Test {
 protected:
  // Member order matters: the back end must exist before its origin goes into the environment, and
  // the variable is set before the App is built. Destruction runs the other way, so the App is
  // gone before the variable is restored and the back end stops.
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  test_support::ScopedEnv origin{"DIVUVARUVE_API_ORIGIN", backend.origin()};
  app::App app;

  app::ScreenPageState& page() { return app.events.screen_page; }

  // Every test starts signed in, with e2 active, its settings loaded in page().event and an empty
  // request log.
  void SetUp() override {
    backend.add_user({"u1", "op@example.com", "secret", Json{{"id", "u1"}, {"name", "Studio One"}}});
    backend.set_events("u1",
                       {Json{{"id", "e2"}, {"name", "Gala"}, {"boothSettings", {{"enabledModes", {"photo", "ai"}}}}}});
    app_builder::given(app).sign_in_form("op@example.com", "secret");
    app::start_email_sign_in(app);
    // Sign-in is over only when both receivers are empty. That also holds after a failed sign-in,
    // so the next line checks the account itself.
    ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx && !app.account.desktop_sync_rx; }));
    ASSERT_TRUE(app::signed_in(app.account)) << app.shell.status;
    ASSERT_FALSE(app::set_active_event(app, "e2"));
    // Fills page().event from the active Event, so it has to follow set_active_event.
    app::refresh_screen_event_settings(app);
    ASSERT_TRUE(page().event);
    // Drops the requests made while signing in, so the tests look only at their own.
    backend.clear_log();
  }
  template <class Pred>
  bool pump(Pred done) {
    // Stands in for the frame loop: 2000 turns with a 5 ms sleep give background work about 10
    // seconds before the wait fails. The condition is tested after the polls, so at least one poll
    // pass runs even when it already holds.
    for (int i = 0; i < 2000; ++i) {
      app::Frame f;
      app::poll_sign_in_rx(app, f);
      app::poll_events_rx(app, f);
      app::poll_desktop_sync_rx(app, f);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void save(std::string_view tab) {
    app::save_screen_page(app, tab);
    // A save that sends nothing leaves no receiver, so this returns after one pass. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(pump([&] { return !app.events.events_rx; }));
  }
  int patches() const { return backend.count("PATCH", "/api/admin/events/e2"); }
  // Reads the stored record back instead of the App's memory, so an edit that was not saved does
  // not show. A failed load becomes nullopt, which lets two readings be compared with ==.
  static std::optional<screen::ScreenSettings> stored_screen() {
    auto s = screen::load_screen_settings(screen::welcome_settings_path().value());
    return s ? std::optional(*s) : std::nullopt;
  }
  static std::optional<live_view::LiveViewSettings> stored_live_view() {
    auto s = live_view::load_live_view_settings(live_view::live_view_settings_path().value());
    return s ? std::optional(*s) : std::nullopt;
  }
};

// The steps share one App and build on each other: edits left unsaved by one tab are still there
// for the next, and the PATCH count runs on from 0 to 1 to 2.
TEST_F(ScreenPage, SaveStoresWhatItsTabOwnsAndSendsOnlyChangedEventSettings) {
  // Template: unchanged booth settings, nothing at all; welcome.json not written even after a Welcome edit.
  const auto before = stored_screen();
  app_builder::given(app).welcome_screen([](auto& w) { w.startButtonText = "GO"; });
  save("template");
  EXPECT_EQ(patches(), 0);
  EXPECT_EQ(stored_screen(), before);
  EXPECT_EQ(page().screen_status, "");
  // Live View: live-view.json only; the Welcome edit stays unsaved.
  app_builder::given(app).live_view([](auto& t) { t.screenFlash = false; });
  save("liveView");
  EXPECT_EQ(page().live_view_status, "Live View settings saved");
  ASSERT_TRUE(stored_live_view());
  EXPECT_FALSE(stored_live_view()->screenFlash);
  EXPECT_EQ(stored_screen(), before);
  EXPECT_EQ(patches(), 0);
  // Result, unchanged: welcome.json, no request.
  save("result");
  EXPECT_EQ(page().screen_status, "Screen settings saved");
  ASSERT_TRUE(stored_screen());
  // "GO" was typed before the Template save and is stored only now, so the Result tab writes the
  // whole Screen record and not just its own fields.
  EXPECT_EQ(stored_screen()->startButtonText, "GO");
  EXPECT_EQ(patches(), 0);
  // Mode, changed: one PATCH carrying the new modes; the next Save of the same state sends none.
  event_settings::toggle_mode(*page().event, "tethered", true);
  // e2 started with photo and ai; switching tethered on replaced both, so the settings now differ
  // from the Event list and one PATCH goes out.
  save("mode");
  EXPECT_EQ(patches(), 1);
  // Read from the back end's own Events, which shows that the PATCH was applied there and not
  // merely sent.
  const auto sent = backend.events_of("u1");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["boothSettings"]["enabledModes"], Json::array({"tethered"}));
  // Result, changed.
  page().event->resultPrintEnabled = !page().event->resultPrintEnabled;
  // The switch was negated rather than set to a fixed value, so it differs from the list whatever
  // it was before.
  save("result");
  EXPECT_EQ(patches(), 2);
  save("result");
  EXPECT_EQ(patches(), 2) << "the Event list now holds what was sent";
  // Processing stores the Screen settings and never touches the Event.
  page().event->countdownVoiceEnabled = false;
  save("processing");
  EXPECT_EQ(patches(), 2);
  // Preview mode saves nothing.
  app_builder::given(app).preview(true);
  // Earlier saves left a message here; without clearing it, the check below could not tell an old
  // message from a new one.
  page().screen_status.clear();
  save("mode");
  EXPECT_EQ(patches(), 2);
  EXPECT_EQ(page().screen_status, "");
}

TEST_F(ScreenPage, SavedEditsComeBackAfterARestart) {
  // An imported background (a real PNG's signature is all the import reads), a button style and
  // the Live View size that lowers the preview size by the rule.
  const auto png = data.root() / "back.png";
  // The explicit length of 8 takes exactly the signature bytes, and binary mode keeps the line
  // endings in it unchanged. The temporary stream closes at the end of the statement, so the file
  // is complete before the import reads it.
  std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(64, '\0');
  app::import_screen_background(app, png);
  EXPECT_EQ(page().screen_status, "Background image imported; save settings to keep it");
  ASSERT_TRUE(app.settings.welcome_screen.backgroundImage.starts_with("data:image/png;base64,"));
  app_builder::given(app).welcome_screen([](auto& w) { w.startButtonStyle = "glass"; });
  app_builder::given(app).live_view([](auto& l) {
    l.showPhotoPreviews = true;
    l.photoPreviewsPlacement = "outside";
    l.fullScreen = false;
    l.heightPercent = l.preferredHeightPercent = 90;
    // At a height of 90 percent the fit lowers photoPreviewsSize to 100 and leaves the preferred
    // size at 150, as the checks after the reload show.
    live_view::fit_preview_size_to_height(l);  // as the page fits the previews to the height
  });
  const auto& lv = app.settings.live_view_settings;
  ASSERT_EQ(lv.photoPreviewsSize, 100u);
  save("welcome");
  save("liveView");
  // These are copies, while lv is a reference into the App and would follow later changes.
  const screen::ScreenSettings saved_screen = app.settings.welcome_screen;
  const live_view::LiveViewSettings saved_live = lv;

  // The next run reads the same data folder.
  store::testing::close_store();
  // A separate, default record: equal values can only have come from what was stored.
  app::SettingsRecords next;
  app::load_settings_records(next);
  EXPECT_EQ(next.welcome_screen, saved_screen);
  EXPECT_EQ(next.live_view_settings, saved_live);
  EXPECT_EQ(next.live_view_settings.photoPreviewsSize, 100u);
  EXPECT_EQ(next.live_view_settings.preferredPhotoPreviewsSize, 150u);
}

TEST_F(ScreenPage, BackgroundImportAndScreenSaverPreviewAnswers) {
  const std::string before = app.settings.welcome_screen.backgroundImage;
  // An empty path means no file was chosen: no message appears and the background is left alone.
  app::import_screen_background(app, std::nullopt);  // the dialog was closed
  EXPECT_EQ(page().screen_status, "");
  const auto gif = data.root() / "anim.gif";
  // The GIF signature makes the import refuse the file; the background must then stay exactly as
  // it was.
  std::ofstream(gif, std::ios::binary) << "GIF89a" << std::string(32, '\0');
  app::import_screen_background(app, gif);
  EXPECT_TRUE(page().screen_status.starts_with("Could not import image: ")) << page().screen_status;
  EXPECT_EQ(app.settings.welcome_screen.backgroundImage, before);

  const auto now = app::Clock::now();
  // e2 is active but has no saved Results, so the preview answers with a message and its flag
  // stays unset.
  app::preview_screen_saver(app, now);
  EXPECT_EQ(page().screen_status, "No local photos for this Event yet");
  EXPECT_FALSE(app.booth.screen_saver_preview);
  app_builder::given(app).active_event("");
  // With no active Event the answer changes, so the missing Event is reported ahead of the missing
  // photos.
  app::preview_screen_saver(app, now);
  EXPECT_EQ(page().screen_status, "Select an Event to preview its Screen Saver");
}

}  // namespace
