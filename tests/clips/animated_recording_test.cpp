// Animated recordings from real camera loops (the synthetic camera and the fake camera helper),
// read back by ffprobe and giflib, with their failures, the files they leave and a recording
// killed half-way.
#include "clips/animated_recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "camera_test_support.h"
#include "clip_read_back.h"
#include "clips/animated.h"
#include "image/codec.h"
#include "platform/process.h"
#include "platform/synthetic_camera.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using image::RgbaImage;
using Json = nlohmann::json;
using namespace std::chrono_literals;

templates::TemplatePackage frame_template(std::uint32_t w, std::uint32_t h) {
  templates::TemplatePackage p;
  p.document =
      Json{{"width", w},
           {"height", h},
           {"imageUrl", "assets/bg.png"},
           {"slots", Json::array({Json{{"x", w / 8}, {"y", h / 8}, {"width", w * 3 / 4}, {"height", h * 3 / 4}}})},
           {"imageLayers", Json::array()}};
  p.assets["assets/bg.png"] = image::encode_png(RgbaImage(4, 4, 30, 90, 200, 255)).value();
  return p;
}

using clip_read_back::ffprobe;
using clip_read_back::names_in;
using clip_read_back::read_all;
using clip_read_back::slurp;

camera::StopFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

class Recording : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  test_support::ScopedEnv synthetic{platform::kSyntheticCameraVar, std::string("fps=30")};
  fs::path root() const { return dir.path() / "Results"; }
  fs::path folder() const { return root() / "u1" / "ev1" / "Animated"; }
  core::Result<fs::path> record(std::uint32_t duration, std::uint32_t fps, const templates::TemplatePackage& tpl,
                                bool gif, const camera::StopFlag& stop, std::optional<std::string> camera = {}) {
    return animated::record_animated_clip(root(), "u1", "ev1", camera, duration, fps, tpl, gif, stop);
  }
};

}  // namespace

TEST(RecordingRules, SampleCountAndStopChecks) {
  struct Count {
    std::uint32_t fps;
    double elapsed;
    std::uint32_t duration;
    std::uint64_t samples;
  } counts[] = {{24, 2.25, 5, 54}, {24, 7.0, 5, 120}, {30, 0.0, 1, 1}, {60, 0.51, 10, 31}, {30, 1.0, 1, 30}};
  for (const auto& c : counts)
    EXPECT_EQ(animated::recording_sample_count(c.fps, c.elapsed, c.duration), c.samples) << c.fps << " " << c.elapsed;

  const auto t0 = animated::RecordingClock::now();
  animated::RecordingControl c;
  c.duration = 5;
  c.stop = new_flag();
  EXPECT_FALSE(animated::recording_done(c, t0 + 1h)) << "no limit before the first frame";
  c.start = t0;  // MP4: whole seconds since the start
  EXPECT_FALSE(animated::recording_done(c, t0 + 4999ms));
  EXPECT_TRUE(animated::recording_done(c, t0 + 5s));
  c.start.reset();
  c.deadline = t0 + 5s;  // GIF: the deadline itself ends it
  EXPECT_FALSE(animated::recording_done(c, t0 + 4999ms));
  EXPECT_TRUE(animated::recording_done(c, t0 + 5s));
  c.deadline.reset();
  c.failed = true;
  EXPECT_TRUE(animated::recording_done(c, t0));
  c.failed = false;
  c.stop->store(true);
  EXPECT_TRUE(animated::recording_done(c, t0));
}

TEST_F(Recording, SettingsOutsideTheirRangesTouchNothing) {
  const auto tpl = frame_template(64, 48);
  for (auto [duration, fps] : {std::pair{0u, 30u}, {11u, 30u}, {5u, 25u}, {5u, 0u}}) {
    auto r = record(duration, fps, tpl, false, new_flag());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Invalid recording settings");
  }
  EXPECT_FALSE(fs::exists(root()));
  auto r = animated::record_animated_clip(root(), "u/1", "ev1", std::nullopt, 1, 30, tpl, true, new_flag());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid recording scope");
}

