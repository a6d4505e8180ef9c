// Photo sessions of Events with an animated output, through the real per-frame update with the
// synthetic camera: the Result is saved, its clip is made beside it ("live.mp4" from the live-view
// frames, "animated.gif" or "animated.mp4" from the photos), attached to the Result's upload job and
// sent with it to the fake back end. And a clip worker killed while it encodes leaves no clip under
// its final name.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/apply_camera.h"
#include "app/jobs_booth.h"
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
#include "platform/env.h"
#include "platform/process.h"
#include "platform/synthetic_camera.h"
#include "support/app_builder.h"
#include "template_store_fixture.h"
#include "test_support.h"
#include "upload_test_support.h"
#include "uploads/upload_worker.h"

namespace {

using namespace std::chrono_literals;

std::optional<std::string> animated_link(const app::App& app, const std::filesystem::path& recording) {
  return animated::recording_gallery_link(recording, app.account.client->origin);
}

using guest::BoothPhase;
namespace fs = std::filesystem;
namespace tsf = template_store_fixture;
using test_support::ScopedEnv;

nlohmann::json clips_event(const std::string& format) {
  return {{"id", "ev-1"},
          {"name", "Garden Party"},
          {"boothSettings",
           {{"enabledModes", {"photo"}},
            {"photoTemplateIds", {tsf::kIdA}},
            {"animatedTemplateIds", {tsf::kIdB}},
            {"animatedOutputFormat", format},
            {"animatedFrameDuration", 1.0}}}};
}

struct ClipSession : ::testing::Test, tsf::StoreFixture {
  ScopedEnv camera{platform::kSyntheticCameraVar, "sizes=640x480;fps=30"};
  ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  headless::Gui gui;
  app::App app;
  app::Instant now = app::Clock::now();
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};

  ClipSession() {
    put(tsf::kIdA, tsf::doc_named(tsf::kIdA, "Two Shots"));
    nlohmann::json anim = tsf::doc_named(tsf::kIdB, "Animated");
    anim["width"] = 1280;  // fitted to 640 × 400 for the clip
    anim["height"] = 800;
    anim["slots"] = nlohmann::json::array({nlohmann::json{{"x", 100}, {"y", 100}, {"width", 800}, {"height", 600}}});
    put(tsf::kIdB, anim);
    app_builder::given(app).on_page("booth").signed_in(account, "Booth Co").active_event("ev-1");
    app_builder::given(app).timing([](auto& t) {
      t.getReadyDelaySec = 2;
      t.countdownTimerSec = 1;
      t.betweenPhotosSec = 2;
      t.afterLastPhotoSec = 0;
    });
    app_builder::given(app).countdown_voice(false);
  }
  ~ClipSession() override { booth_run::stop_preview(app); }

  void draw() {
    gui.frame([&] {
      app::Frame f;
      f.now = now;
      app::update(app, f);
    });
  }
  // Frames 50 ms of booth time apart, with real time for the camera and the workers, until `done`.
  // The booth keeps the live view's frames by booth time: near real time between frames, each shot's
  // moments hold the camera's frames of that time also when a busy machine delays its thread.
  template <class Done>
  bool run_until(Done done, std::chrono::seconds limit = 90s) {
    return booth_run::run_until(
        now, [&] { draw(); }, done, limit, 40ms);
  }

  // A two-photo session of the Event to its Result and the clip job's end; the clip's path.
  fs::path session(const std::string& format, const std::string& clip_name) {
    app_builder::given(app).events({clips_event(format)});
    app::start_booth_session(app, clips_event(format), {});
    guest::BoothSession& s = *app.booth.session;
    EXPECT_TRUE(guest::select_booth_mode(s, guest::BoothMode::Photo) || s.phase != BoothPhase::Home);
    EXPECT_TRUE(guest::choose_template(s, tsf::kIdA, 2));
    EXPECT_TRUE(run_until([&] { return s.phase == BoothPhase::Result; })) << app.shell.status;
    EXPECT_TRUE(s.result_path);
    if (!s.result_path) return {};
    EXPECT_TRUE(run_until([&] { return !app.animated.animated_rx && app.shell.status.starts_with("Live clip saved"); }))
        << app.shell.status;
    fs::path clip = s.result_path->parent_path() / clip_name;
    EXPECT_EQ(app.shell.status, "Live clip saved: " + clip.string());
    EXPECT_TRUE(fs::is_regular_file(clip));
    for (const auto& e : fs::directory_iterator(clip.parent_path()))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();  // no temporary clip left over
    return clip;
  }

