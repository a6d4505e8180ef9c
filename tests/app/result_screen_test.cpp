// The result screen's decisions (Event switches, preparing time, idle countdown, printing, ending
// the Result) with an injected clock, the gallery QR panel's link and texture cache, and the screen
// as the booth page draws it (its buttons clicked, the local share stopped, the view of the upload).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "app/booth_page.h"
#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/result_screen.h"
#include "app/result_sharing.h"
#include "base/fsutil.h"
#include "cloud/api.h"
#include "core/core.h"
#include "headless.h"
#include "platform/desktop.h"
#include "queue_look_wait.h"
#include "results/result_identity.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "uploads/local_share.h"
#include "uploads/upload_queue.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothPhase;

// Checks the result screen against a clock that the tests set, first by calling its logic directly
// and then by drawing the booth page in a headless window. The logic tests go through
// result_logic_frame, which returns the countdown label and collects requests, and
// run_result_commands, which carries them out. The drawn tests find widgets in the probe log and
// click them; the upload job is read there by a worker, so its look has to be settled before a
// frame can show it. A replaced desktop answers the dialogs and records what would be opened.
TEST(ResultSettings, EventSwitchesAndTheirDefaults) {
  // With no Event the QR code and the editing tools are on, while download, print and NEW SESSION
  // are off. auto_print is left unset, which differs from false: an Event that says false gives a
  // set value.
  auto none = guest::result_settings(nullptr);
  EXPECT_TRUE(none.qr && none.filter && none.sticker && none.draw && none.frame);
  EXPECT_FALSE(none.download || none.print || none.new_session);
  EXPECT_FALSE(none.auto_print);

  nlohmann::json ev = {{"id", "e"},
                       {"boothSettings",
                        {{"resultQrCodeEnabled", false},
                         {"resultDownloadEnabled", true},
                         {"resultPrintEnabled", "yes"},  // not a boolean: the default
                         {"resultDrawEnabled", 0},       // not a boolean: the default
                         {"resultNewSessionEnabled", true},
                         {"autoPrint", false}}}};
  // Of the two values of the wrong type, print falls back to off and draw to on, so a wrong type
  // is not converted: 0 leaves draw on.
  auto s = guest::result_settings(&ev);
  EXPECT_FALSE(s.qr);
  EXPECT_TRUE(s.download);
  EXPECT_FALSE(s.print);
  EXPECT_TRUE(s.draw);
  EXPECT_TRUE(s.new_session);
  ASSERT_TRUE(s.auto_print);
  EXPECT_FALSE(*s.auto_print);
  EXPECT_FALSE(guest::auto_print_on(s));
}

TEST(ResultSettings, IdleCountdownAndPreparingLabels) {
  // The label shows the whole seconds left plus one. After 0.4 of 15 seconds 14.6 are left, which
  // gives 14 + 1 = 15; after exactly 1.0 it is 14 + 1 = 15 again; at the very start it is 15 + 1 =
  // 16. With 0.5 left it still shows 1, not 0.
  struct Case {
    double elapsed;
    std::uint64_t shown;
  } cases[] = {{0.0, 16}, {0.4, 15}, {1.0, 15}, {1.2, 14}, {14.5, 1}};
  for (auto c : cases) EXPECT_EQ(guest::idle_label_seconds(15, c.elapsed), c.shown) << c.elapsed;

  // This label rounds up instead: 4.2 seconds left show as 5, and exactly 5 stay 5. At the end
  // time itself, or with none set, there is no label.
  auto t = app::Clock::now();
  EXPECT_EQ(guest::preparing_label(t + 4200ms, t), "Preparing Result: 5 sec");
  EXPECT_EQ(guest::preparing_label(t + 5s, t), "Preparing Result: 5 sec");
  EXPECT_FALSE(guest::preparing_label(t, t));
  EXPECT_FALSE(guest::preparing_label(std::nullopt, t));
}

struct ResultScreen : ::testing::Test {
  test_support::TempDataDir data;
  app::App app;
  app::Instant t0 = app::Clock::now();
  std::vector<std::filesystem::path> printed;

