// The Animated mode through the real per-frame update with the synthetic camera: the recording
// starts at the shot, the overlay's "Stop and save" ends it, the result screen plays it in the app;
// the recording's messages applied to the session; and the History page's recordings list with
// its pager, its texts and a Gallery upload from a row to the fake back end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app/apply_camera.h"
#include "app/jobs_booth.h"
#include "app/jobs_camera.h"
#include "app/modes/animated/animated_recordings.h"
#include "app/modes/animated/jobs_animated.h"
#include "app/modes/animated/jobs_clips.h"
#include "app/steps.h"
#include "app/update.h"
#include "booth_run.h"
#include "clips/animated.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "platform/synthetic_camera.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;
namespace fs = std::filesystem;
namespace tsf = template_store_fixture;
using test_support::ScopedEnv;
using Kind = ui::probe::Item::Kind;

// An empty format leaves "animatedOutputFormat" out.
nlohmann::json event(const std::string& format) {
  // In this JSON library a braced list becomes an object only when each element is a pair that
  // starts with a string. So {"animated"} is a one-element array, while the lists of key and value
  // pairs around it become objects.
  nlohmann::json e = {{"id", "ev-1"},
                      {"name", "Garden Party"},
                      {"boothSettings",
                       {{"enabledModes", {"animated"}},
                        {"photoTemplateIds", {tsf::kIdB}},
                        {"animatedOutputFormat", format},
                        {"resultDownloadEnabled", true}}}};
  if (format.empty()) e["boothSettings"].erase("animatedOutputFormat");
  return e;
}

// Fixture for booth visits. The store base is built first, so its account is ready for the
// constructor. The two environment values are declared before gui and app, so they are set while
// those are built and are put back only after those are gone.
struct AnimatedMode : ::testing::Test, tsf::StoreFixture {
  ScopedEnv camera{platform::kSyntheticCameraVar, "sizes=640x480;fps=30"};
  ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  headless::Gui gui;
  app::App app;
  // The time handed to each frame. Neither body() nor draw() reads the clock again, so drawing
  // alone does not move it.
  app::Instant now = app::Clock::now();

  AnimatedMode() {
    nlohmann::json anim = tsf::doc_named(tsf::kIdB, "Animated");
    // Both sides are odd, so the recordings run on a canvas that does not halve evenly. The one
    // slot ends at x 50 + 400 = 450 and y 40 + 250 = 290, inside 501 x 333.
    anim["width"] = 501;
    anim["height"] = 333;
    anim["slots"] = nlohmann::json::array({nlohmann::json{{"x", 50}, {"y", 40}, {"width", 400}, {"height", 250}}});
    put(tsf::kIdB, anim);
    probe_log::set_recording(true);
    app_builder::given(app)
        .on_page("booth")
        .signed_in(account, "Booth Co")
        .active_event("ev-1")
        .timing([](auto& t) {
          t.videoRecordDurationSec = 10;
          t.videoRecordFps = 24;
          t.resultIdleTimeoutSec = 0;
        })
        .countdown_voice(false);
  }
  // A check that stops a test early can leave a recording running. The destructor raises the stop
  // flag, then polls for up to 400 x 5 ms, about 2 seconds, until the receiver is gone. This has
  // to happen in the body, while app and the environment values still exist.
  ~AnimatedMode() override {
    probe_log::set_recording(false);
    if (app.animated.recording_stop_flag) app.animated.recording_stop_flag->store(true);
    for (int i = 0; i < 400 && app.animated.recording_rx; ++i) {
      app::poll_recording(app, now);
      std::this_thread::sleep_for(5ms);
    }
    booth_run::stop_preview(app);
  }

