// Still and studio captures through the fake helper and the synthetic webcam, the fitting of a
// photo to its resolution class, the webcam preferences and the DSLR settings round trip.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "camera/camera_capture.h"
#include "camera/camera_jpeg.h"
#include "camera/camera_settings.h"
#include "camera_test_support.h"
#include "image/codec.h"
#include "platform/synthetic_camera.h"
#include "test_support.h"

using camera::CameraHelperKind;
using camera::WebcamResolution;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A flat picture with a bright dot in every seventh row of its middle column, encoded at quality
// 90.
std::vector<std::uint8_t> make_jpeg(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img(w, h, 90, 120, 150, 255);
  for (std::uint32_t y = 0; y < h; y += 7) img.at(w / 2, y)[0] = 255;
  return image::encode_jpeg(img, 90).value();
}

camera::jpeg::Header header_of(const std::vector<std::uint8_t>& jpeg) {
  return camera::jpeg::read_header(jpeg).value();
}

// A small JPEG whose frame header claims another size (nothing behind it decodes to that size).
std::vector<std::uint8_t> jpeg_claiming(std::uint16_t w, std::uint16_t h) {
  auto bytes = make_jpeg(16, 16);
  // The search starts after the two-byte start marker. The bound keeps i + 8, the last byte
  // written below, inside the data.
  for (std::size_t i = 2; i + 8 < bytes.size(); ++i) {
    // 0xffc0 and 0xffc2 start the frame header of baseline and progressive JPEGs. After the marker
    // come two length bytes and one precision byte, so the height is at i + 5 and the width at i +
    // 7, high byte first: 10000 is 0x2710 and is stored as 0x27, 0x10.
    if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
      bytes[i + 5] = static_cast<std::uint8_t>(h >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(h & 0xff);
      bytes[i + 7] = static_cast<std::uint8_t>(w >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(w & 0xff);
      break;
    }
  }
  return bytes;
}

using test_support::ScopedEnv;

}  // namespace

// The shorter side is brought down to the class and the other keeps the proportion: 6000x4000
// scaled by 1080 / 4000 = 0.27 gives 1620x1080, and 3000x4000 scaled by 720 / 3000 = 0.24 gives
// 720x960. Upright photos follow the same rule, so 2160x3840 already fits K4.
TEST(CameraFit, PhotosAreFittedToTheirClass) {
  struct Case {
    std::uint32_t w, h;
    WebcamResolution r;
    std::uint32_t out_w, out_h;
    bool same_bytes;
  } cases[] = {
      {3840, 2160, WebcamResolution::K4, 3840, 2160, true},  {3840, 2160, WebcamResolution::P1080, 1920, 1080, false},
      {2160, 3840, WebcamResolution::K4, 2160, 3840, true},  {6000, 4000, WebcamResolution::P1080, 1620, 1080, false},
      {3000, 4000, WebcamResolution::P720, 720, 960, false}, {1920, 1080, WebcamResolution::P1080, 1920, 1080, true},
  };
  for (const auto& c : cases) {
    auto in = make_jpeg(c.w, c.h);
    auto out = camera::fit_jpeg_to_resolution(in, c.r);
    ASSERT_TRUE(out.has_value()) << c.w << "x" << c.h << ": " << out.error().text;
    // A photo that fits must come back byte for byte, because encoding it again would cost quality
    // for nothing.
    EXPECT_EQ(*out == in, c.same_bytes) << c.w << "x" << c.h;
    auto h = header_of(*out);
    EXPECT_EQ(h.width, c.out_w);
    EXPECT_EQ(h.height, c.out_h);
  }
}

