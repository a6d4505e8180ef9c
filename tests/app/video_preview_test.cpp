// The video file frame reader on small videos made by the test, and the RGBA copy of a decoded
// picture with its stride rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "app/jobs_camera.h"
#include "app/steps.h"
#include "headless.h"
#include "results/video_preview.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "video_test_support.h"

namespace fs = std::filesystem;
using video_preview::bgrx_to_rgba;
using video_preview::open_video_reader;
using video_preview::read_video_frame;

namespace {

// Frame i: the top half red, the bottom half grey at luma 40 + 70 i.
void red_over_grey(int i, AVFrame& f) {
  // Luma 81 with chroma 90 and 240 is red in limited-range YUV, where black is 16 and white 235.
  // Red stands apart from grey, so an upside-down picture or swapped red and blue cannot pass.
  video_test::fill_yuv(f, 0, 0, f.width, f.height / 2, 81, 90, 240);
  // Luma is 40, 110 and 180 for frames 0, 1 and 2, and chroma 128 is neutral. The cast holds up to
  // i = 3 (250); i = 4 would give 320 and wrap to 64, a grey close to frame 0's.
  video_test::fill_yuv(f, 0, f.height / 2, f.width, f.height / 2, static_cast<std::uint8_t>(40 + 70 * i), 128, 128);
}

struct Pixel {
  int r, g, b, a;
};
// Assumes rows packed without padding and does no bounds check, so the callers assert the frame's
// size first. In a 64-wide frame, (32, 8) starts at byte (8 × 64 + 32) × 4 = 2176.
Pixel at(const RgbaFrame& f, std::uint32_t x, std::uint32_t y) {
  const auto* p = f.rgba.data() + (static_cast<std::size_t>(y) * f.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

class VideoFiles : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) { return data_.root() / name; }
  test_support::TempDataDir data_;
};

}  // namespace

TEST_F(VideoFiles, FramesComeUprightInOrderThenNothingEveryTime) {
  const auto path = file("three.mp4");
  video_test::write_mp4(path, 64, 48, 3, red_over_grey);
  auto reader = open_video_reader(path);
  ASSERT_TRUE(reader.has_value()) << reader.error().text;
  EXPECT_EQ(reader->width(), 64u);
  EXPECT_EQ(reader->height(), 48u);
  for (int i = 0; i < 3; ++i) {
    // The result has two layers: the outer one is empty on a read error, the inner one when the
    // video has simply ended.
    auto frame = read_video_frame(*reader);
    ASSERT_TRUE(frame.has_value()) << frame.error().text;
    ASSERT_TRUE(frame->has_value()) << "frame " << i;
    const RgbaFrame& f = **frame;
    ASSERT_EQ(f.width, 64u);
    ASSERT_EQ(f.height, 48u);
    ASSERT_EQ(f.rgba.size(), 64u * 48u * 4u);
    // Starts at the first alpha byte and steps a whole pixel, so every pixel must be opaque.
    for (std::size_t k = 3; k < f.rgba.size(); k += 4) ASSERT_EQ(f.rgba[k], 255);
    // The halves meet at row 24. Rows 8 and 40 lie well inside them, out of reach of the blur that
    // compression leaves at the edge.
    Pixel top = at(f, 32, 8), bottom = at(f, 32, 40);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.g, 60);
    EXPECT_LT(top.b, 60);
    // Stretches luma 16–235 to 0–255: frames 0, 1 and 2 give 27, 109 and 190. The steps of about
    // 80 are far wider than the tolerance of 20, so a repeated, skipped or reordered frame fails.
    const int grey = ((40 + 70 * i) - 16) * 255 / 219;
    EXPECT_NEAR(bottom.r, grey, 20) << "frame " << i;
    EXPECT_NEAR(bottom.g, grey, 20);
    EXPECT_NEAR(bottom.b, grey, 20);
  }
  // Reading past the end must stay harmless: each further call succeeds with no frame instead of
  // turning into an error.
  for (int again = 0; again < 3; ++again) {
    auto end = read_video_frame(*reader);
    ASSERT_TRUE(end.has_value()) << end.error().text;
    EXPECT_FALSE(end->has_value());
  }
}