  // Needs a session: call start_booth_session first, as nothing here checks for one.
  guest::BoothSession& session() { return *app.booth.session; }
  void body() {
    // Clearing first means the log holds the items of the latest frame only, so a label that has
    // vanished is no longer found.
    probe_log::clear();
    app::Frame f;
    f.now = now;
    app::update(app, f);
  }
  void draw() {
    gui.frame([&] { body(); });
  }
  template <class Done>
  bool run_until(Done done, std::chrono::seconds limit = 60s) {
    return booth_run::run_until(
        now, [&] { draw(); }, done, limit);
  }
  // Finds the item by its text in the last drawn frame and clicks its middle. A missing item ends
  // only this helper, not the calling test, so later checks there still run.
  void click(std::string_view text, Kind kind = Kind::Button) {
    draw();
    draw();
    const auto* item = probe_log::find(kind, text);
    ASSERT_TRUE(item) << text;
    // The point is worked out before the click, because the click draws through body(), which
    // clears the log that item points into.
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    gui.click(at, [&] { body(); });
    // Parks the pointer outside the window so that no item stays hovered in the next frames.
    gui.mouse_move(ImVec2(-100, -100));
  }
  // The visit from the Template to the shot, the overlay's "Stop and save" and the Result.
  fs::path record(const std::string& format) {
    // The checks in this helper are EXPECT ones because it returns a value, and the fatal ASSERT
    // macros compile only in functions returning void.
    app_builder::given(app).events({event(format)});
    app::start_booth_session(app, event(format), {});
    EXPECT_EQ(session().mode, BoothMode::Animated) << "the Event's only mode";
    EXPECT_TRUE(guest::choose_template(session(), tsf::kIdB, 1));
    EXPECT_EQ(session().phase, BoothPhase::Capture);
    app_builder::given(app).capture_requested();  // the countdown's end
    EXPECT_TRUE(run_until([&] { return app.animated.recording_stop_flag != nullptr; }));
    EXPECT_EQ(session().phase, BoothPhase::Processing);
    // Real time for the recorder to take frames in. It is far below the 10 seconds set in the
    // fixture, so the click, not the duration, is meant to end the recording.
    std::this_thread::sleep_for(700ms);
    click("Stop and save");
    // The click only raises the flag. The receiver stays until the recording's message is applied,
    // and the overlay shows its finishing text in between.
    EXPECT_TRUE(app.animated.recording_stop_flag->load());
    draw();
    EXPECT_TRUE(probe_log::find(Kind::Label, "Finishing recording\u2026"));
    EXPECT_TRUE(run_until([&] { return !app.animated.recording_rx; }));
    EXPECT_EQ(session().phase, BoothPhase::Result) << app.shell.status;
    EXPECT_EQ(app.shell.status, "Recording saved locally");
    EXPECT_FALSE(app.animated.recording_stop_flag);
    EXPECT_FALSE(app.booth.capture_countdown_deadline) << "the next visit starts with its own pause";
    // Without a result the caller gets an empty path, whose extension matches neither expected
    // one.
    return session().result_path.value_or(fs::path());
  }
};

}  // namespace

// Makes two visits in one app, first with "gif" and then with the setting left out, so the second
// also shows that nothing from the first visit blocks a new session. Each visit leaves its clip on
// disk for the count at the end.
TEST_F(AnimatedMode, VisitsRecordStopAndPlayTheClipInTheApp) {
  // Only exactly "gif" records a GIF; without the setting the clip is an MP4.
  for (const auto& [format, ext] : {std::pair{"gif", ".gif"}, {"", ".mp4"}}) {
    const fs::path clip = record(format);
    // Fatal on purpose of order: the steps below need a real clip, and a failed record() gives a
    // path without an extension.
    ASSERT_EQ(clip.extension(), ext);
    ASSERT_TRUE(fs::exists(clip));
    EXPECT_EQ(clip.parent_path(), core::results_dir().value() / account / "ev-1" / "Animated");

    click("Play in app (silent)");
    ASSERT_TRUE(app.camera.video_preview_path) << app.camera.video_preview_status;
    EXPECT_EQ(*app.camera.video_preview_path, clip);
    draw();
    // Either pill will do, so the check does not depend on whether playback is running or paused
    // in this one frame.
    EXPECT_TRUE(probe_log::find(Kind::Pill, "PLAYING IN APP") || probe_log::find(Kind::Pill, "PREVIEW PAUSED"));
    EXPECT_TRUE(probe_log::find(Kind::Label, clip.string()));

    click("NEW SESSION");  // shown: no idle timeout
    EXPECT_EQ(session().phase, BoothPhase::Home);
    EXPECT_FALSE(app.camera.video_preview_path) << "leaving the Result stops the preview";
  }
  EXPECT_EQ(animated::list_recordings(core::results_dir().value(), account, "ev-1").value().size(), 2u);
}