TEST(CameraFit, SizeAndDimensionLimits) {
  // Empty input is reported with the same text as input that is too large.
  EXPECT_EQ(camera::fit_jpeg_to_resolution({}, WebcamResolution::K4).error().text, "camera image exceeds size limit");
  // 26,214,400 is 25 * 1024 * 1024, so this is one byte over. The three bytes set below are how a
  // JPEG starts, which leaves the size as the reason for the refusal.
  std::vector<std::uint8_t> huge(26'214'401, 0);
  huge[0] = 0xff;
  huge[1] = 0xd8;
  huge[2] = 0xff;
  EXPECT_EQ(camera::fit_jpeg_to_resolution(huge, WebcamResolution::K4).error().text, "camera image exceeds size limit");
  // The claimed size alone decides here: 10000x6001 is refused, while 10000x6000, which is
  // 60,000,000 pixels, is accepted below.
  EXPECT_EQ(camera::fit_jpeg_to_resolution(jpeg_claiming(10000, 6001), WebcamResolution::K4).error().text,
            "camera image dimensions are invalid");
  auto at_limit = camera::fit_jpeg_to_resolution(jpeg_claiming(10000, 6000), WebcamResolution::K4);
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().text;  // the decoder fills in the missing data
  // Scaling by 2160 / 6000 = 0.36 takes the width from 10000 to 3600.
  EXPECT_EQ(header_of(*at_limit).width, 3600u);
  EXPECT_EQ(header_of(*at_limit).height, 2160u);
  EXPECT_FALSE(camera::fit_jpeg_to_resolution({0x89, 'P', 'N', 'G'}, WebcamResolution::K4).has_value());
}

// A rating holds whether the stream exceeds the class and how far it is from it, as the sum of
// both side differences. For 1280x720 against 1920x1080 that is 640 + 360 = 1000, and for
// 2592x1944 it is 672 + 864 = 1536.
TEST(CameraFit, PhotoStreamRatingPrefersNotExceedingThenNearest) {
  using S = std::optional<platform::FrameSize>;
  EXPECT_EQ(camera::rate_photo_stream(S({1920, 1080}), WebcamResolution::P1080), (camera::PhotoStreamRating{false, 0}));
  EXPECT_EQ(camera::rate_photo_stream(S({1280, 720}), WebcamResolution::P1080),
            (camera::PhotoStreamRating{false, 1000}));
  EXPECT_EQ(camera::rate_photo_stream(S({2592, 1944}), WebcamResolution::P1080),
            (camera::PhotoStreamRating{true, 1536}));
  // A stream with a zero side or an unknown size gets no rating, so it can never be chosen by one.
  EXPECT_FALSE(camera::rate_photo_stream(S({0, 720}), WebcamResolution::P1080).has_value());
  EXPECT_FALSE(camera::rate_photo_stream(std::nullopt, WebcamResolution::P1080).has_value());
  EXPECT_EQ(camera::best_photo_stream({S({2592, 1944}), S({1920, 1080}), S({1280, 720})}, WebcamResolution::P1080), 1u);
  // The result is an index into the list as given: the entry without a size is passed over but
  // still counts, which makes the answer 2 and not 1.
  EXPECT_EQ(camera::best_photo_stream({S({2592, 1944}), std::nullopt, S({1280, 720})}, WebcamResolution::P1080), 2u);
}

TEST(CameraCapture, HelperStillIsFittedAndItsFolderRemoved) {
  camera_test::FakeHelpers fake;
  fake.script({{"capture_size", {3840, 2160}}}, CameraHelperKind::Nikon);
  // The part before the first colon selects the helper. The rest, "body:7", is handed on unchanged
  // with its own colon, as the logged command shows.
  auto jpeg = camera::capture_photo(std::string("nikon:body:7"), WebcamResolution::P1080);
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
  auto h = header_of(*jpeg);
  EXPECT_EQ(h.width, 1920u);
  EXPECT_EQ(h.height, 1080u);
  auto log = fake.log(CameraHelperKind::Nikon);
  // Stops the test before log[1] is read from a log that is too short.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1],
            "{\"autoFocus\":true,\"camera\":\"body:7\",\"captureFormat\":\"jpeg\",\"command\":\"studio-capture\"}");
  auto roots = fake.media_roots(CameraHelperKind::Nikon);
  ASSERT_EQ(roots.size(), 1u);
  // The capture folder has this prefix for a Nikon camera as well. It must be gone once the photo
  // has been returned, since the photo is then held in memory.
  EXPECT_EQ(roots[0].filename().string().rfind("brivantis-canon-", 0), 0u);
  EXPECT_FALSE(fs::exists(roots[0]));
  EXPECT_FALSE(fake.any_alive(CameraHelperKind::Nikon));
}