  // The Result's upload job, run against the fake: the clip travels with it.
  fakes::FakeUploads::StoredResult upload(const fs::path& clip) {
    auto data = core::app_data_dir().value();
    auto queue = upload_queue::load_queue(data, account).value();
    EXPECT_EQ(queue.jobs.size(), 1u);
    if (queue.jobs.size() != 1) return {};
    EXPECT_EQ(queue.jobs[0].live_path, clip);
    api::ApiClient client = upload_test::signed_in_client(backend, account);
    auto failed = upload_queue::run_job(queue, data, account, queue.jobs[0].id, client, [](std::uint8_t) {});
    EXPECT_FALSE(failed) << *failed;
    auto stored = uploads.results();
    EXPECT_EQ(stored.size(), 1u);
    return stored.empty() ? fakes::FakeUploads::StoredResult{} : stored[0];
  }

  static std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static nlohmann::json probe(const fs::path& p) {
    auto r =
        platform::run_process({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", p.string()});
    if (!r || r->exit_code != 0) return nullptr;
    return nlohmann::json::parse(r->stdout_data, nullptr, false);
  }
};

TEST_F(ClipSession, LiveEventMakesLiveMp4FromTheLiveViewAndUploadsIt) {
  fs::path clip = session("live", "live.mp4");
  ASSERT_FALSE(clip.empty());
  auto info = probe(clip);
  ASSERT_TRUE(info.is_object());
  const auto& v = info["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["r_frame_rate"], "15/1");
  EXPECT_EQ(v["width"], 640);  // the Animated Template fitted to 640 px
  EXPECT_EQ(v["height"], 400);
  EXPECT_GE(std::stoi(v["nb_read_frames"].get<std::string>()), 4);  // at least two frames of each shot
  // The Result screen still finds the photo's upload job once the clip is attached: its Gallery QR shows.
  now += 3s;
  draw();
  EXPECT_GT(app.results.gallery_qr_renders, 0u) << app.shell.status;
  auto stored = upload(clip);
  EXPECT_TRUE(stored.finalized);
  EXPECT_EQ(stored.clip, bytes_of(clip));
  EXPECT_EQ(stored.clip_file_name, "animated.mp4");
  EXPECT_EQ(stored.clip_type, "video/mp4");
}

TEST_F(ClipSession, GifEventMakesAnimatedGifFromThePhotosAndUploadsIt) {
  fs::path clip = session("gif", "animated.gif");
  ASSERT_FALSE(clip.empty());
  int err = 0;
  GifFileType* g = DGifOpenFileName(clip.c_str(), &err);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_EQ(g->SWidth, 640);
  EXPECT_EQ(g->SHeight, 400);
  EXPECT_EQ(g->ImageCount, 2);  // two photos: forward only
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(g, 0, &gcb), GIF_OK);
  EXPECT_EQ(gcb.DelayTime, 100);
  DGifCloseFile(g, &err);
  auto stored = upload(clip);
  EXPECT_EQ(stored.clip, bytes_of(clip));
  EXPECT_EQ(stored.clip_file_name, "animated.gif");
  EXPECT_EQ(stored.clip_type, "image/gif");
}

TEST_F(ClipSession, Mp4EventMakesAnimatedMp4AtOneFrameASecond) {
  fs::path clip = session("mp4", "animated.mp4");
  ASSERT_FALSE(clip.empty());
  auto info = probe(clip);
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info["streams"][0]["r_frame_rate"], "1/1");
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "2");
  auto stored = upload(clip);
  EXPECT_EQ(stored.clip, bytes_of(clip));
  EXPECT_EQ(stored.clip_type, "video/mp4");
}

// ---- the clip starters' rules ----