// The MP4 runs to its time limit: the timing's fps, fps × duration samples, even sides.
TEST_F(Recording, Mp4ReadBackByFfprobe) {
  auto saved = record(1, 24, frame_template(501, 333), false, new_flag());
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(saved->parent_path(), folder());
  EXPECT_EQ(saved->extension(), ".mp4");
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{saved->filename().string()}) << "only the clip";
  Json info = ffprobe(*saved);
  ASSERT_TRUE(info.contains("streams")) << "ffprobe could not read the clip";
  ASSERT_EQ(info["streams"].size(), 1u) << "no audio";
  const Json& v = info["streams"][0];
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], 502);
  EXPECT_EQ(v["height"], 334);
  EXPECT_EQ(v["r_frame_rate"], "24/1");
  EXPECT_EQ(v["nb_read_frames"], "24");
  EXPECT_EQ(animated::list_recordings(root(), "u1", "ev1").value(), std::vector<fs::path>{*saved});
}

// The GIF: 7 hundredths on every frame, and frame 0 is the preview PNG in the 3-3-2 palette.
TEST_F(Recording, GifReadBackByGiflib) {
  auto saved = record(2, 60, frame_template(501, 333), true, new_flag());
  ASSERT_TRUE(saved) << saved.error().text;
  const std::string id = saved->stem().string();
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{id + ".gif", id + ".png"}));
  auto g = slurp(*saved);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->SWidth, 501);
  EXPECT_EQ(g->SHeight, 333);
  // A frame every 66 ms or so; a busy machine composes fewer, but the deadline is 2 s after the first.
  ASSERT_GE(g->ImageCount, 2);
  for (int i = 0; i < g->ImageCount; ++i) {
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 7) << "frame " << i;
  }
  const std::string png = read_all(folder() / (id + ".png"));
  auto preview = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->width, 501u);
  ASSERT_EQ(preview->height, 333u);
  const GifByteType* raster = g->SavedImages[0].RasterBits;
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < 333; ++y)
    for (std::uint32_t x = 0; x < 501; ++x) {
      const std::uint8_t* p = preview->at(x, y);
      if (raster[y * 501 + x] != animated::gif_palette_index(p[0], p[1], p[2])) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0u);
}

// A frame that cannot be composed fails the recording with its text and leaves no file: the GIF
// cut short is not renamed into place.
TEST_F(Recording, FrameFailuresAndEmptyRecordingsLeaveNothing) {
  auto broken = frame_template(64, 48);
  broken.assets["assets/bg.png"] = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  for (bool gif : {true, false}) {
    auto r = record(2, 30, broken, gif, new_flag());
    ASSERT_FALSE(r) << gif;
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_TRUE(names_in(folder()).empty()) << r.error().text;
  }
  auto stopped = new_flag();
  stopped->store(true);
  for (auto [gif, text] :
       {std::pair{true, "Camera returned no GIF frames"}, {false, "Camera returned no MP4 frames"}}) {
    auto r = record(2, 30, frame_template(64, 48), gif, stopped);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, text);
    EXPECT_TRUE(names_in(folder()).empty());
  }
  test_support::ScopedEnv failing(platform::kSyntheticCameraVar, std::string("fail=start"));
  auto r = record(2, 30, frame_template(64, 48), true, new_flag());
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
  EXPECT_TRUE(names_in(folder()).empty());
}