// The helper's reply is not taken at its word. The path must lead to a regular file inside the
// capture folder, so a file elsewhere, a link and a directory are all refused, and the content
// must start like a JPEG. An error sent by the helper reaches the caller with its text unchanged.
TEST(CameraCapture, HelperFileFaults) {
  struct Case {
    json step;
    std::string error;
  } cases[] = {
      {{{"path", "outside"}}, "Invalid file from camera helper"},
      {{{"path", "link"}}, "Invalid file from camera helper"},
      {{{"path", "subdir"}}, "Invalid file from camera helper"},
      {{{"path", "number"}}, "Camera helper did not return path"},
      {{{"ok", false}, {"error", "Lens cap on"}}, "Lens cap on"},
      {{{"content", "GIF89a"}}, "Invalid Canon JPEG"},
      {{{"content", "ab"}}, "Invalid Canon JPEG"},
  };
  for (const auto& c : cases) {
    // A new set of helpers for each case means that the first media root and the processes checked
    // below belong to this case.
    camera_test::FakeHelpers fake;
    fake.script({{"steps", {{"studio-capture", json::array({c.step})}}}});
    auto jpeg = camera::capture_photo(std::string("canon:body"), WebcamResolution::K4);
    ASSERT_FALSE(jpeg.has_value()) << c.step.dump();
    EXPECT_EQ(jpeg.error().text, c.error);
    // A failed capture must clean up just as a successful one does: folder removed, helper ended.
    EXPECT_FALSE(fs::exists(fake.media_roots()[0]));
    EXPECT_FALSE(fake.any_alive());
  }
}

TEST(CameraCapture, StudioCapturesHandTheirFilesToTheImport) {
  camera_test::FakeHelpers fake;
  std::vector<std::pair<fs::path, std::optional<fs::path>>> imported;
  // The files are checked inside the callback because they exist only while it runs; the capture
  // folder is removed afterwards. An import therefore has to copy or move what it wants to keep.
  // The value it returns becomes the result of the capture.
  camera::StudioImport import = [&](const fs::path& raw, const std::optional<fs::path>& jpeg) -> core::Result<json> {
    EXPECT_TRUE(fs::is_regular_file(raw));
    if (jpeg) {
      EXPECT_TRUE(fs::is_regular_file(*jpeg));
    }
    imported.emplace_back(raw, jpeg);
    return json{{"id", "original-1"}};
  };
  auto raw = camera::capture_studio_photo("canon:body", false, import);
  ASSERT_TRUE(raw.has_value()) << raw.error().text;
  EXPECT_EQ((*raw)["id"], "original-1");
  auto both = camera::capture_studio_photo("canon:body", true, import);
  ASSERT_TRUE(both.has_value()) << both.error().text;
  ASSERT_EQ(imported.size(), 2u);
  // With false only the RAW file is handed over. With true the JPEG comes along as the second
  // argument, in the same call.
  EXPECT_EQ(imported[0].first.extension(), ".cr3");
  EXPECT_FALSE(imported[0].second.has_value());
  ASSERT_TRUE(imported[1].second.has_value());
  EXPECT_EQ(imported[1].second->extension(), ".jpg");
  auto log = fake.log();
  // The log is searched instead of indexed, so other commands may come before or between the
  // captures.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "{\"camera\":\"body\",\"captureFormat\":\"raw\",\"command\":\"studio-capture\"}"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "{\"camera\":\"body\",\"captureFormat\":\"jpeg-raw\",\"command\":\"studio-capture\"}"),
            log.end());
  for (const auto& root : fake.media_roots()) EXPECT_FALSE(fs::exists(root));

  camera_test::FakeHelpers lacking;
  lacking.script({{"steps", {{"studio-capture", json::array({{{"path", "none"}}})}}}});
  // Emptied so that the check below shows the import was not called for a reply without a path.
  imported.clear();
  auto missing = camera::capture_studio_photo("canon:body", true, import);
  EXPECT_EQ(missing.error().text, "Camera helper did not return path");
  EXPECT_TRUE(imported.empty());
  EXPECT_FALSE(fs::exists(lacking.media_roots()[0]));

  // RAW files come only through a Canon or Nikon helper, so a webcam's device path is refused.
  EXPECT_EQ(camera::capture_studio_photo("/dev/video0", false, import).error().text,
            "RAW capture requires a selected Canon or Nikon USB camera on Linux");
}