TEST(ClipSettings, FormatDurationAndTemplatesOfTheEvent) {
  auto of = [](nlohmann::json booth) { return app::animated_settings({{"id", "e"}, {"boothSettings", booth}}); };
  EXPECT_EQ(of({}).format, "gif");  // missing: GIF
  EXPECT_EQ(of({{"animatedOutputFormat", 3}}).format, "gif");
  EXPECT_EQ(of({{"animatedOutputFormat", "live"}}).format, "live");
  for (auto [value, expected] : {std::pair{nlohmann::json(3), 2.0f},
                                 {nlohmann::json(0.2), 0.75f},
                                 {nlohmann::json("1.5"), 0.75f},
                                 {nlohmann::json(1.25), 1.25f}})
    EXPECT_FLOAT_EQ(of({{"animatedFrameDuration", value}}).frame_duration, expected) << value;
  auto ids = of({{"animatedTemplateIds", {"a", 7, "b"}}});
  EXPECT_TRUE(ids.has_templates);
  EXPECT_EQ(ids.template_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(of({{"animatedTemplateIds", nlohmann::json::array()}}).has_templates);
  // An Event without booth settings is read itself.
  EXPECT_EQ(app::animated_settings({{"animatedOutputFormat", "mp4"}}).format, "mp4");
  EXPECT_EQ(app::animated_output_path("/r/x", "gif"), fs::path("/r/x/animated.gif"));
}

struct ClipStart : ::testing::Test, tsf::StoreFixture {
  app::App app;
  fs::path result = data.path() / "res" / "result.png";
  ClipStart() {
    put(tsf::kIdB, tsf::doc_named(tsf::kIdB, "Animated"));
    app_builder::given(app).account_id(account);
  }
  void event_with(nlohmann::json ids) {
    app_builder::given(app).events({{{"id", "ev-1"}, {"boothSettings", {{"animatedTemplateIds", ids}}}}});
  }
};

TEST_F(ClipStart, AnimatedOutputRefusals) {
  // A listed Template that was never downloaded: said, nothing starts.
  event_with({tsf::kIdB, tsf::kIdC});
  app::start_animated_output(app, result, {"jpeg"}, "ev-1", "gif", 1);
  EXPECT_EQ(app.shell.status, "An Animated Template is not downloaded on this computer");
  EXPECT_FALSE(app.animated.animated_rx);

  // Any format text but exactly "gif" makes an MP4.
  event_with({tsf::kIdB});
  app::start_animated_output(app, result, {"jpeg"}, "ev-1", "GIF", 1);
  EXPECT_EQ(app.shell.status, "Composing Animated MP4\u2026");
  EXPECT_TRUE(app.animated.animated_rx);

  // A second start while a clip job runs is ignored; so are no photos, no account, no Template ids.
  app::set_status(app, "unchanged");
  app::start_animated_output(app, result, {"jpeg"}, "ev-1", "gif", 1);
  app_builder::given(app).idle(app_builder::Job::AnimatedClip);
  app::start_animated_output(app, result, {}, "ev-1", "gif", 1);
  event_with(nlohmann::json::array());
  app::start_animated_output(app, result, {"jpeg"}, "ev-1", "gif", 1);
  event_with({tsf::kIdB});
  app_builder::given(app).no_account();
  app::start_animated_output(app, result, {"jpeg"}, "ev-1", "gif", 1);
  EXPECT_EQ(app.shell.status, "unchanged");
  EXPECT_FALSE(app.animated.animated_rx);
}

TEST_F(ClipStart, ClipFailuresSayWhyAndLeaveNoFile) {
  app::apply_clip_outcome(app, std::unexpected(std::string("Live motion needs at least two frames")));
  EXPECT_EQ(app.shell.status, "Could not compose Live clip: Live motion needs at least two frames");
  // A photo that does not decode ends the Animated output with the decoder's text.
  app::AnimatedOutputRequest req;
  req.output = data.path() / "animated.gif";
  req.photos = {"not a picture"};
  req.templates = {tsf::package_of(tsf::doc_named(tsf::kIdB, "Animated"))};
  req.format = "gif";
  EXPECT_FALSE(app::animated_output_worker(req));
  EXPECT_FALSE(fs::exists(req.output));
}

// ---- the Event's recordings into the upload queue, and their upload job ----

TEST(ClipRecordingUploads, UnsentRecordingsBecomeAnimatedJobsThatUploadThemOnce) {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  app::App app;
  app_builder::given(app).account_id("acct").active_event("ev-1").client(
      upload_test::signed_in_client(backend, "acct"));
  const fs::path folder = core::results_dir().value() / "acct" / "ev-1" / "Animated";
  fs::create_directories(folder);
  const std::string id = "5b0c1d2e-3f40-4a5b-8c6d-7e8f90a1b2c3";
  { std::ofstream(folder / (id + ".mp4")) << "mp4 bytes"; }
  const auto t0 = app::Clock::now();

  app::queue_animated_recordings_for_upload(app, t0);
  auto data_dir = core::app_data_dir().value();
  auto queue = upload_queue::load_queue(data_dir, "acct").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(queue.jobs[0].id, "animated-" + id);
  EXPECT_EQ(queue.jobs[0].mode, "animated");
  EXPECT_EQ(queue.jobs[0].status, "pending");
  EXPECT_EQ(queue.jobs[0].result_path, folder / (id + ".mp4"));

  // The job's upload: the recording's own Gallery upload, whose link becomes the remote id.
  auto failed = upload_queue::run_job(queue, data_dir, "acct", "animated-" + id, *app.account.client, {});
  ASSERT_FALSE(failed) << *failed;
  ASSERT_EQ(uploads.animated_videos().size(), 1u);
  queue = upload_queue::load_queue(data_dir, "acct").value();
  EXPECT_EQ(queue.jobs[0].status, "completed");
  auto link = animated_link(app, folder / (id + ".mp4"));
  ASSERT_TRUE(link);
  EXPECT_EQ(queue.jobs[0].remote_result_id, link);

  // Later scans add nothing for it, even once its finished job is gone.
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "acct", [](upload_queue::UploadQueue& q) {
    q.jobs.clear();
    return true;
  }));
  app::queue_animated_recordings_for_upload(app, t0 + 6s);
  EXPECT_TRUE(upload_queue::load_queue(data_dir, "acct").value().jobs.empty());
}

