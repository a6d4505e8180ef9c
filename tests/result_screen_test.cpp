// The result screen's decisions (Event switches, preparing time, idle countdown, printing, ending
// the Result) with an injected clock, and the gallery QR panel's link and texture cache.
#include <gtest/gtest.h>

#include <chrono>

#include "app/jobs_booth.h"
#include "headless.h"
#include "test_support.h"
#include "app/jobs_results.h"
#include "views/result_screen.h"
#include "views/result_sharing.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothPhase;

TEST(ResultSettings, EventSwitchesAndTheirDefaults) {
  auto none = guest::result_settings(nullptr);
  EXPECT_TRUE(none.qr && none.filter && none.sticker && none.draw && none.frame);
  EXPECT_FALSE(none.download || none.print || none.new_session);
  EXPECT_FALSE(none.auto_print);

  nlohmann::json ev = {{"id", "e"},
                       {"boothSettings",
                        {{"resultQrCodeEnabled", false},
                         {"resultDownloadEnabled", true},
                         {"resultPrintEnabled", "yes"},   // not a boolean: the default
                         {"resultDrawEnabled", 0},        // not a boolean: the default
                         {"resultNewSessionEnabled", true},
                         {"autoPrint", false}}}};
  auto s = guest::result_settings(&ev);
  EXPECT_FALSE(s.qr);
  EXPECT_TRUE(s.download);
  EXPECT_FALSE(s.print);
  EXPECT_TRUE(s.draw);
  EXPECT_TRUE(s.new_session);
  // auto_print has three states: absent (as with no Event above), false and true. The ASSERT
  // checks that a value is present before the next line reads it.
  ASSERT_TRUE(s.auto_print);
  EXPECT_FALSE(*s.auto_print);
  EXPECT_FALSE(guest::auto_print_on(s));
}

TEST(ResultSettings, IdleCountdownAndPreparingLabels) {
  struct Case {
    double elapsed;
    std::uint64_t shown;
  } cases[] = {{0.0, 16}, {0.4, 15}, {1.0, 15}, {1.2, 14}, {14.5, 1}};
  // The label matches the whole seconds left plus one: at 0.4 s, 14.6 s remain, giving 14 + 1 =
  // 15, and at 0 s the full 15 give 16. So it still reads 1 at 14.5 s.
  for (auto c : cases) EXPECT_EQ(guest::idle_label_seconds(15, c.elapsed), c.shown) << c.elapsed;

  auto t = app::Clock::now();
  // Part seconds round up, so 4.2 s left reads 5, just as a full 5 s does. Once the end time is
  // reached, or when none is set, there is no label at all.
  EXPECT_EQ(guest::preparing_label(t + 4200ms, t), "Preparing Result: 5 sec");
  EXPECT_EQ(guest::preparing_label(t + 5s, t), "Preparing Result: 5 sec");
  EXPECT_FALSE(guest::preparing_label(t, t));
  EXPECT_FALSE(guest::preparing_label(std::nullopt, t));
}

// Puts a booth session straight into the Result phase, with a result path and a 15 second idle
// limit, and lets tests step the time by hand from t0. The print hook collects paths in printed,
// so a test can count the prints.
struct ResultScreen : ::testing::Test {
  test_support::TempDataDir data;
  app::App app;
  app::Instant t0 = app::Clock::now();
  std::vector<std::filesystem::path> printed;

  // NoPrintAndPrintSwitchesDecideThePrint calls this again to begin further sessions. It does not
  // clear printed, so the later checks there also cover the sessions before them.
  void SetUp() override {
    nlohmann::json ev = {{"id", "ev-1"}, {"name", "Party"},
                         {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {"t"}}}}};
    app.account.events = {ev};
    app::start_booth_session(app, ev, {});
    app.booth.session->phase = BoothPhase::Result;
    app.booth.session->result_path = data.root() / "result.png";
    app.booth.guest_started = true;
    app.settings.timing.resultIdleTimeoutSec = 15;
    app.results.print_hook = [this](const std::filesystem::path& p) { printed.push_back(p); };
  }
  // Plays one frame at t0 + dt: the logic turns the time and the presses into requests, then
  // run_result_commands carries them out at the same instant. Both steps are needed before a print
  // or a phase change can be checked. The returned label is empty when there is no countdown to
  // show.
  std::optional<std::string> at(std::chrono::milliseconds dt, const guest::ResultSettings& s, bool auto_print,
                                guest::ResultPresses presses = {}) {
    app::ResultScreenRequests requests;
    auto label = guest::result_logic_frame(app, t0 + dt, s, auto_print, presses, requests);
    app::Frame f;
    f.now = t0 + dt;
    app::run_result_commands(app, f, requests);
    return label;
  }
};