// Tests poll_recording alone: no recorder runs, and each message is put into a new channel by
// hand. The saved path is only a value here; the test creates no such file.
TEST_F(AnimatedMode, RecordingMessagesApplyToTheSession) {
  app_builder::given(app).events({event("mp4")});
  app::start_booth_session(app, event("mp4"), {});
  ASSERT_EQ(session().mode, BoothMode::Animated);
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdB, 1));
  struct Case {
    const char* what;
    std::function<void()> finish;
    BoothPhase phase;
    std::string status;
  };
  const fs::path saved = "/tmp/rec.mp4";
  // refill() gives the sending end of a new channel. In the third case it is dropped at once, so
  // the channel closes with nothing in it, as when a worker ends without reporting.
  const Case cases[] = {
      {"saved", [&] { app::refill(app.animated.recording_rx).send(saved); }, BoothPhase::Result,
       "Recording saved locally"},
      {"failed", [&] { app::refill(app.animated.recording_rx).send(std::unexpected(std::string("Camera busy"))); },
       BoothPhase::Capture, "Could not save recording: Camera busy"},
      {"ended without a message", [&] { (void)app::refill(app.animated.recording_rx); }, BoothPhase::Capture,
       "Could not save recording: Recording stopped before saving"},
  };
  for (const Case& c : cases) {
    // The previous case moved the phase and cleared the receiver and stop flag, so everything a
    // message can change is set anew before each one.
    app_builder::given(app)
        .guest_processing(BoothMode::Animated, std::nullopt, {"jpeg"}, tsf::kIdB)
        .recording_stoppable()
        .capture_pause(std::nullopt)
        .recordings_listed_for(std::pair{account, std::string("ev-1")});
    c.finish();
    app::poll_recording(app, now);
    EXPECT_EQ(session().phase, c.phase) << c.what;
    EXPECT_EQ(app.shell.status, c.status) << c.what;
    EXPECT_FALSE(app.animated.recording_rx) << c.what;
    EXPECT_FALSE(app.animated.recording_stop_flag) << c.what;
    // A failure goes back to Capture with a countdown deadline set, so the guest can try again; a
    // saved clip leaves none.
    EXPECT_EQ(app.booth.capture_countdown_deadline.has_value(), c.phase == BoothPhase::Capture) << c.what;
    // An empty scope makes the list read again. Only a saved clip adds a file, so a failure keeps
    // the scope.
    EXPECT_EQ(app.animated.recordings.list_scope.has_value(), c.phase != BoothPhase::Result) << c.what;
  }
  // A message after the session left processing only makes the list read again.
  app_builder::given(app).guest_at_capture(BoothMode::Animated, tsf::kIdB);
  // A marker text: if the late message were applied to the session, the status would change from
  // it.
  app::set_status(app, "kept");
  app_builder::given(app).recordings_listed_for(std::pair{account, std::string("ev-1")});
  app::refill(app.animated.recording_rx).send(saved);
  app::poll_recording(app, now);
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_EQ(app.shell.status, "kept");
  EXPECT_FALSE(app.animated.recordings.list_scope);
}

// ---- the History page's recordings list ----

struct RecordingsPage : ::testing::Test {
  // Must stay the first member: folder below asks for the results directory while the fixture is
  // being built, and that has to happen with the temporary data in place. Likewise backend comes
  // before uploads, which is built on it.
  test_support::TempDataDir data;
  ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  headless::Gui gui{ImVec2(1440, 2400)};
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  app::App app;
  fs::path folder = core::results_dir().value() / "acct" / "ev-1" / "Animated";