TEST(CameraCapture, SyntheticWebcamStillMatchesTheClass) {
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=640x480,1280x720,1920x1080,3840x2160;fps=60");
  struct Case {
    WebcamResolution r;
    std::uint32_t w, h;
  } cases[] = {{WebcamResolution::P720, 1280, 720}, {WebcamResolution::P1080, 1920, 1080}};
  // Both wanted sizes are among those the camera offers, so the photo is taken at exactly that
  // size and no fitting is needed.
  for (const auto& c : cases) {
    auto jpeg = camera::capture_photo(std::nullopt, c.r);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
    auto fitted = camera::fit_jpeg_to_resolution(*jpeg, c.r);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(*fitted, *jpeg);  // already within its class
    auto h = header_of(*fitted);
    EXPECT_EQ(h.width, c.w);
    EXPECT_EQ(h.height, c.h);
  }
  // Only the largest size offered: the photo is taken there and fitted down afterwards.
  ScopedEnv big(platform::kSyntheticCameraVar, "sizes=3840x2160;fps=60");
  auto jpeg = camera::capture_photo(std::nullopt, WebcamResolution::P720);
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
  auto h = header_of(camera::fit_jpeg_to_resolution(*jpeg, WebcamResolution::P720).value());
  // 3840x2160 divided by 3 is 1280x720, so the proportion is kept exactly.
  EXPECT_EQ(h.width, 1280u);
  EXPECT_EQ(h.height, 720u);
}

// Guards against a photo being served from an earlier capture: the synthetic camera puts a running
// counter into its picture, and the counter must grow from shot to shot, also across restarts.
TEST(CameraCapture, EveryPhotoIsANewFrameOfTheCamera) {
  // Three photos in a row, as a three-shot strip takes them, each through a fresh start of the camera.
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=640x480;fps=30;format=rgba");
  std::vector<std::uint64_t> counters;
  for (int shot = 0; shot < 3; ++shot) {
    auto jpeg = camera::capture_photo(std::nullopt, WebcamResolution::P720);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text;
    // The counter is part of the picture itself, so the JPEG has to be decoded before it can be
    // read.
    auto rgba = image::decode(std::span(jpeg->data(), jpeg->size()));
    ASSERT_TRUE(rgba);
    auto counter = platform::synthetic_frame_counter(rgba->pixels, rgba->width, rgba->height);
    ASSERT_TRUE(counter) << "shot " << shot;
    if (!counters.empty()) {
      // Strictly greater, because an equal counter would mean the same frame was used twice.
      EXPECT_GT(*counter, counters.back()) << "shot " << shot;
    }
    counters.push_back(*counter);
  }
}

