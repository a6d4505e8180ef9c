// The preview thread's sources: the helper live view against the fake helper (frames, faults,
// shutdown and clean-up) and the webcam loop against the synthetic camera.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "camera/camera_preview.h"
#include "camera_test_support.h"
#include "platform/synthetic_camera.h"
#include "test_support.h"

using camera::CameraHelperKind;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs one preview source on its own thread and collects what it delivers. A wanted count that is
// reached ends the run through the stop flag; tests that expect the source to end by itself pass a
// count it will not reach, such as 100.
struct PreviewRun {
  camera::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::vector<camera::PreviewFrame> frames;
  // Atomic because the repaint callback runs on the source's thread. result needs no such
  // protection, as it is read only after the join.
  std::atomic<int> repaints{0};
  core::Status result;

  // Runs the source on its own thread, taking frames until `wanted` arrived (then sets the stop
  // flag) or the source ends by itself.
  template <class Source>
  void run(Source source, std::size_t wanted) {
    auto [tx, rx] = camera::chan::channel<camera::PreviewFrame>(1);
    // The sender is moved into the thread's function so that it is destroyed when the source
    // returns. The receiver then sees the channel close, which is how the loop below learns that
    // the source ended by itself.
    std::thread t([&, tx = std::move(tx)]() mutable { result = source(stop, tx, [&] { ++repaints; }); });
    for (;;) {
      camera::PreviewFrame f;
      // The 20 seconds only guard against a source that hangs; on a timeout the stop flag is set
      // so that the join can finish.
      auto got = rx.recv_for(f, std::chrono::seconds(20));
      if (got == camera::chan::RecvStatus::Value) {
        if (frames.size() < wanted) frames.push_back(std::move(f));  // later ones raced the stop flag
        if (frames.size() >= wanted) stop->store(true);
        continue;
      }
      if (got == camera::chan::RecvStatus::Timeout) stop->store(true);
      break;
    }
    t.join();
  }
};

// The device is captured by value, because the returned function is used after this call has
// ended.
auto helper_view(std::string device, CameraHelperKind kind) {
  return [device, kind](const camera::StopFlag& stop, camera::FrameSender& tx, const camera::RepaintFn& repaint) {
    return views::live_view::run_helper_live_view(device, kind, stop, tx, repaint);
  };
}

using test_support::ScopedEnv;

}  // namespace

TEST(HelperLiveView, FramesThenShutdownAndCleanUp) {
  for (auto kind : {CameraHelperKind::Canon, CameraHelperKind::Nikon}) {
    camera_test::FakeHelpers fake;
    PreviewRun run;
    run.run(helper_view("body", kind), 3);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().text;
    ASSERT_EQ(run.frames.size(), 3u);
    // The scale is the smaller of 640 / 1024 = 0.625 and 480 / 680, so the height becomes 680 ×
    // 0.625 = 425. Pixels take four bytes each, and the byte at index 3 is the first pixel's
    // alpha.
    for (const auto& f : run.frames) {
      EXPECT_EQ(f.width, 640u);  // 1024 × 680 fitted into 640 × 480
      EXPECT_EQ(f.height, 425u);
      EXPECT_EQ(f.pixels.size(), 640u * 425u * 4u);
      EXPECT_EQ(f.pixels[3], 255);
    }
    // At least three, not exactly three: the source may deliver another frame before it notices
    // the stop flag.
    EXPECT_GE(run.repaints.load(), 3);
    auto log = fake.log(kind);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1], "{\"camera\":\"body\",\"command\":\"live-start\"}");
    EXPECT_EQ(log[2], "{\"command\":\"live-frame\"}");
    // The shutdown is searched for instead of being expected at a fixed place, since the number of
    // frame requests before it depends on timing.
    EXPECT_NE(std::find(log.begin(), log.end(), "{\"command\":\"shutdown\"}"), log.end());
    auto roots = fake.media_roots(kind);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].filename().string().rfind("brivantis-canon-live-", 0), 0u);
    // Ending the view must remove the folder as well as the helper process, for both kinds of
    // helper.
    EXPECT_FALSE(fs::exists(roots[0]));
    EXPECT_FALSE(fake.any_alive(kind));
  }
}