  RecordingsPage() {
    probe_log::set_recording(true);
    app_builder::given(app)
        .on_page("history")
        .signed_in("acct", "Booth Co")
        .active_event("ev-1")
        .events({{{"id", "ev-1"}, {"name", "Garden Party"}}});
  }
  ~RecordingsPage() override { probe_log::set_recording(false); }
  // Kept out of the constructor so that a test can look at the signed-out state first.
  void sign_in() { app_builder::given(app).client(upload_test::signed_in_client(backend, "acct")).online(true); }
  // Writes a stand-alone text file under a recording's name; it is no playable clip. The number
  // gives both name and age: 10 becomes 0000000a-... and is dated 90 minutes back. A higher number
  // is newer, and numbers should stay below 100 to lie in the past.
  fs::path put(int i, const std::string& ext) {
    fs::create_directories(folder);
    const fs::path p = folder / (fmt::format("{:08x}-0000-4000-8000-000000000000", i) + ext);
    std::ofstream(p) << "clip " << i;
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(100 - i));
    return p;
  }
  void body() {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 2400));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::draw_recordings_section(app);
    ImGui::End();
  }
  void draw() {
    gui.frame([&] { body(); });
  }
  void click(std::string_view text, Kind kind = Kind::Button, int nth = 0) {
    draw();
    draw();
    const probe_log::Item* item = nullptr;
    // nth counts matches from 0 and goes down only on a match, since the kind and text are
    // compared first. With nth 1 the first match sees 1 and is passed over, the second sees 0 and
    // is taken.
    for (const auto& it : probe_log::items())
      if (it.kind == kind && it.text == text && nth-- == 0) {
        item = &it;
        break;
      }
    ASSERT_TRUE(item) << text;
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    gui.click(at, [&] { body(); });
    gui.mouse_move(ImVec2(-100, -100));
  }
  // Counts items of any kind in the last drawn frame, so draw before calling it.
  std::size_t count(std::string_view text) {
    std::size_t n = 0;
    for (const auto& it : probe_log::items()) n += it.text == text;
    return n;
  }
};

// Pages count from 0 and a range is first and one past last. For 49 files the pages start at 0, 24
// and 48, so page 9 is pulled back to page 2, which is 48 to 49. No files give page 0 with an
// empty range.
TEST(RecordingsPager, PagesOf24) {
  namespace vr = views::recordings;
  EXPECT_EQ(vr::page_range(0, 0), (vr::PageRange{0, 0}));
  EXPECT_EQ(vr::clamp_page(3, 0), 0u);
  EXPECT_EQ(vr::page_range(0, 24), (vr::PageRange{0, 24}));
  EXPECT_EQ(vr::page_range(1, 24), (vr::PageRange{0, 24})) << "pulled back to the last page";
  EXPECT_EQ(vr::page_range(1, 25), (vr::PageRange{24, 25}));
  EXPECT_EQ(vr::page_range(9, 49), (vr::PageRange{48, 49}));
}

TEST_F(RecordingsPage, EmptyFolderAndWhatAKilledRecordingLeft) {
  click("Animated recordings", Kind::Header);
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "No saved Animated recordings for this Event."));
  // A recording killed half-way: its temporary file and preview only.
  fs::create_directories(folder);
  // Neither name may count as a recording: one has .tmp before its extension, the other is only a
  // preview image.
  std::ofstream(folder / "11111111-1111-4111-8111-111111111111.tmp.gif") << "GIF89a";
  std::ofstream(folder / "11111111-1111-4111-8111-111111111111.png") << "png";
  click("Refresh recordings");
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "No saved Animated recordings for this Event."));
  // A read failure shows its text instead.
  app_builder::given(app).active_event("ev/1");
  // No refresh is clicked here: the change of Event alone makes the list read again, and the slash
  // in the id is refused as a scope.
  draw();
  draw();
  EXPECT_FALSE(probe_log::find(Kind::Label, "No saved Animated recordings for this Event."));
  EXPECT_TRUE(probe_log::find(Kind::Label, "Could not read recordings: Invalid recording scope"));
}