  // Also called in the middle of a test to begin again on a Result. It does not empty printed, so
  // a count made after a second call includes earlier prints.
  void SetUp() override {
    nlohmann::json ev = {{"id", "ev-1"},
                         {"name", "Party"},
                         {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {"t"}}}}};
    app_builder::given(app).events({ev});
    app::start_booth_session(app, ev, {});
    app_builder::given(app)
        .session_on_result(data.root() / "result.png", "t")
        .timing([](auto& t) { t.resultIdleTimeoutSec = 15; })
        .result_printer([this](const std::filesystem::path& p) { printed.push_back(p); });
  }
  // One frame of the screen at t0 + dt: the logic decides, then its requests run at the same time,
  // so a print shows up in printed before this returns. The result is empty when no countdown is
  // shown.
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
  // The idle time begins at 2 s, when the preparing time ends. At 3.2 s, 1.2 of the 15 seconds
  // have passed and 13.8 are left, shown as 14; at 17 s all 15 are gone, so the Result is printed
  // and the session ends.
  app_builder::given(app).timer(app_builder::Timer::AfterLastPhotoUntil, t0 + 2s);
  EXPECT_FALSE(at(1s, s, true));
  EXPECT_FALSE(app.booth.result_shown_at) << "the idle time starts after the preparing time";
  EXPECT_EQ(at(2s, s, true), "Auto print and new session in 16 sec");
  EXPECT_EQ(at(3200ms, s, true), "Auto print and new session in 14 sec");
  EXPECT_TRUE(printed.empty());
  EXPECT_FALSE(at(17s, s, true));
  ASSERT_EQ(printed.size(), 1u) << "printed once at the timeout";
  EXPECT_EQ(printed[0], data.root() / "result.png");
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session));
  EXPECT_FALSE(app.booth.result_shown_at);
}

TEST_F(ResultScreen, NoPrintAndPrintSwitchesDecideThePrint) {
  guest::ResultSettings s;
  s.print = true;
  at(0s, s, true);
  // The label drops the print in this same frame. The choice is remembered: the timeout at 15 s
  // prints nothing, though auto_print is passed as true again.
  EXPECT_EQ(at(1s, s, true, {.no_print = true}), "New session in 15 sec");
  EXPECT_EQ(app.shell.status, "Auto print cancelled");
  at(15s, s, true);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);

  // Printing switched off for the Event: the machine's auto print prints nothing.
  SetUp();
  s.print = false;
  at(0s, s, true);
  EXPECT_EQ(at(1s, s, true, {.print = true}), "New session in 15 sec");
  at(15s, s, true);
  EXPECT_TRUE(printed.empty());

  // PRINT while the Result is not saved (an unsaved decoration) does nothing.
  SetUp();
  s.print = true;
  // The ignored press is not kept for later: once the Result is saved a second press is made, and
  // there is exactly one print.
  app_builder::given(app).result_saved(false);
  at(0s, s, false, {.print = true});
  EXPECT_TRUE(printed.empty());
  app_builder::given(app).result_saved(true);
  at(1s, s, false, {.print = true});
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(ResultScreen, NewSessionButtonAndTimeoutZero) {
  // The default settings have new_session off, so the first press is dropped while the 15 second
  // timeout is there to end the Result.
  guest::ResultSettings s;  // NEW SESSION hidden by the Event…
  at(0s, s, false, {.new_session = true});
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result);
  // …but shown when nothing ends the Result by itself
  app_builder::given(app).timing([](auto& t) { t.resultIdleTimeoutSec = 0; });
  // 100 seconds are far beyond the earlier 15, so this shows that 0 switches the timeout off
  // rather than ending the Result at once.
  EXPECT_FALSE(at(100s, s, false));
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result) << "no automatic end";
  at(101s, s, false, {.new_session = true});
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
}

TEST(ResultSharing, GalleryLinkAndItsQrTextureCache) {
  headless::Gui gui;
  app::App app;
  EXPECT_FALSE(guest::gallery_link("https://api.example.test/", "img_1234", "abc-def"));
  EXPECT_FALSE(guest::gallery_link("ftp://x/", "img_1234", "abcdef"));
  auto link = guest::gallery_link("https://api.example.test/", "img_1234", "abcdefghijklmnopqrstu");
  ASSERT_TRUE(link);
  // The slash at the end of the origin is not doubled in the link, and the image id does not
  // appear in it.
  EXPECT_EQ(*link, "https://api.example.test/s/abcdefghijklmnopqrstu");
  EXPECT_TRUE(app::ensure_gallery_qr(app.results, *link));
  EXPECT_TRUE(app::ensure_gallery_qr(app.results, *link));
  EXPECT_EQ(app.results.gallery_qr_renders, 1u) << "the same link is rendered once";
  EXPECT_TRUE(app::ensure_gallery_qr(app.results, *link + "x"));
  EXPECT_EQ(app.results.gallery_qr_renders, 2u);
  EXPECT_EQ(app::local_share_event_name(app, "missing"), "Event");
}

}  // namespace