TEST(CameraCapture, SyntheticWebcamFaults) {
  camera_test::FakeHelpers config;
  // Shortens the wait for a frame so that the stalled camera below costs 300 ms at most.
  config.configure([](camera::HelperConfig& c) { c.still_frame_wait = std::chrono::milliseconds(300); });
  ScopedEnv env(platform::kSyntheticCameraVar, "fail=start");
  EXPECT_EQ(camera::capture_photo(std::nullopt, WebcamResolution::K4).error().text, "Synthetic camera failed to start");
  ScopedEnv stalled(platform::kSyntheticCameraVar, "stall_after=0");
  // A camera that starts but sends no frames gets another text than one that fails to start.
  EXPECT_EQ(camera::capture_photo(std::nullopt, WebcamResolution::K4).error().text, "Camera did not deliver a photo");
  // A camera that holds the capture longer than its deadline is given up on.
  config.configure([](camera::HelperConfig& c) { c.webcam_capture_timeout = std::chrono::milliseconds(50); });
  // The deadline for the whole capture has its own text, ending in "in time", which tells it apart
  // from the wait for a single frame.
  EXPECT_EQ(camera::capture_photo(std::nullopt, WebcamResolution::K4).error().text,
            "Camera did not deliver a photo in time");
  // A camera that is not there is told apart with the usual deadline (the 50 ms one above would
  // end the search first on a loaded machine).
  config.configure([](camera::HelperConfig& c) { c.webcam_capture_timeout = std::chrono::seconds(20); });
  ScopedEnv other(platform::kSyntheticCameraVar, "1");
  EXPECT_EQ(
      camera::capture_photo(std::string("\\\\?\\usb#vid_0000&pid_0000&mi_00#9-9#{x}\\global"), WebcamResolution::K4)
          .error()
          .text,
      "The selected camera is not connected");
}