TEST(HelperLiveView, FrameSizes) {
  // Frames keep their shape and are fitted into 640 × 480, with rounding: 1920 × 1280 is scaled by
  // 1/3, and 426.67 becomes 427. Small frames are enlarged, so 320 × 240 fills the box, and for
  // upright ones the height decides: 480 × 640 is scaled by 0.75 to 360 × 480.
  struct Case {
    int w, h;
    std::uint32_t out_w, out_h;
  } cases[] = {{1920, 1280, 640, 427}, {320, 240, 640, 480}, {640, 480, 640, 480}, {480, 640, 360, 480}};
  for (const auto& c : cases) {
    camera_test::FakeHelpers fake;
    fake.script({{"frame_size", {c.w, c.h}}});
    PreviewRun run;
    run.run(helper_view("body", CameraHelperKind::Canon), 1);
    ASSERT_EQ(run.frames.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(run.frames[0].width, c.out_w);
    EXPECT_EQ(run.frames[0].height, c.out_h);
  }
}

// Every fault of the script during a live view: its text, and no helper or folder left behind.
TEST(HelperLiveView, FaultsEndTheViewWithTheirTexts) {
  // Failed frame requests are tolerated until three come in a row: two failures followed by frames
  // keep the view alive, while a third ends it with the text of the last one. A refused live-start
  // ends the view without a frame. The file limit is 16 × 1024 × 1024 = 16777216 bytes inclusive,
  // so one byte more is refused.
  struct Case {
    const char* name;
    json script;
    std::size_t frames;  // frames delivered before the end
    std::string error;   // empty: the view kept running until stopped
  } cases[] = {
      {"two failures then frames",
       {{"steps",
         {{"live-frame", json::array({{{"ok", false}}, {{"ok", false}, {"error", "busy"}}, json::object()})}}}},
       2,
       ""},
      {"three failures",
       {{"steps",
         {{"live-frame",
           json::array({{{"ok", false}}, {{"ok", false}}, {{"ok", false}, {"error", "Live view off"}}})}}}},
       0,
       "Live view off"},
      {"replies time out",
       {{"steps", {{"live-frame", json::array({{{"hang", true}}})}}}},
       0,
       "timed out waiting on channel"},
      {"helper exits", {{"steps", {{"live-frame", json::array({{{"silent_exit", true}}})}}}}, 0, ""},
      {"non-JSON reply", {{"steps", {{"live-frame", json::array({{{"raw", "frame ready"}}})}}}}, 0, "parse error"},
      {"live-start refused",
       {{"steps", {{"live-start", json::array({{{"ok", false}, {"error", "No camera"}}})}}}},
       0,
       "No camera"},
      {"live-start without text",
       {{"steps", {{"live-start", json::array({{{"ok", false}}})}}}},
       0,
       "Canon preview failed"},
      {"path outside",
       {{"steps", {{"live-frame", json::array({{{"path", "outside"}}})}}}},
       0,
       "Invalid file from camera helper"},
      {"path behind a link",
       {{"steps", {{"live-frame", json::array({{{"path", "link"}}})}}}},
       0,
       "Invalid file from camera helper"},
      {"no path",
       {{"steps", {{"live-frame", json::array({{{"path", "none"}}})}}}},
       0,
       "Camera helper did not return path"},
      {"largest frame file", {{"steps", {{"live-frame", json::array({{{"file_bytes", 16777216}}})}}}}, 1, ""},
      {"frame file too large",
       {{"steps", {{"live-frame", json::array({{{"file_bytes", 16777217}}})}}}},
       0,
       "Camera preview frame is too large"},
      {"ignores shutdown", {{"never_exit", true}}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera_test::FakeHelpers fake;
    // Generous: the live view's first request also waits for the sanitized helper to start.
    fake.configure([](camera::HelperConfig& cfg) { cfg.request_timeout = std::chrono::seconds(2); });
    fake.script(c.script);
    PreviewRun run;
    // Without an expected error the run is stopped after the wanted frames, and at least one is
    // asked for. With one, 100 frames are wanted, so the fault and not the stop flag has to end
    // the view.
    run.run(helper_view("body", CameraHelperKind::Canon), c.error.empty() ? std::max<std::size_t>(c.frames, 1) : 100);
    // This case has an empty error text but still ends in failure, so it must be handled before
    // the branch that takes an empty text as success.
    if (std::string(c.name) == "helper exits") {
      // The output ends: three failed requests in a row end the view.
      ASSERT_FALSE(run.result.has_value());
      EXPECT_TRUE(run.frames.empty());
    } else if (c.error.empty()) {
      EXPECT_TRUE(run.result.has_value()) << run.result.error().text;
      EXPECT_EQ(run.frames.size(), c.frames);
    } else {
      ASSERT_FALSE(run.result.has_value());
      // Only a part of the text is looked for, because some messages, such as the JSON parser's,
      // carry more detail around it.
      EXPECT_NE(run.result.error().text.find(c.error), std::string::npos) << run.result.error().text;
      EXPECT_EQ(run.frames.size(), c.frames);
    }
    // This holds for every case, including the helper that ignores shutdown: it too must be gone
    // by the time the view returns.
    for (const auto& root : fake.media_roots()) EXPECT_FALSE(fs::exists(root));
    EXPECT_FALSE(fake.any_alive());
  }
}

TEST(HelperLiveView, FrameFilesAreDeletedOnceRead) {
  camera_test::FakeHelpers fake;
  fake.configure([](camera::HelperConfig& c) { c.live_frame_interval = std::chrono::milliseconds(30); });
  PreviewRun run;
  // Written only by the watcher and read only after it was joined, so it needs no atomic; the
  // watching flag, used by both threads at once, does.
  std::size_t most_files = 0;
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    while (watching) {
      auto roots = fake.media_roots();
      if (!roots.empty() && fs::exists(roots[0])) {
        std::error_code ec;
        std::size_t n = 0;
        // The folder can vanish during the walk. The error_code forms end the loop quietly,
        // whereas an exception leaving the thread would terminate the whole test program.
        for (auto it = fs::directory_iterator(roots[0], ec); !ec && it != fs::directory_iterator(); it.increment(ec))
          ++n;
        most_files = std::max(most_files, n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  run.run(helper_view("body", CameraHelperKind::Canon), 8);
  // The flag has to be cleared before the join, or the watcher would never leave its loop.
  watching = false;
  watcher.join();
  EXPECT_EQ(run.frames.size(), 8u);
  // Eight frames pass through the folder, but no more than one file may be seen at a time: a
  // frame's file has to be gone before the next one appears.
  EXPECT_LE(most_files, 1u);
}

TEST(WebcamPreview, SyntheticCameraDeliversMovingReducedFrames) {
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=1920x1080;fps=60");
  camera_test::FakeHelpers config;  // restores the preview timing afterwards
  config.configure([](camera::HelperConfig& c) { c.preview_interval = std::chrono::milliseconds(20); });
  PreviewRun run;
  run.run([](const camera::StopFlag& stop, camera::FrameSender& tx,
             const camera::RepaintFn& repaint) { return camera::run_camera_preview(std::nullopt, stop, tx, repaint); },
          5);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().text;
  ASSERT_EQ(run.frames.size(), 5u);
  std::optional<std::uint64_t> last;
  for (const auto& f : run.frames) {
    // 1920 × 1080 is limited by its width: divided by 3 it gives 640 × 360.
    EXPECT_EQ(f.width, 640u);
    EXPECT_EQ(f.height, 360u);
    // The synthetic camera draws its counter into the picture, so it can be read back even from
    // the reduced frame.
    auto counter = platform::synthetic_frame_counter(f.pixels, f.width, f.height);
    ASSERT_TRUE(counter.has_value());
    if (last) {
      // Greater, not one more: the camera makes a frame about every 16.7 ms while the preview
      // interval is 20 ms, so some frames are skipped. A repeated frame would fail here.
      EXPECT_GT(*counter, *last);  // every delivered frame is newer than the one before
    }
    last = counter;
  }
}

TEST(WebcamPreview, StallsAndStartFailuresEndThePreview) {
  camera_test::FakeHelpers config;
  // The interval is shorter than the 16.7 ms between frames at 60 a second, which lets the preview
  // keep up with the camera. The stall limit of one second keeps the wait for the error short.
  config.configure([](camera::HelperConfig& c) {
    c.preview_interval = std::chrono::milliseconds(10);
    c.preview_stall = std::chrono::milliseconds(1000);
  });
  auto preview = [](const camera::StopFlag& stop, camera::FrameSender& tx, const camera::RepaintFn& repaint) {
    return camera::run_camera_preview(std::nullopt, stop, tx, repaint);
  };
  {
    ScopedEnv env(platform::kSyntheticCameraVar, "stall_after=3;fps=60");
    PreviewRun run;
    // The camera falls silent after three frames. Since 100 are wanted, only the stall check can
    // end this run, and the frames delivered before it are kept.
    run.run(preview, 100);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().text, "Camera preview stopped delivering frames");
    EXPECT_EQ(run.frames.size(), 3u);
  }
  {
    ScopedEnv env(platform::kSyntheticCameraVar, "fail=start");
    PreviewRun run;
    run.run(preview, 100);
    EXPECT_EQ(run.result.error().text, "Synthetic camera failed to start");
  }
  {
    // 4096 pixels a side is the largest frame taken.
    ScopedEnv env(platform::kSyntheticCameraVar, "sizes=4096x4096;fps=10");
    PreviewRun run;
    run.run(preview, 1);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().text;
    ASSERT_EQ(run.frames.size(), 1u);
    // The height decides for a square frame: 480 / 4096 is the smaller scale, so both sides become
    // 480.
    EXPECT_EQ(run.frames[0].width, 480u);
    EXPECT_EQ(run.frames[0].height, 480u);
  }
  {
    ScopedEnv env(platform::kSyntheticCameraVar, "sizes=4098x2;fps=60");
    PreviewRun run;
    // The limit applies to each side and not to the area: 4098 × 2 is only 8196 pixels but is
    // still refused, before any frame is delivered.
    run.run(preview, 100);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().text, "Camera preview dimensions are unsupported");
    EXPECT_TRUE(run.frames.empty());
  }
  {
    // Stopped before it started: success without a frame.
    ScopedEnv env(platform::kSyntheticCameraVar, "1");
    auto [tx, rx] = camera::chan::channel<camera::PreviewFrame>(1);
    // The flag is already set before the call, so the preview must return at once and report
    // success, as a stop is not an error.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    EXPECT_TRUE(camera::run_camera_preview(std::nullopt, stop, tx, {}).has_value());
    camera::PreviewFrame f;
    EXPECT_NE(rx.try_recv(f), camera::chan::RecvStatus::Value);
  }
}

TEST(WebcamPreview, FullSlotDropsTheFrameWithoutARepaint) {
  // The channel holds one frame, and nothing is received until both offers are made, so the second
  // one is certain to find the slot full.
  auto [tx, rx] = camera::chan::channel<camera::PreviewFrame>(1);
  int repaints = 0;
  camera::offer_frame(tx, camera::PreviewFrame{1, 1, {1, 2, 3, 255}}, [&] { ++repaints; });
  camera::offer_frame(tx, camera::PreviewFrame{1, 1, {9, 9, 9, 255}}, [&] { ++repaints; });
  EXPECT_EQ(repaints, 1);
  camera::PreviewFrame f;
  ASSERT_EQ(rx.try_recv(f), camera::chan::RecvStatus::Value);
  // The waiting frame is kept and the newer one dropped; the slot is not overwritten. The repaint
  // count stays at 1 because nothing new can be shown.
  EXPECT_EQ(f.pixels[0], 1);
  // With the receiver gone, an offer must neither block nor fail, and it must not ask for a
  // repaint either.
  rx.reset();
  camera::offer_frame(tx, camera::PreviewFrame{1, 1, {5, 5, 5, 255}}, [&] { ++repaints; });
  EXPECT_EQ(repaints, 1);
}