namespace {

// A desktop whose save dialogs choose `chosen` and which records what it is asked to open.
struct ChoosingDesktop : platform::Desktop {
  // Empty stands for a dialog that the user cancelled.
  std::optional<std::filesystem::path> chosen;
  std::vector<platform::DialogRequest> asked;
  std::vector<std::string> opened;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest& r) override {
    asked.push_back(r);
    if (!chosen) return std::nullopt;
    return std::vector<std::filesystem::path>{*chosen};
  }
  core::Status open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
};

// The result screen as the booth page draws it, clicked like a guest does.
struct DrawnResultScreen : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui;
  app::App app;
  // Not owned: the desktop belongs to platform from set_desktop() on, and this pointer serves
  // until TearDown puts the old one back.
  ChoosingDesktop* desktop = nullptr;
  std::unique_ptr<platform::Desktop> old_desktop;
  std::filesystem::path result;
  app::Instant now = app::Clock::now();

  void SetUp() override {
    auto d = std::make_unique<ChoosingDesktop>();
    desktop = d.get();
    // The desktop in place before is kept, because TearDown has to give it back for the tests that
    // follow.
    old_desktop = platform::set_desktop(std::move(d));
    probe_log::set_recording(true);
    nlohmann::json ev = {{"id", "ev-1"},
                         {"name", "Party"},
                         {"boothSettings",
                          {{"enabledModes", {"photo"}},
                           {"photoTemplateIds", {"t"}},
                           {"resultNewSessionEnabled", true},
                           {"resultDownloadEnabled", true}}}};
    app_builder::given(app).events({ev}).account_id("acc_1").on_page("booth");
    app::start_booth_session(app, ev, {});
    result = data.root() / "Results" / "acc_1" / "ev-1" / "r1" / "result.png";
    std::filesystem::create_directories(result.parent_path());
    ASSERT_TRUE(fsutil::write_file_atomic(result, "png bytes"));
    ASSERT_TRUE(fsutil::write_file_atomic(result.parent_path() / "original-1.jpg", "jpg bytes"));
    app_builder::given(app).session_on_result(result, "t").timing([](auto& t) { t.resultIdleTimeoutSec = 15; });
  }
  void TearDown() override {
    probe_log::set_recording(false);
    probe_log::clear();
    platform::set_desktop(std::move(old_desktop));
  }
  // Draws n frames, all at the same time now, so the countdown does not move between them. A look
  // started while one frame is drawn can show in the next at the earliest, so a changed upload job
  // needs at least two frames.
  void draw_frames(int n) {
    app::Frame f;
    f.now = now;
    gui.frames(n, [&] {
      queue_look_wait::settle(app.results.upload_look);  // the upload job's look on its worker
      probe_log::clear();
      app::frame_booth_page(app, f, false);
    });
  }
  const probe_log::Item* find(ui::probe::Item::Kind kind, std::string_view text) { return probe_log::find(kind, text); }
  void click(ui::probe::Item::Kind kind, std::string_view text) {
    draw_frames(2);
    // item points into the log, which the next frame clears, so the middle is worked out before
    // anything more is drawn. A missing widget ends this helper but not the test that called it.
    const probe_log::Item* item = find(kind, text);
    ASSERT_TRUE(item) << "nothing drawn as " << text;
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    gui.mouse_move(at);
    draw_frames(1);
    app::Frame f;
    f.now = now;
    gui.click(at, [&] {
      probe_log::clear();
      app::frame_booth_page(app, f, false);
    });
    // Moved away again, so that the widget is not hovered in the frames that follow.
    gui.mouse_move(ImVec2(-100, -100));
  }
  // Takes null, for a widget that was not drawn, and answers false; otherwise the whole rectangle
  // has to lie inside the display.
  bool on_screen(const probe_log::Item* item) {
    const ImVec2 size = gui.io().DisplaySize;
    return item && item->min.x >= 0 && item->min.y >= 0 && item->max.x <= size.x && item->max.y <= size.y;
  }
  // Saves a new queue over the stored one, so a second call replaces the job's status instead of
  // adding another job. The ids stay the same, and with them the gallery link.
  void queue_job(std::string_view status) {
    const auto dir = core::app_data_dir().value();
    upload_queue::UploadQueue q;
    ASSERT_TRUE(upload_queue::enqueue_photo_result(
        q, {"r1", "img_1700000000000", "abcdefghijklmnopqrstu", result, {result.parent_path() / "original-1.jpg"}},
        "ev-1", "t"));
    q.jobs.back().status = std::string(status);
    ASSERT_TRUE(upload_queue::save_queue(q, dir, "acc_1"));
  }
};