TEST_F(RecordingsPage, TwentyFiveRecordingsOnTwoPagesAndAGalleryUploadFromARow) {
  std::vector<fs::path> made;
  // Even numbers make 13 MP4s and odd ones 12 GIFs. Newest come first, so page 1 holds 24 down to
  // 1, with 12 of each kind, and page 2 holds only number 0, an MP4.
  for (int i = 0; i < 25; ++i) made.push_back(put(i, i % 2 ? ".gif" : ".mp4"));
  sign_in();
  click("Animated recordings", Kind::Header);
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Page 1 / 2 \u00b7 25 files"));
  EXPECT_EQ(count("Open recording"), 24u);
  // GIFs without their preview offer no upload; MP4s do.
  EXPECT_EQ(count("Upload to Gallery \u00b7 may use credits"), 12u);
  click("Next");
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Page 2 / 2 \u00b7 25 files"));
  EXPECT_EQ(count("Open recording"), 1u);
  EXPECT_TRUE(probe_log::find(Kind::Label, made[0].filename().string())) << "the oldest is last";

  click("Upload to Gallery \u00b7 may use credits");
  ASSERT_TRUE(app.animated.recordings.receiver);
  draw();
  const auto* busy = probe_log::find(Kind::Button, "Upload to Gallery \u00b7 may use credits");
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->enabled) << "one upload at a time";
  // Drawing the section is also what takes in the upload's message, so the loop must draw and not
  // just sleep. It gives up after 2000 rounds, at least 10 seconds.
  for (int i = 0; i < 2000 && app.animated.recordings.receiver; ++i) {
    draw();
    std::this_thread::sleep_for(5ms);
  }
  draw();
  ASSERT_EQ(uploads.animated_videos().size(), 1u);
  // The status is read through only when this check fails, which is exactly when it holds a text.
  EXPECT_FALSE(app.animated.recordings.status) << *app.animated.recordings.status;
  EXPECT_TRUE(probe_log::find(Kind::Button, "Open Gallery link"));

  // After a restart (the list's state new) the link is found again beside the recording.
  app_builder::given(app).fresh(app_builder::Fresh::Recordings);
  draw();
  // The new list state starts on the first page again, while the uploaded recording is on the
  // second.
  click("Next");
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Button, "Open Gallery link"));
  EXPECT_EQ(animated::recording_gallery_link(made[0], app.account.client->origin).has_value(), true);

  click("Refresh recordings");
  draw();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Page 1 / 2 \u00b7 25 files")) << "a refresh shows the first page";
}

// What the Gallery upload offers for one recording.
TEST_F(RecordingsPage, GalleryButtonRules) {
  using K = share::GalleryButtonView::Kind;
  const fs::path mp4 = put(1, ".mp4"), gif = put(2, ".gif"), caps = put(3, ".MP4"), gif_with_preview = put(4, ".gif");
  // The preview shares the GIF's name and differs in extension only. The path is copied first
  // because replace_extension changes the path it is called on.
  std::ofstream(fs::path(gif_with_preview).replace_extension(".png")) << "png";
  app::GalleryUploadState st;
  EXPECT_EQ(app::gallery_button_for(st, mp4, std::nullopt).kind, K::None) << "signed out";
  sign_in();
  const auto session = app::recordings_session(app);
  ASSERT_TRUE(session);
  EXPECT_EQ(app::gallery_button_for(st, mp4, session).kind, K::Upload);
  EXPECT_EQ(app::gallery_button_for(st, gif, session).kind, K::None) << "a GIF without its preview";
  EXPECT_EQ(app::gallery_button_for(st, caps, session).kind, K::None) << "\"MP4\" is not \"mp4\"";
  EXPECT_EQ(app::gallery_button_for(st, gif_with_preview, session).kind, K::Upload);
  // Holding the sending end keeps the channel open, so the upload counts as running until the
  // receiver is reset below.
  auto running = app::refill(st.receiver);
  EXPECT_FALSE(app::gallery_button_for(st, mp4, session).enabled) << "one upload at a time";
  st.receiver.reset();
  // Uploaded from this screen: its link, even signed out.
  st.uploaded = std::pair{mp4, std::string("https://gallery.example/s/abc")};
  const auto open = app::gallery_button_for(st, mp4, std::nullopt);
  EXPECT_EQ(open.kind, K::OpenLink);
  EXPECT_EQ(open.link, "https://gallery.example/s/abc");
  // The upload's messages: a failure's text, a worker gone without one.
  st.in_flight = mp4;
  app::refill(st.receiver).send(std::unexpected(std::string("HTTP 500")));
  app::poll_gallery_upload(st);
  EXPECT_EQ(st.status, "Gallery upload: HTTP 500");
  EXPECT_FALSE(st.in_flight);
  // The poll before this cleared the file in flight, so it is set again for the worker that ends
  // without a message.
  st.in_flight = mp4;
  (void)app::refill(st.receiver);
  app::poll_gallery_upload(st);
  EXPECT_EQ(st.status, "Gallery upload stopped");
  EXPECT_FALSE(st.receiver);
}