TEST_F(VideoFiles, SizeLimitsAndUnreadableFiles) {
  // A full HD clip opens at its size and gives full-size frames.
  const auto hd = file("hd.mp4");
  // 1080 is not a multiple of 16, so a decoder may hold extra rows below the picture. The byte
  // count checked further down shows that none of them reach the caller.
  video_test::write_mp4(hd, 1920, 1080, 1, red_over_grey);
  auto reader = open_video_reader(hd);
  ASSERT_TRUE(reader.has_value()) << reader.error().text;
  EXPECT_EQ(reader->width(), 1920u);
  EXPECT_EQ(reader->height(), 1080u);
  auto frame = read_video_frame(*reader);
  ASSERT_TRUE(frame.has_value() && frame->has_value());
  EXPECT_EQ((*frame)->rgba.size(), 1920u * 1080u * 4u);

  // The limit is 8192 for each side, inclusive. The two refused sizes pair 8193 with a mere 16, so
  // it is the side that is refused and not the area.
  struct Case {
    int width, height;
    bool opens;
  } cases[] = {{8192, 8192, true}, {8193, 16, false}, {16, 8193, false}, {1, 1, true}};
  for (const auto& c : cases) {
    const auto path = file("declared-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".avi");
    // Only the size is declared and no picture is encoded; one 8192 x 8192 RGBA frame alone would
    // take 268 MB.
    video_test::write_header_only(path, c.width, c.height);
    auto r = open_video_reader(path);
    ASSERT_EQ(r.has_value(), c.opens) << c.width << "x" << c.height << ": " << (r ? "" : r.error().text);
    if (c.opens) {
      EXPECT_EQ(r->width(), static_cast<std::uint32_t>(c.width));
      EXPECT_EQ(r->height(), static_cast<std::uint32_t>(c.height));
      // No frame in the file: the end straight away.
      auto none = read_video_frame(*r);
      ASSERT_TRUE(none.has_value()) << none.error().text;
      EXPECT_FALSE(none->has_value());
    } else {
      EXPECT_EQ(r.error().text, "Video dimensions are not supported");
    }
  }

  EXPECT_FALSE(open_video_reader(file("missing.mp4")).has_value());
  const auto text = file("notes.mp4");
  // The temporary stream is destroyed at the end of this statement, so the text is written out and
  // the file closed before the reader opens it.
  std::ofstream(text) << "not a video at all";
  EXPECT_FALSE(open_video_reader(text).has_value());
  // A name that reads like another protocol is still only a local file name.
  EXPECT_FALSE(open_video_reader("http://127.0.0.1:9/clip.mp4").has_value());
}

TEST(VideoFrameCopy, StrideRules) {
  // Two rows of two pixels, B G R X; row r pixel c holds blue = 10 r + c, green = 100, red = 200 + c.
  auto rows = [](std::size_t pitch, bool bottom_up) {
    // The 0xEE filler stays in the padding after each row's 8 pixel bytes, so a copy that takes
    // padding for pixels does not match the expected picture.
    std::vector<std::uint8_t> b(pitch * 2, 0xEE);
    for (int r = 0; r < 2; ++r) {
      // Bottom-up storage puts picture row 0 last in the buffer; the expected result is the same
      // upright picture either way.
      const int stored = bottom_up ? 1 - r : r;
      for (int c = 0; c < 2; ++c) {
        auto* p = b.data() + stored * pitch + c * 4;
        p[0] = static_cast<std::uint8_t>(10 * r + c);
        p[1] = 100;
        p[2] = static_cast<std::uint8_t>(200 + c);
        // The unused fourth byte is 0, so the 255 expected as alpha has to be set by the
        // conversion and cannot be copied from the source.
        p[3] = 0;
      }
    }
    return b;
  };
  auto short_rows = rows(12, false);
  // Cuts 24 bytes to 20. Both rows' pixels (bytes 0–7 and 12–19) are still there and only the last
  // padding is gone, yet an error is expected: the buffer must hold stride × height bytes.
  short_rows.resize(short_rows.size() - 4);
  const std::vector<std::uint8_t> upright = {200, 100, 0, 255, 201, 100, 1, 255, 200, 100, 10, 255, 201, 100, 11, 255};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Negative means bottom-up. A stride smaller than the 8 bytes of a row (4 or 0 here) is
    // expected to be read as tightly packed rows. The two extreme values test the arithmetic: the
    // minimum has no positive counterpart in 64 bits, and the maximum times two rows does not fit.
    std::int64_t stride;
    // Null marks a case that must convert to the upright picture.
    const char* error;
  } cases[] = {
      {"top-down", rows(8, false), 8, nullptr},
      {"bottom-up", rows(8, true), -8, nullptr},
      {"padded pitch", rows(12, false), 12, nullptr},
      {"padded bottom-up", rows(16, true), -16, nullptr},
      {"stride under a row", rows(8, false), 4, nullptr},
      {"no stride reported", rows(8, false), 0, nullptr},
      {"short buffer", short_rows, 12, "Video frame is shorter than its reported size"},
      {"stride overflows", rows(8, false), std::numeric_limits<std::int64_t>::min(),
       "Video frame is shorter than its reported size"},
      {"stride beyond the buffer", rows(8, false), std::numeric_limits<std::int64_t>::max(),
       "Video frame is shorter than its reported size"},
      {"empty", {}, 8, "Video frame is empty"},
  };
  for (const auto& c : cases) {
    auto f = bgrx_to_rgba(c.bytes, 2, 2, c.stride);
    if (c.error) {
      ASSERT_FALSE(f.has_value()) << c.name;
      EXPECT_EQ(f.error().text, c.error) << c.name;
    } else {
      ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().text;
      EXPECT_EQ(f->width, 2u);
      EXPECT_EQ(f->height, 2u);
      EXPECT_EQ(f->rgba, upright) << c.name;
    }
  }
}