TEST_F(DrawnResultScreen, CountdownAndStatusLineStayOnScreen) {
  app::set_status(app, "Auto print cancelled");
  draw_frames(2);
  EXPECT_TRUE(on_screen(find(ui::probe::Item::Kind::Button, "NEW SESSION")));
  // now does not advance here, so no idle time has passed and the label is at its first value, 15
  // + 1.
  const auto* countdown = find(ui::probe::Item::Kind::Label, "New session in 16 sec");
  ASSERT_TRUE(countdown);
  EXPECT_TRUE(on_screen(countdown)) << "the idle countdown shows under NEW SESSION";
  EXPECT_GT(countdown->min.y, find(ui::probe::Item::Kind::Button, "NEW SESSION")->min.y);
  EXPECT_TRUE(on_screen(find(ui::probe::Item::Kind::Label, "Auto print cancelled")))
      << "the status line under the screen";
}

TEST_F(DrawnResultScreen, DownloadFilesAndSharePage) {
  // DOWNLOAD: a cancelled dialog changes nothing; a chosen path receives a copy.
  click(ui::probe::Item::Kind::Button, "DOWNLOAD");
  ASSERT_EQ(desktop->asked.size(), 1u);
  EXPECT_EQ(desktop->asked[0].kind, platform::DialogKind::SaveFile);
  EXPECT_EQ(desktop->asked[0].suggested_name, "pellandro Result.png");
  EXPECT_EQ(desktop->asked[0].filter->name, "PNG image");
  EXPECT_TRUE(app.shell.status.empty());
  const auto to = data.root() / "copy.png";
  desktop->chosen = to;
  click(ui::probe::Item::Kind::Button, "DOWNLOAD");
  EXPECT_EQ(app.shell.status, "Saved PNG: " + to.string());
  EXPECT_EQ(fsutil::read_file(to).value_or(""), "png bytes");
  // The folder does not exist, so the copy fails; the text after the colon is left out of the
  // comparison.
  desktop->chosen = data.root() / "no-such-folder" / "copy.png";
  click(ui::probe::Item::Kind::Button, "DOWNLOAD");
  EXPECT_TRUE(app.shell.status.starts_with("Could not save PNG: ")) << app.shell.status;

  // Files: the Results folder of the Result.
  click(ui::probe::Item::Kind::Header, "Files");
  click(ui::probe::Item::Kind::Button, "Open Results folder");
  ASSERT_EQ(desktop->opened.size(), 1u);
  EXPECT_EQ(desktop->opened[0], result.parent_path().string());
  EXPECT_EQ(app.shell.status, "Opened Results folder");

  // No upload job: no share page line; an uploaded Result opens its share page.
  draw_frames(2);
  EXPECT_FALSE(find(ui::probe::Item::Kind::Button, "Open share page"));
  queue_job(upload_queue::kCompleted);
  now += std::chrono::seconds(3);  // the upload job is looked up again after 2 s
  click(ui::probe::Item::Kind::Button, "Open share page");
  ASSERT_EQ(desktop->opened.size(), 2u);
  EXPECT_EQ(
      desktop->opened[1],
      result_identity::result_share_url(api::backend_origin(), {"img_1700000000000", "abcdefghijklmnopqrstu"}).value());
  EXPECT_EQ(app.shell.status, "Opened share page");
}

TEST_F(DrawnResultScreen, TheClipBesideAPhotoResultIsSavedFromFiles) {
  click(ui::probe::Item::Kind::Header, "Files");
  EXPECT_FALSE(find(ui::probe::Item::Kind::Button, "Save animated clip as")) << "no clip beside the Result";
  // The clip appears after the section was opened. Its button is found all the same, because
  // click() draws new frames before it searches.
  ASSERT_TRUE(fsutil::write_file_atomic(result.parent_path() / "live.mp4", "mp4 bytes"));
  const auto to = data.root() / "clip.mp4";
  desktop->chosen = to;
  click(ui::probe::Item::Kind::Button, "Save animated clip as");
  ASSERT_EQ(desktop->asked.size(), 1u);
  EXPECT_EQ(desktop->asked[0].filter->name, "MP4 video");
  EXPECT_EQ(app.shell.status, "Saved animated clip: " + to.string());
  EXPECT_EQ(fsutil::read_file(to).value_or(""), "mp4 bytes");
}