TEST_F(ResultScreen, PreparingTimeThenCountdownThenNewSessionWithAutoPrint) {
  guest::ResultSettings s;
  s.print = true;
  // The idle clock starts at 2 s, when preparing ends. So 3.2 s counts as 1.2 s idle and shows 14,
  // and the 15 second limit falls at 17 s.
  app.booth.after_last_photo_until = t0 + 2s;
  EXPECT_FALSE(at(1s, s, true));
  EXPECT_FALSE(app.booth.result_shown_at) << "the idle time starts after the preparing time";
  EXPECT_EQ(at(2s, s, true), "Auto print and new session in 16 sec");
  EXPECT_EQ(at(3200ms, s, true), "Auto print and new session in 14 sec");
  EXPECT_TRUE(printed.empty());
  EXPECT_FALSE(at(17s, s, true));
  ASSERT_EQ(printed.size(), 1u) << "printed once at the timeout";
  EXPECT_EQ(printed[0], data.root() / "result.png");
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  EXPECT_FALSE(app.booth.guest_started);
  EXPECT_FALSE(app.booth.result_shown_at);
}

TEST_F(ResultScreen, NoPrintAndPrintSwitchesDecideThePrint) {
  guest::ResultSettings s;
  s.print = true;
  at(0s, s, true);
  // Cancelling removes the print at the timeout and the label's mention of it, but the countdown
  // runs on: 1 s idle still shows 15, and the session still ends at 15 s.
  EXPECT_EQ(at(1s, s, true, {.no_print = true}), "New session in 15 sec");
  EXPECT_EQ(app.shell.status, "Auto print cancelled");
  at(15s, s, true);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);

  // Printing switched off for the Event: the machine's auto print prints nothing.
  SetUp();
  s.print = false;
  at(0s, s, true);
  // The Event's print switch gates both routes: neither this PRINT press nor the auto print at the
  // timeout adds a path.
  EXPECT_EQ(at(1s, s, true, {.print = true}), "New session in 15 sec");
  at(15s, s, true);
  EXPECT_TRUE(printed.empty());

  // PRINT while the Result is not saved (an unsaved decoration) does nothing.
  SetUp();
  s.print = true;
  app.booth.result_saved = false;
  at(0s, s, false, {.print = true});
  EXPECT_TRUE(printed.empty());
  app.booth.result_saved = true;
  at(1s, s, false, {.print = true});
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(ResultScreen, NewSessionButtonAndTimeoutZero) {
  guest::ResultSettings s;  // NEW SESSION hidden by the Event…
  // The logic itself ignores the press while the switch is off, so the phase stays at Result.
  at(0s, s, false, {.new_session = true});
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result);
  app.settings.timing.resultIdleTimeoutSec = 0;  // …but shown when nothing ends the Result by itself
  EXPECT_FALSE(at(100s, s, false));
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result) << "no automatic end";
  at(101s, s, false, {.new_session = true});
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
}

TEST(ResultSharing, GalleryLinkAndItsQrTextureCache) {
  headless::Gui gui;
  app::App app;
  // A hyphen in the share code is refused even on an https base, and an ftp base is refused even
  // with a plain code.
  EXPECT_FALSE(guest::gallery_link("https://api.example.test/", "img_1234", "abc-def"));
  EXPECT_FALSE(guest::gallery_link("ftp://x/", "img_1234", "abcdef"));
  auto link = guest::gallery_link("https://api.example.test/", "img_1234", "abcdefghijklmnopqrstu");
  ASSERT_TRUE(link);
  // The link carries the share code but not the print id, and the base's trailing slash is not
  // doubled.
  EXPECT_EQ(*link, "https://api.example.test/s/abcdefghijklmnopqrstu");
  EXPECT_TRUE(guest::ensure_gallery_qr(app.results, *link));
  EXPECT_TRUE(guest::ensure_gallery_qr(app.results, *link));
  EXPECT_EQ(app.results.gallery_qr_renders, 1u) << "the same link is rendered once";
  EXPECT_TRUE(guest::ensure_gallery_qr(app.results, *link + "x"));
  EXPECT_EQ(app.results.gallery_qr_renders, 2u);
  EXPECT_EQ(guest::local_share_event_name(app, "missing"), "Event");
}

}  // namespace