TEST(WebcamSettings, ReadingRules) {
  using camera::WebcamSettings;
  // A case without settings is one that must be refused. A list may stop early, and what it leaves
  // out takes the defaults, K4 and a mirrored preview. The resolution may also be an object with
  // the name as its key and null as the value. Unlike the screen settings, this document refuses
  // unknown members, and names must match in case, so "4K" fails.
  struct Case {
    const char* text;
    std::optional<WebcamSettings> settings;
  } cases[] = {
      {"{}", WebcamSettings{}},
      {"{\"mirror_preview\":false}", WebcamSettings{WebcamResolution::K4, false}},
      {"{\"resolution\":\"1080p\",\"mirror_preview\":false}", WebcamSettings{WebcamResolution::P1080, false}},
      {"{\"resolution\":{\"720p\":null}}", WebcamSettings{WebcamResolution::P720, true}},
      {"[\"720p\"]", WebcamSettings{WebcamResolution::P720, true}},
      {"[\"720p\",false]", WebcamSettings{WebcamResolution::P720, false}},
      {"[]", WebcamSettings{}},
      {"{\"resolution\":\"4K\"}", std::nullopt},
      {"{\"resolution\":\"720p\",\"extra\":1}", std::nullopt},
      {"{\"resolution\":\"720p\",\"resolution\":\"4k\"}", std::nullopt},
      {"{\"mirror_preview\":1}", std::nullopt},
      {"[\"720p\",true,1]", std::nullopt},
      {"\"720p\"", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = camera::parse_webcam_settings(c.text);
    EXPECT_EQ(got.has_value(), c.settings.has_value()) << c.text;
    // Compares the contents only when both sides have some; a mismatch has already been reported
    // above.
    if (got && c.settings) {
      EXPECT_EQ(*got, *c.settings) << c.text;
    }
  }
  // Spaces are valid JSON between members, so without the size limit this text would parse. Only
  // its length makes it fail.
  std::string big = "{\"resolution\":\"720p\"" + std::string(4096, ' ') + "}";
  EXPECT_EQ(camera::parse_webcam_settings(big).error().text, "webcam settings too large");
}

TEST(WebcamSettings, SaveAndLoadThroughTheStore) {
  test_support::TempDataDir data;
  EXPECT_EQ(camera::load_webcam_settings(data.data_dir()).value(), camera::WebcamSettings{});
  camera::WebcamSettings s{WebcamResolution::P1080, false};
  ASSERT_TRUE(camera::save_webcam_settings(data.data_dir(), s).has_value());
  // The exact stored text is pinned, and with it the key, the member names and their order.
  EXPECT_EQ(store::get_setting(data.data_dir() / "webcam-settings.json").value(),
            "{\"resolution\":\"1080p\",\"mirror_preview\":false}");
  EXPECT_EQ(camera::load_webcam_settings(data.data_dir()).value(), s);
}

TEST(DslrSettings, RoundTripThroughTheHelper) {
  camera_test::FakeHelpers fake;
  // Without a change the call reads the settings; with one it sends a settings-set command that
  // carries the changed name and value. Both return the camera's settings as the reply.
  auto read = camera::exchange_dslr_settings("canon:body", std::nullopt);
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ((*read)["iso"], 100);
  EXPECT_EQ(camera::kelvin_from_reply(*read), 5200u);
  auto set = camera::exchange_dslr_settings("canon:body", camera::CameraSettingChange{"iso", nlohmann::json(400)});
  ASSERT_TRUE(set.has_value()) << set.error().text;
  EXPECT_EQ((*set)["iso"], 400);
  auto log = fake.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "{\"camera\":\"body\",\"command\":\"settings-get\"}"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "{\"camera\":\"body\",\"command\":\"settings-set\",\"iso\":400}"),
            log.end());
  // Settings exchanges use folders with a prefix of their own and must remove them too.
  for (const auto& root : fake.media_roots()) {
    EXPECT_EQ(root.filename().string().rfind("brivantis-camera-settings-", 0), 0u);
    EXPECT_FALSE(fs::exists(root));
  }
  EXPECT_FALSE(fake.any_alive());

  // Counted before the bad request, so that the comparison afterwards shows whether a helper
  // process was started for it. Names are matched by case: "iso" worked above and "ISO" is
  // refused.
  auto starts = fake.pids().size();
  EXPECT_EQ(camera::exchange_dslr_settings("canon:body", camera::CameraSettingChange{"ISO", nlohmann::json(400)})
                .error()
                .text,
            "Unsupported camera setting");
  EXPECT_EQ(fake.pids().size(), starts);  // no helper was started
  EXPECT_EQ(camera::exchange_dslr_settings("/dev/video0", std::nullopt).error().text,
            "Select a Canon or Nikon USB camera on Linux");

  camera_test::FakeHelpers silent;
  silent.configure([](camera::HelperConfig& c) { c.settings_timeout = std::chrono::milliseconds(300); });
  // The helper hangs on the read, so the call can end only through its 300 ms timeout. The text
  // names Canon for a Nikon camera too, and the hung process must not outlive the call.
  silent.script({{"steps", {{"settings-get", json::array({{{"hang", true}}})}}}}, CameraHelperKind::Nikon);
  EXPECT_EQ(camera::exchange_dslr_settings("nikon:z", std::nullopt).error().text, "Canon helper did not respond");
  EXPECT_FALSE(silent.any_alive(CameraHelperKind::Nikon));
}

// Whole numbers from 2500 to 10000 are taken, both ends included. Anything else gives 5500: a
// number just outside, a fraction such as 5600.5, a number written as text, or no kelvin member at
// all.
TEST(DslrSettings, KelvinFromReply) {
  struct Case {
    json kelvin;
    unsigned expected;
  } cases[] = {{2500, 2500}, {10000, 10000}, {2499, 5500}, {10001, 5500}, {-1, 5500}, {5600.5, 5500}, {"5600", 5500}};
  for (const auto& c : cases) EXPECT_EQ(camera::kelvin_from_reply({{"kelvin", c.kelvin}}), c.expected) << c.kelvin;
  EXPECT_EQ(camera::kelvin_from_reply(json::object()), 5500u);
}