TEST_F(DrawnResultScreen, NewSessionStopsTheLocalShareTheTimeoutKeepsIt) {
  auto share = [&] {
    auto server = local_share::start_server(data.root() / "share", "acc_1", "ev-1", "Party", "127.0.0.1");
    ASSERT_TRUE(server) << server.error().text;
    app_builder::given(app).local_share(std::move(*server));
  };
  share();
  app::set_status(app, "Local share ready");
  click(ui::probe::Item::Kind::Button, "NEW SESSION");
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session)) << "the welcome screen shows its start button";
  EXPECT_FALSE(app.results.local_share);
  EXPECT_TRUE(app.shell.status.empty());

  // Back on the Result with no idle time running. The next frame starts it at now, and moving now
  // on by exactly 15 seconds then reaches the timeout.
  app_builder::given(app).session_on_result(result, "t").timer(app_builder::Timer::ResultShownSince, std::nullopt);
  share();
  draw_frames(1);
  now += std::chrono::seconds(15);
  draw_frames(1);
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  EXPECT_TRUE(app.results.local_share) << "the idle timeout leaves the local share running";
}

TEST_F(DrawnResultScreen, StopSharingEndsTheLocalShare) {
  auto server = local_share::start_server(data.root() / "share", "acc_1", "ev-1", "Party", "127.0.0.1");
  ASSERT_TRUE(server) << server.error().text;
  app_builder::given(app).local_share(std::move(*server));
  click(ui::probe::Item::Kind::Header, "Local Wi-Fi share");
  EXPECT_TRUE(app.results.local_share_qr) << "the share's QR code is made while it shows";
  click(ui::probe::Item::Kind::Button, "Stop sharing");
  EXPECT_FALSE(app.results.local_share);
  EXPECT_FALSE(app.results.local_share_qr);
  EXPECT_EQ(app.shell.status, "Local Wi-Fi share stopped");
  draw_frames(2);
  EXPECT_TRUE(find(ui::probe::Item::Kind::Button, "Share on this Wi-Fi"));
}

TEST_F(DrawnResultScreen, TheUploadJobInTheScreensView) {
  const auto s = guest::result_settings(&app.account.events[0]);
  // The view at `later`, once the upload job's look that frame started has ended.
  auto view_at = [&](std::chrono::seconds later) {
    // The first call starts the look, settle() waits for it, and the second call at the same time
    // builds the view from what it found. One call alone would show the state before the look.
    app::Frame f;
    f.now = now + later;
    app::ResultScreenRequests out;
    (void)guest::result_page_view(app, f, s, false, out);
    queue_look_wait::settle(app.results.upload_look);
    return guest::result_page_view(app, f, s, false, out);
  };
  EXPECT_FALSE(view_at(0s).upload) << "no upload job";
  queue_job(upload_queue::kPending);
  const auto pending = view_at(3s);  // the job is looked up again after 2 s
  ASSERT_TRUE(pending.upload);
  EXPECT_EQ(pending.upload->status, upload_queue::kPending);
  EXPECT_TRUE(pending.upload->editing);
  EXPECT_TRUE(pending.upload->gallery_qr) << "the code of the link the upload will open";
  app_builder::given(app).decoration_locked();
  // The time is the same as before, so the job is not looked up again; the change comes from the
  // lock alone.
  EXPECT_FALSE(view_at(3s).upload->editing) << "a locked decoration has no editing buttons";
  queue_job(upload_queue::kCompleted);
  const auto done = view_at(6s);
  ASSERT_TRUE(done.upload);
  EXPECT_EQ(done.upload->status, upload_queue::kCompleted);
  EXPECT_EQ(app.results.gallery_qr_renders, 1u) << "the same link's code is kept";

  // The preparing time after the last photo: the idle time has not begun and the rest waits.
  app_builder::given(app)
      .timer(app_builder::Timer::ResultShownSince, std::nullopt)
      .timer(app_builder::Timer::AfterLastPhotoUntil, now + 8s);
  // 8 - 6 = 2 seconds of preparing are left. The completed job is still in the queue, but the view
  // leaves it out until they are over.
  const auto preparing = view_at(6s);
  EXPECT_EQ(preparing.preparing, "Preparing Result: 2 sec");
  EXPECT_FALSE(preparing.upload);
  EXPECT_FALSE(app.booth.result_shown_at);
  // At 8 s the preparing time is over and the idle time begins in this very frame: none of the 15
  // seconds is used, so the label starts at 16.
  EXPECT_EQ(view_at(8s).countdown, "New session in 16 sec");
}

}  // namespace