TEST(ClipRecordingUploads, GalleryUploadWorkerSendsTheRecordingOfTheSession) {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");
  auto session = api::session_from_client(client, "acct", "Booth Co");
  ASSERT_TRUE(session);
  const fs::path folder = core::results_dir().value() / "acct" / "ev-1" / "Animated";
  fs::create_directories(folder);
  const fs::path mp4 = folder / "5b0c1d2e-3f40-4a5b-8c6d-7e8f90a1b2c3.mp4";
  { std::ofstream(mp4) << "mp4 bytes"; }
  auto link = app::gallery_upload_worker(*session, "ev-1", mp4);
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(animated::recording_gallery_link(mp4, client.origin), *link);
  ASSERT_EQ(uploads.animated_videos().size(), 1u);
  EXPECT_EQ(app::gallery_upload_worker(*session, "ev-2", mp4).error(),
            "Select a local Animated recording for this Event");
}

// ---- killed while encoding ----

constexpr const char* kClipChildVar = "BOOTHDESK_CLIP_CHILD_DIR";

app::LiveClipRequest long_clip(const fs::path& dir) {
  app::LiveClipRequest req;
  req.output = dir / "live.mp4";
  req.result_path = dir / "result.png";
  nlohmann::json doc = tsf::doc_named(tsf::kIdB, "Animated");
  doc["slots"] = nlohmann::json::array({nlohmann::json{{"x", 0}, {"y", 0}, {"width", 600}, {"height", 400}}});
  req.templates = {tsf::package_of(doc)};
  std::vector<RgbaFrame> shot;
  for (std::uint32_t k = 0; k < 300; ++k) {
    RgbaFrame f{320, 240, std::vector<std::uint8_t>(320 * 240 * 4, 255)};
    for (std::size_t i = 0; i < f.rgba.size(); i += 4) f.rgba[i] = static_cast<std::uint8_t>(i / 4 + k * 7);
    shot.push_back(std::move(f));
  }
  req.live_frames = {std::move(shot)};
  return req;
}

TEST(ClipCrashChild, EncodesUntilKilled) {
  auto dir = platform::env(kClipChildVar);
  if (!dir) GTEST_SKIP() << "only run as the child of the clip crash test";
  auto req = long_clip(*dir);
  for (;;) (void)app::live_motion_worker(req);
}

TEST(ClipCrash, AWorkerKilledMidEncodeLeavesNoClip) {
  test_support::TempDir dir;
  { std::ofstream(dir.path() / "live.mp4") << "an older clip"; }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path log = dir.path() / "child.log";
  pid_t pid = test_support::spawn_child({self.string(), "--gtest_filter=ClipCrashChild.*"},
                                        {{kClipChildVar, dir.path().string()}}, &log);
  ASSERT_GT(pid, 0);
  // Killed once the encoder has written part of its file.
  // A busy machine can take minutes to get the sanitized child that far: the wait is by the clock.
  bool writing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path(), ec))
      if (e.path().extension() == ".tmp" && e.file_size(ec) > 0) writing = true;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(writing);
  EXPECT_FALSE(fs::exists(dir.path() / "live.mp4"));  // the old clip went first; the new one never arrived

  // The next clip job replaces the leftover's place with a whole clip.
  auto req = long_clip(dir.path());
  req.live_frames[0].resize(3);
  auto done = app::live_motion_worker(req);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->clip_path, dir.path() / "live.mp4");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "live.mp4"));
}

}  // namespace