// ---- the in-app preview ----

namespace {

using namespace std::chrono_literals;

// The grey of the bottom half of the texture's picture (frame i of red_over_grey shows about
// (40 + 70 i - 16) × 255 / 219).
int bottom_grey(const app::App& a) {
  // The texture must exist, so callers assert that first or know that a frame has been shown.
  const auto& t = *a.camera.video_preview_texture;
  auto pixels = t.read_rgba().value();
  // Samples the middle of the second row from the bottom: row 46, column 32 in a 64 x 48 picture.
  // Red alone is enough, as the three channels of a grey are about equal.
  const std::size_t at = (static_cast<std::size_t>(t.height() - 2) * t.width() + t.width() / 2) * 4;
  return pixels[at];
}
int grey_of(int i) { return ((40 + 70 * i) - 16) * 255 / 219; }

// One frame of the preview step at `now`; returns the repaint it asked for.
std::optional<std::chrono::milliseconds> step(app::App& a, app::Instant now) {
  // A new Frame for each call, so a repaint left over from an earlier step cannot be mistaken for
  // this one's. An empty result means that no repaint was asked for.
  app::Frame f;
  f.now = now;
  app::frame_video_preview(a, f);
  return f.repaint_after;
}

void controls(headless::Gui& gui, app::App& a, const fs::path& path, app::Instant now) {
  // Two frames, so that the window's layout has settled; the probes hold the second one.
  gui.frames(2, [&] {
    probe_log::clear();
    ImGui::Begin("player");
    app::toggle_video_preview(a, path, now);
    ImGui::End();
  });
}

// Draws the controls once to learn where the button is, then clicks its centre while the same
// window is drawn again. A missing button ends only this helper and not the test, so callers check
// the state afterwards.
void press(headless::Gui& gui, app::App& a, const fs::path& path, app::Instant now, const char* button) {
  controls(gui, a, path, now);
  const auto* b = probe_log::find(ui::probe::Item::Kind::Button, button);
  ASSERT_NE(b, nullptr) << button;
  const ImVec2 centre((b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2);
  gui.click(centre, [&] {
    ImGui::Begin("player");
    app::toggle_video_preview(a, path, now);
    ImGui::End();
  });
}

class VideoPreviewApp : public VideoFiles {
 protected:
  void SetUp() override { probe_log::set_recording(true); }
  // Recording is not tied to the fixture object, so it is switched off here, which also runs after
  // a failed assertion.
  void TearDown() override { probe_log::set_recording(false); }
  headless::Gui gui_;
  // Declared after gui_ and therefore destroyed before it, so the preview texture held in the app
  // does not outlive the GUI.
  app::App app_;
  // Fixed once; the tests pass offsets from it as the current time, so playback timing is checked
  // without sleeping.
  const app::Instant t0_ = app::Clock::now();
};

}  // namespace

TEST_F(VideoPreviewApp, PlaysAtMostEvery33MsAndKeepsTheLastFrame) {
  const auto clip = file("clip.mp4");
  video_test::write_mp4(clip, 64, 48, 3, red_over_grey);
  app_.shell.page_id = "processing";
  press(gui_, app_, clip, t0_, "Play in app (silent)");
  auto& c = app_.camera;
  ASSERT_TRUE(c.video_preview_playing) << c.video_preview_status;
  ASSERT_TRUE(c.video_preview_texture.has_value());
  EXPECT_EQ(c.video_preview_texture->width(), 64);
  EXPECT_EQ(app_.frame.video_frame_at, t0_);
  // The press itself has already read and shown frame 0; no preview step has run yet.
  EXPECT_NEAR(bottom_grey(app_), grey_of(0), 20);
  controls(gui_, app_, clip, t0_);
  EXPECT_NE(probe_log::find(ui::probe::Item::Kind::Pill, "PLAYING IN APP"), nullptr);

  // Too early: the same frame, and a repaint soon.
  EXPECT_EQ(step(app_, t0_ + 20ms), 16ms);
  EXPECT_NEAR(bottom_grey(app_), grey_of(0), 20);
  // Exactly 33 ms after the last frame counts as due.
  EXPECT_EQ(step(app_, t0_ + 33ms), 16ms);
  EXPECT_NEAR(bottom_grey(app_), grey_of(1), 20);
  EXPECT_EQ(app_.frame.video_frame_at, t0_ + 33ms);
  // Pages that do not show videos do not advance it.
  app_.shell.page_id = "events";
  EXPECT_EQ(step(app_, t0_ + 100ms), std::nullopt);
  EXPECT_NEAR(bottom_grey(app_), grey_of(1), 20);
  app_.shell.page_id = "booth";
  step(app_, t0_ + 100ms);
  // 67 ms have passed since frame 1, time enough for two frames, but only one is taken: late
  // playback does not skip ahead. Skipping would have run into the end here.
  EXPECT_NEAR(bottom_grey(app_), grey_of(2), 20);
  // The end: playing stops, the last frame stays, the controls say so.
  step(app_, t0_ + 140ms);
  // Frame 2 was the last, but the end shows only when the next read, 40 ms later, finds nothing.
  EXPECT_FALSE(c.video_preview_playing);
  ASSERT_TRUE(c.video_preview_texture.has_value());
  EXPECT_NEAR(bottom_grey(app_), grey_of(2), 20);
  // Without a repaint request a finished preview does not keep the window loop awake.
  EXPECT_EQ(step(app_, t0_ + 200ms), std::nullopt);
  // Reaching the end is not an error, so there is no message.
  EXPECT_TRUE(c.video_preview_status.empty());
  controls(gui_, app_, clip, t0_);
  EXPECT_NE(probe_log::find(ui::probe::Item::Kind::Pill, "PREVIEW PAUSED"), nullptr);

  press(gui_, app_, clip, t0_, "Stop preview");
  // Stopping, unlike reaching the end, drops the picture, path, reader and frame time together,
  // and the controls offer Play again.
  EXPECT_FALSE(c.video_preview_texture.has_value());
  EXPECT_FALSE(c.video_preview_path.has_value());
  EXPECT_FALSE(c.video_preview_reader.has_value());
  EXPECT_FALSE(app_.frame.video_frame_at.has_value());
  controls(gui_, app_, clip, t0_);
  EXPECT_NE(probe_log::find(ui::probe::Item::Kind::Button, "Play in app (silent)"), nullptr);
}

TEST_F(VideoPreviewApp, EmptyAndBrokenVideosAndSwitchingVideos) {
  auto& c = app_.camera;
  const auto empty = file("empty.avi");
  video_test::write_header_only(empty, 64, 48);
  app::start_video_preview(app_, empty, t0_);
  // Starting reads the first frame at once, so a video without frames is reported here and not at
  // a later step.
  EXPECT_EQ(c.video_preview_status, "Video has no frames");
  EXPECT_FALSE(c.video_preview_texture.has_value());
  EXPECT_FALSE(c.video_preview_playing);
  EXPECT_FALSE(c.video_preview_reader.has_value());
  controls(gui_, app_, empty, t0_);
  EXPECT_NE(probe_log::find(ui::probe::Item::Kind::Label, "Video has no frames"), nullptr);

  app::start_video_preview(app_, file("missing.mp4"), t0_);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(c.video_preview_status.rfind("Could not open video: ", 0), 0u) << c.video_preview_status;

  // A second video while the first plays: the first stops, the second shows.
  const auto first = file("first.mp4"), second = file("second.mp4");
  video_test::write_mp4(first, 64, 48, 3, red_over_grey);
  video_test::write_mp4(second, 32, 16, 2, red_over_grey);
  app::start_video_preview(app_, first, t0_);
  ASSERT_TRUE(c.video_preview_playing);
  // A successful start clears the message left by the failed one before it.
  EXPECT_TRUE(c.video_preview_status.empty());
  // The controls are drawn for a path other than the playing one, so they must offer Play and not
  // claim to be playing.
  controls(gui_, app_, second, t0_);
  EXPECT_EQ(probe_log::find(ui::probe::Item::Kind::Pill, "PLAYING IN APP"), nullptr);
  press(gui_, app_, second, t0_ + 5ms, "Play in app (silent)");
  ASSERT_TRUE(c.video_preview_playing);
  EXPECT_EQ(*c.video_preview_path, second);
  // The widths differ (64 and 32), so this shows that the picture was replaced along with the
  // path.
  EXPECT_EQ(c.video_preview_texture->width(), 32);
  // The frame clock restarts with the second video; the first one's time is not carried over.
  EXPECT_EQ(app_.frame.video_frame_at, t0_ + 5ms);
}