// Against the fake helper: the stop flag ends the recording with the shutdown sequence; three
// failed live-frame requests in a row end it with the third one's text.
TEST_F(Recording, HelperCamerasStopCleanlyAndReportTheThirdFailure) {
  {
    camera_test::FakeHelpers fake;
    auto stop = new_flag();
    std::thread stopper([&] {
      for (int i = 0; i < 400 && names_in(folder()).size() < 2; ++i) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(100ms);
      stop->store(true);
    });
    auto saved = record(10, 30, frame_template(64, 48), true, stop, "canon:body");
    stopper.join();
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_GE(slurp(*saved)->ImageCount, 1);
    auto log = fake.log(camera::CameraHelperKind::Canon);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "{\"camera\":\"body\",\"command\":\"live-start\"}");
    EXPECT_NE(std::find(log.begin(), log.end(), "{\"command\":\"shutdown\"}"), log.end());
    EXPECT_FALSE(fake.any_alive(camera::CameraHelperKind::Canon));
    for (const auto& r : fake.media_roots(camera::CameraHelperKind::Canon)) EXPECT_FALSE(fs::exists(r));
  }
  {
    camera_test::FakeHelpers fake;
    fake.script({{"steps",
                  {{"live-frame",
                    Json::array({{{"ok", false}}, {{"ok", false}}, {{"ok", false}, {"error", "Live view off"}}})}}}},
                camera::CameraHelperKind::Nikon);
    const std::size_t before = names_in(folder()).size();
    auto r = record(2, 30, frame_template(64, 48), false, new_flag(), "nikon:body");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Live view off");
    EXPECT_EQ(names_in(folder()).size(), before);
    EXPECT_FALSE(fake.any_alive(camera::CameraHelperKind::Nikon));
  }
}

// Run as a child of the kill test only: a long GIF recording into the folder it is given.
TEST(RecordingKill, ChildRecords) {
  const char* out = std::getenv("BOOTHDESK_TEST_RECORDING_ROOT");
  if (!out) GTEST_SKIP() << "runs as the kill test's child";
  (void)animated::record_animated_clip(out, "u1", "ev1", std::nullopt, 10, 30, frame_template(64, 48), true,
                                       new_flag());
}

TEST_F(Recording, KilledHalfWayLeavesOnlyTheTemporaryFileAndTheNextIsListed) {
  test_support::ScopedEnv child_root("BOOTHDESK_TEST_RECORDING_ROOT", root().string());
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingKill.ChildRecords";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
  // Killed once the first frame is in: the preview and the temporary GIF exist.
  bool recording = false;
  for (int i = 0; i < 6000 && !recording; ++i) {  // a child under the sanitizers on a busy machine starts slowly
    std::this_thread::sleep_for(10ms);
    recording = names_in(folder()).size() == 2;
  }
  std::this_thread::sleep_for(200ms);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(recording) << "the child never recorded";
  auto left = names_in(folder());
  ASSERT_EQ(left.size(), 2u);
  const std::string id = left[1].substr(0, left[1].find('.'));
  EXPECT_EQ(left, (std::vector<std::string>{id + ".png", id + ".tmp.gif"}));
  EXPECT_TRUE(animated::list_recordings(root(), "u1", "ev1").value().empty());

  auto next = record(1, 30, frame_template(64, 48), true, new_flag());
  ASSERT_TRUE(next) << next.error().text;
  EXPECT_EQ(animated::list_recordings(root(), "u1", "ev1").value(), std::vector<fs::path>{*next});

  // The start-up clean-up removes what the kill left (and an MP4 cut off while encoding) once old
  // enough, and keeps the finished recording with its preview and names that are not recordings.
  const std::string mp4_id = "0b8f2c52-7f3e-4c1a-9d5e-2a6b8c4d1e0f";
  std::ofstream(folder() / (mp4_id + ".tmp.mp4")) << "partial";
  std::ofstream(folder() / "notes.tmp.gif") << "kept";
  EXPECT_EQ(animated::remove_abandoned_recordings(root(), 1h), 0u);
  EXPECT_EQ(names_in(folder()).size(), 6u);
  EXPECT_EQ(animated::remove_abandoned_recordings(root(), 0s), 3u);
  const std::string kept = next->stem().string();
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{kept + ".gif", kept + ".png", "notes.tmp.gif"}));
}
