// Clips made from a session (Live motion, Animated Template output) read back by giflib and FFmpeg,
// and the saved recordings of an Event: listing, export, Gallery upload against the fake back end
// and the gallery link.
#include "clips/animated.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/fsutil.h"
#include "clip_read_back.h"
#include "clips/clip_encoders.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "image/codec.h"
#include "platform/process.h"
#include "results/result_identity.h"
#include "results/video_preview.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using image::RgbaImage;
using Json = nlohmann::json;

// A colour without alpha: solid_template and shot add 255 themselves, so all pictures made from it
// are opaque.
struct Rgb {
  std::uint8_t r, g, b;
};

// A Template of w × h with a plain background and one slot in its middle half.
templates::TemplatePackage solid_template(std::uint32_t w, std::uint32_t h, Rgb bg) {
  templates::TemplatePackage p;
  // The slot starts a quarter in from each side and spans half of it, so 64 × 48 gives a slot at
  // (16, 12) of 32 × 24. The corners therefore show only the background and the centre shows only
  // the shot, which the pixel checks below rely on. Integer division rounds down.
  p.document = Json{{"width", w},
                    {"height", h},
                    {"imageUrl", "assets/bg.png"},
                    {"slots", Json::array({Json{{"x", w / 4}, {"y", h / 4}, {"width", w / 2}, {"height", h / 2}}})},
                    {"imageLayers", Json::array()}};
  // A 4 × 4 picture serves every Template size because it is one flat colour: scaling it cannot
  // change what a pixel check sees.
  p.assets["assets/bg.png"] = image::encode_png(RgbaImage(4, 4, bg.r, bg.g, bg.b, 255)).value();
  return p;
}

// One flat colour, so it stays recognisable however the slot scales or crops it.
RgbaImage shot(Rgb c) { return RgbaImage(32, 24, c.r, c.g, c.b, 255); }

using clip_read_back::ffprobe;
using clip_read_back::names_in;
using clip_read_back::read_all;
using clip_read_back::slurp;

// The grey level (full-range luma) at a point of every decoded frame.
std::vector<int> decoded_luma(const fs::path& p, std::uint32_t x, std::uint32_t y) {
  // An unreadable clip gives an empty list, not a failure, so callers must check the size before
  // they index the result.
  std::vector<int> out;
  auto reader = video_preview::open_video_reader(p);
  if (!reader) return out;
  for (;;) {
    auto f = video_preview::read_video_frame(*reader);
    // A read error and a result holding no frame both end the loop. A clip that breaks off
    // half-way thus shows up only as too few entries.
    if (!f || !*f) break;
    // Four bytes a pixel, row by row: point (2, 2) of a 64-wide frame is byte (2 × 64 + 2) × 4 + 1
    // = 521. The point must lie inside the frame, as nothing checks it here.
    out.push_back((**f).rgba[(std::size_t(y) * (**f).width + x) * 4 + 1]);  // green carries most luma
  }
  return out;
}

// Together with kShots these are the eight corners of the RGB cube, none used twice, so a single
// pixel tells which background or which shot is on screen.
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};
constexpr Rgb kShots[4] = {{0, 255, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// From two frames up the order has 2n - 2 entries, so four shots give six frames. Both ends are
// left out on the way back because a looping clip would otherwise show them twice running.
TEST(ClipOrder, BoomerangPlaysForwardThenBackWithoutRepeatingTheEnds) {
  using V = std::vector<std::size_t>;
  EXPECT_EQ(animated::boomerang_order(0), V{});
  EXPECT_EQ(animated::boomerang_order(1), V{0});
  EXPECT_EQ(animated::boomerang_order(2), (V{0, 1}));
  EXPECT_EQ(animated::boomerang_order(3), (V{0, 1, 2, 1}));
  EXPECT_EQ(animated::boomerang_order(4), (V{0, 1, 2, 3, 2, 1}));
}

TEST(ClipTemplates, FitToAnimationSize) {
  struct Case {
    int w, h, fw, fh;
  };
  // 1920 × 1080 shrinks by three; 500 × 500 already fits and is not enlarged. In the last case 3 ×
  // 0.64 = 1.92 comes out as a height of 2.
  for (Case c :
       {Case{1920, 1080, 640, 360}, Case{640, 480, 640, 480}, Case{500, 500, 500, 500}, Case{1000, 3, 640, 2}}) {
    auto fitted = animated::fit_animated_template(solid_template(c.w, c.h, kRed));
    ASSERT_TRUE(fitted) << c.w;
    EXPECT_EQ((*fitted->document)["width"], c.fw) << c.w << "x" << c.h;
    EXPECT_EQ((*fitted->document)["height"], c.fh) << c.w << "x" << c.h;
  }
  // Slots have to shrink by the same factor as the canvas, or the shots would land in the wrong
  // place: the slot is 960 wide before and 960 / 3 = 320 after.
  auto big = animated::fit_animated_template(solid_template(1920, 1080, kRed)).value();
  EXPECT_EQ((*big.document)["slots"][0]["x"], 160);  // 480 / 3
  EXPECT_EQ((*big.document)["slots"][0]["width"], 320);
  // What a Template editing session refuses is refused here too.
  using Change = void (*)(Json&);
  // Each entry spoils one property of an otherwise valid document. The lambdas capture nothing,
  // which is what lets them convert to the plain function pointer Change.
  const std::pair<const char*, Change> refused[] = {
      {"no slots", [](Json& d) { d.erase("slots"); }},
      {"slots not a list", [](Json& d) { d["slots"] = Json::object(); }},
      {"no width", [](Json& d) { d.erase("width"); }},
      {"width 0", [](Json& d) { d["width"] = 0; }},
      {"width 20001", [](Json& d) { d["width"] = 20001; }},
      {"width 640.5", [](Json& d) { d["width"] = 640.5; }},
      {"width as text", [](Json& d) { d["width"] = "640"; }},
      {"height -1", [](Json& d) { d["height"] = -1; }},
  };
  for (const auto& [what, change] : refused) {
    // Built anew for every case, so one case's damage cannot be the reason the next one is
    // refused.
    templates::TemplatePackage bad = solid_template(1920, 1080, kRed);
    change(*bad.document);
    auto fitted = animated::fit_animated_template(bad);
    ASSERT_FALSE(fitted) << what;
    // The error here is the text itself, unlike the clip functions below, whose error carries it
    // in a text member.
    EXPECT_EQ(fitted.error(), "Invalid Animated Template") << what;
  }
}

// Every test gets its own new folder, so names_in(dir.path()) lists only what that test wrote. The
// checks for leftover temporary files depend on this.
class ClipOutputs : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path out(const std::string& name) const { return dir.path() / name; }
};

TEST_F(ClipOutputs, LiveClipOfTwoFramesAt15FramesASecond) {
  // The inner braces make one shot of two frames, not two shots. Two frames is the least
  // compose_live_clip accepts.
  std::vector<animated::LiveShot> shots{{shot(kShots[0]), shot(kShots[1])}};
  ASSERT_TRUE(animated::compose_live_clip(shots, {solid_template(64, 48, kBlack)}, 15, out("live.mp4")));
  Json info = ffprobe(out("live.mp4"));
  // ffprobe() returns null when the file cannot be read; stopping here keeps the lines below from
  // indexing into nothing.
  ASSERT_TRUE(info.is_object());
  ASSERT_EQ(info["streams"].size(), 1u);
  EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(info["streams"][0]["r_frame_rate"], "15/1");
  // ffprobe reports this count as text, hence the quotes. It comes from decoding the frames, not
  // from what the container claims.
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "2");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"live.mp4"});  // no temporary file left
}

TEST_F(ClipOutputs, LiveClipCyclesTheTemplatesByShot) {
  // Three shots, two Templates (black and white backgrounds): the third shot uses the first again.
  std::vector<animated::LiveShot> shots{{shot(kShots[0])}, {shot(kShots[1])}, {shot(kShots[2])}};
  ASSERT_TRUE(animated::compose_live_clip(shots, {solid_template(64, 48, kBlack), solid_template(64, 48, kWhite)}, 15,
                                          out("live.mp4")));
  // Point (2, 2) lies outside the slot, which starts at (16, 12), so it shows the Template's
  // background and not the shot.
  auto corner = decoded_luma(out("live.mp4"), 2, 2);
  ASSERT_EQ(corner.size(), 3u);
  // H.264 is lossy, so black and white are checked with a margin of 40 levels at either end
  // instead of as exactly 0 and 255.
  EXPECT_LT(corner[0], 40);
  EXPECT_GT(corner[1], 215);
  EXPECT_LT(corner[2], 40);
}

TEST_F(ClipOutputs, LiveClipRefusals) {
  auto tpl = solid_template(64, 48, kBlack);
  EXPECT_EQ(animated::compose_live_clip({}, {tpl}, 15, out("a.mp4")).error().text,
            "Live motion needs at least two frames");
  // Frames are counted over all shots: one shot of one frame is refused, while the three
  // single-frame shots of the test above are accepted.
  EXPECT_EQ(animated::compose_live_clip({{shot(kRed)}}, {tpl}, 15, out("a.mp4")).error().text,
            "Live motion needs at least two frames");
  // Enough frames but no Template to put them in; the message is the same one.
  EXPECT_EQ(animated::compose_live_clip({{shot(kRed), shot(kRed)}}, {}, 15, out("a.mp4")).error().text,
            "Live motion needs at least two frames");
  // A composition failure is its own text and leaves nothing behind.
  templates::TemplatePackage broken = tpl;
  // The document still names assets/bg.png, so the input passes the count checks and fails only
  // when a frame is composed.
  broken.assets.clear();
  auto r = animated::compose_live_clip({{shot(kRed), shot(kRed)}}, {broken}, 15, out("a.mp4"));
  EXPECT_EQ(r.error().text, "MissingAsset(\"assets/bg.png\")");
  // All four refusals aimed at this folder, so the check covers each of them.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(ClipOutputs, GifOutputPlaysTheSequenceWithTemplatesByPosition) {
  std::vector<RgbaImage> shots;
  for (const Rgb& c : kShots) shots.push_back(shot(c));
  // Template 1 is smaller: its frames are fitted to the first frame's size by edge extension.
  ASSERT_TRUE(animated::render_animated_output(shots, {solid_template(40, 32, kRed), solid_template(20, 16, kBlue)},
                                               "gif", 0.5, out("animated.gif")));
  auto g = slurp(out("animated.gif"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->SWidth, 40);
  EXPECT_EQ(g->SHeight, 32);
  // Four shots played forward and back: 2 × 4 - 2 = 6 frames.
  ASSERT_EQ(g->ImageCount, 6);
  // The shot shown at each position, as boomerang_order(4) gives it. The two Templates alternate
  // along the same positions, so even frames are red and odd ones blue.
  const std::size_t played[6] = {0, 1, 2, 3, 2, 1};
  for (int k = 0; k < 6; ++k) {
    const SavedImage& s = g->SavedImages[k];
    ASSERT_EQ(s.ImageDesc.Width, 40) << k;
    ASSERT_EQ(s.ImageDesc.Height, 32) << k;
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), k, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 75) << k;  // 0.5 s is raised to 0.75 s
    const Rgb bg = k % 2 == 0 ? kRed : kBlue;
    // Raster byte 0 is the top left pixel, outside the slot in both Templates.
    EXPECT_EQ(s.RasterBits[0], animated::gif_palette_index(bg.r, bg.g, bg.b)) << k;
    const Rgb face = kShots[played[k]];
    // Rows are 40 pixels wide in every frame, the extended ones too. The large slot's centre is
    // (20, 16), index 660. The 20 × 16 picture sits at the top left with its slot centred on (10,
    // 8), index 330.
    const int centre = k % 2 == 0 ? 16 * 40 + 20 : 8 * 40 + 10;  // the slot of a 20 × 16 Template sits higher
    EXPECT_EQ(s.RasterBits[centre], animated::gif_palette_index(face.r, face.g, face.b)) << k;
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"animated.gif"});
}

TEST_F(ClipOutputs, FrameDurationLimitsAndTheMp4Rate) {
  std::vector<RgbaImage> shots{shot(kShots[0]), shot(kShots[1])};
  auto tpl = solid_template(40, 32, kRed);
  // Five seconds is cut to two, which GIF stores as 200 hundredths; the test above covers the
  // lower limit of 0.75 s.
  ASSERT_TRUE(animated::render_animated_output(shots, {tpl}, "gif", 5, out("slow.gif")));
  auto g = slurp(out("slow.gif"));
  ASSERT_TRUE(g);
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), 1, &gcb), GIF_OK);
  EXPECT_EQ(gcb.DelayTime, 200);

  // Any other extension text, "GIF" included, gives an MP4 at one frame a second.
  std::vector<RgbaImage> four;
  for (const Rgb& c : kShots) four.push_back(shot(c));
  // The 0.75 s passed here has no effect on the MP4, whose rate stays at one frame a second.
  ASSERT_TRUE(animated::render_animated_output(four, {tpl}, "GIF", 0.75, out("animated.mp4")));
  Json info = ffprobe(out("animated.mp4"));
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(info["streams"][0]["r_frame_rate"], "1/1");
  // The MP4 plays the same forward and back order as the GIF, so four shots again give six frames.
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "6");

  // One call lacks shots, the other Templates; both extensions refuse with the same text.
  EXPECT_EQ(animated::render_animated_output({}, {tpl}, "gif", 1, out("x.gif")).error().text,
            "Animated output needs shots and Templates");
  EXPECT_EQ(animated::render_animated_output(shots, {}, "mp4", 1, out("x.mp4")).error().text,
            "Animated output needs shots and Templates");
}

TEST_F(ClipOutputs, AnExistingOutputFailsAndStaysAsItWas) {
  std::vector<RgbaImage> shots{shot(kShots[0]), shot(kShots[1])};
  const auto tpl = solid_template(40, 32, kRed);
  // The lambdas hold shots and tpl by reference, so both must outlive this table.
  const std::vector<std::pair<std::string, std::function<core::Status(const fs::path&)>>> outputs{
      {"live.mp4", [&](const fs::path& p) { return animated::compose_live_clip({shots}, {tpl}, 15, p); }},
      {"animated.gif", [&](const fs::path& p) { return animated::render_animated_output(shots, {tpl}, "gif", 1, p); }},
      {"animated.mp4", [&](const fs::path& p) { return animated::render_animated_output(shots, {tpl}, "mp4", 1, p); }},
  };
  for (const auto& [name, make] : outputs) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // make runs.
    std::ofstream(out(name)) << "keep";
    auto r = make(out(name));
    ASSERT_FALSE(r) << name;
    EXPECT_NE(r.error().text.find("exists"), std::string::npos) << name << ": " << r.error().text;
    EXPECT_EQ(read_all(out(name)), "keep") << name;
  }
  // Three names and no more: a refused output leaves no temporary file beside the one it would not
  // replace.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"animated.gif", "animated.mp4", "live.mp4"}));
}

// ---- recordings ----

class Recordings : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  // Only a path: nothing exists there until put() creates the folder, which lets a test begin with
  // no folder at all.
  fs::path root() const { return dir.path() / "Results"; }
  fs::path folder() const { return root() / "u1" / "ev1" / "Animated"; }
  // Creates the folder when needed and replaces a file of the same name; tests use that to swap a
  // preview or marker. The file is complete on return because the unnamed stream has already
  // closed.
  fs::path put(const std::string& name, const std::string& bytes) {
    fs::create_directories(folder());
    fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// Well-formed version 4 UUIDs in lower case. recording_identity needs a parsed UUID, so a made-up
// name would not do.
constexpr const char* kId1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kId2 = "22222222-2222-4222-8222-222222222222";
constexpr const char* kId3 = "33333333-3333-4333-8333-333333333333";

TEST_F(Recordings, ScopeAndListing) {
  EXPECT_EQ(animated::recordings_folder(root(), "u1", "ev1").value(), folder());
  // Empty names, a slash and ".." would all turn the path into some other folder than the Event's
  // own, so they are refused as names.
  for (auto [account, event] : {std::pair{"", "ev1"}, {"u1", ""}, {"u/1", "ev1"}, {"u1", ".."}})
    EXPECT_EQ(animated::recordings_folder(root(), account, event).error().text, "Invalid recording scope");
  EXPECT_TRUE(animated::list_recordings(root(), "u1", "ev1").value().empty());  // no folder yet

  // Nothing of these is a recording.
  put("not-a-uuid.mp4", "x");
  // Each of these breaks a different rule: an extension in upper case, an empty file, a GIF's
  // preview, a temporary file.
  put(std::string(kId1) + ".MP4", "x");
  put(std::string(kId2) + ".mp4", "");
  put(std::string(kId3) + ".png", "x");
  put(std::string(kId3) + ".tmp.mp4", "x");
  // A valid name is not enough: a directory is skipped, and so is a symbolic link even though it
  // points to a real, nonempty file.
  fs::create_directories(folder() / (std::string(kId1) + ".gif"));
  fs::create_symlink(folder() / "not-a-uuid.mp4", folder() / (std::string(kId3) + ".gif"));
  EXPECT_TRUE(animated::list_recordings(root(), "u1", "ev1").value().empty());

  // Newest first; equal times by path, greater first.
  const auto t = fs::file_time_type::clock::now();
  fs::path a = put("aaaaaaaa-1111-4111-8111-111111111111.mp4", "a");
  fs::path b = put("bbbbbbbb-1111-4111-8111-111111111111.gif", "b");
  fs::path c = put("cccccccc-1111-4111-8111-111111111111.mp4", "c");
  // Times are set by hand because files written in quick succession have no dependable order. The
  // newest, a, comes first; b and c tie, and the greater path puts c ahead. The rejected entries
  // above are still in the folder and must stay out.
  fs::last_write_time(a, t - std::chrono::seconds(10));
  fs::last_write_time(b, t - std::chrono::seconds(20));
  fs::last_write_time(c, t - std::chrono::seconds(20));
  EXPECT_EQ(animated::list_recordings(root(), "u1", "ev1").value(), (std::vector<fs::path>{a, c, b}));
}

TEST_F(Recordings, ExportKeepsTheExtensionAndNeverOverwrites) {
  fs::path gif = put(std::string(kId1) + ".gif", "GIF89a-bytes");
  // Letter case does not matter when the extensions are compared: .GIF is accepted for a .gif
  // recording.
  ASSERT_TRUE(animated::export_recording(gif, dir.path() / "Copy.GIF"));
  EXPECT_EQ(read_all(dir.path() / "Copy.GIF"), "GIF89a-bytes");

  auto wrong = animated::export_recording(gif, dir.path() / "copy.mp4");
  EXPECT_EQ(wrong.error().text, "Keep the recording's file extension");
  // The refusal comes before anything is created at the destination.
  EXPECT_FALSE(fs::exists(dir.path() / "copy.mp4"));

  { std::ofstream(dir.path() / "taken.gif") << "keep"; }
  EXPECT_FALSE(animated::export_recording(gif, dir.path() / "taken.gif"));
  EXPECT_EQ(read_all(dir.path() / "taken.gif"), "keep");

  // No recording with kId2 was ever written. A missing source must not leave an empty copy behind.
  EXPECT_FALSE(animated::export_recording(folder() / (std::string(kId2) + ".gif"), dir.path() / "none.gif"));
  EXPECT_FALSE(fs::exists(dir.path() / "none.gif"));
}

class RecordingUpload : public Recordings {
 protected:
  // Members are built in the order declared, and both uploads and client take backend, so it has
  // to stay first.
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend);

  // Builds the expected link from the recording's ID and the client's origin. The parse result is
  // used unchecked, so id must be a valid UUID.
  std::string link_of(const char* id) const {
    auto identity = result_identity::recording_identity(*result_identity::Uuid::parse(id));
    return result_identity::result_share_url(client.origin, identity).value();
  }
  // The marker sits beside the recording under the same ID, and its whole content is the gallery
  // link.
  fs::path marker(const char* id) const { return folder() / (std::string(id) + ".gallery"); }
  // Keeps the order of arrival, so comparing the result checks the order of the parts as well as
  // their names.
  static std::vector<std::string> names(const std::vector<fakes::FakePart>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.push_back(p.name);
    return out;
  }
};

TEST_F(RecordingUpload, Mp4GoesInOneRequestWithItsIdentityAndLeavesTheLink) {
  fs::path mp4 = put(std::string(kId1) + ".mp4", std::string(1000, 'v'));
  auto link = animated::upload_recording(client, root(), "u1", "ev1", mp4);
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(*link, link_of(kId1));
  auto videos = uploads.animated_videos();
  ASSERT_EQ(videos.size(), 1u);
  // This comes first because the checks below reach the parts by position.
  EXPECT_EQ(names(videos[0].parts), (std::vector<std::string>{"userId", "eventId", "photoType", "serverAssignedPrintId",
                                                              "printId", "shareCode", "resultVideo"}));
  auto identity = result_identity::recording_identity(*result_identity::Uuid::parse(kId1));
  // Refers into videos, which is assigned anew further down; p must not be used after that.
  const auto& p = videos[0].parts;
  EXPECT_EQ(p[0].content, "u1");
  EXPECT_EQ(p[1].content, "ev1");
  EXPECT_EQ(p[2].content, "event");
  EXPECT_EQ(p[3].content, "true");
  EXPECT_EQ(p[4].content, identity.printId);
  EXPECT_EQ(p[5].content, identity.shareCode);
  EXPECT_EQ(p[6].file_name, "recording.mp4");
  EXPECT_EQ(p[6].content_type, "video/mp4");
  EXPECT_EQ(p[6].content.size(), 1000u);
  EXPECT_EQ(read_all(marker(kId1)), *link);
  EXPECT_EQ(animated::recording_gallery_link(mp4, client.origin), link_of(kId1));

  // Again: the same identity, the same marker.
  ASSERT_TRUE(animated::upload_recording(client, root(), "u1", "ev1", mp4));
  // The fake keeps every request, so the list now holds both uploads. The identity depends only on
  // the recording's ID, which is why a repeat sends the same printId and shareCode.
  videos = uploads.animated_videos();
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_EQ(videos[1].parts[4].content, identity.printId);
  EXPECT_EQ(videos[1].parts[5].content, identity.shareCode);
  EXPECT_EQ(read_all(marker(kId1)), *link);
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{std::string(kId1) + ".gallery", std::string(kId1) + ".mp4"}));
}

TEST_F(RecordingUpload, GifGoesAsPreviewResultThenTheAnimationPart) {
  fs::path gif = put(std::string(kId2) + ".gif", "GIF89a-animation");
  // The preview is found by the GIF's own ID; without this file the upload is refused, as the
  // failure cases show.
  put(std::string(kId2) + ".png", "png-bytes");
  auto link = animated::upload_recording(client, root(), "u1", "ev1", gif);
  ASSERT_TRUE(link) << link.error();
  auto results = uploads.results();
  ASSERT_EQ(results.size(), 1u);
  std::vector<std::string> fields;
  for (const auto& [name, value] : results[0].fields) fields.push_back(name);
  EXPECT_EQ(fields, (std::vector<std::string>{"userId", "eventId", "photoType", "serverAssignedPrintId", "printId",
                                              "shareCode"}));
  // The still preview is sent as the result's image and the GIF itself as its clip, both under
  // fixed file names instead of the recording's ID.
  EXPECT_EQ(results[0].image, "png-bytes");
  EXPECT_EQ(results[0].image_file_name, "preview.png");
  EXPECT_EQ(results[0].clip, "GIF89a-animation");
  EXPECT_EQ(results[0].clip_file_name, "recording.gif");
  EXPECT_EQ(results[0].clip_type, "image/gif");
  EXPECT_EQ(read_all(marker(kId2)), *link);
}

TEST_F(RecordingUpload, FailuresWriteNoMarker) {
  fs::path mp4 = put(std::string(kId1) + ".mp4", "video");
  fs::path gif = put(std::string(kId2) + ".gif", "gif");
  struct Case {
    std::string name;
    std::function<void()> arrange;
    fs::path recording;
    std::string error;
  };
  // The cases share one folder and one back end and run in this order, so moving one can change
  // another: "GIF without preview" has to come before the case that writes a preview. A
  // well-formed ID whose file is missing gets the same text as a bad ID.
  std::vector<Case> cases{
      {"other Event's folder", [] {}, root() / "u1" / "ev2" / "Animated" / (std::string(kId1) + ".mp4"),
       "Select a local Animated recording for this Event"},
      {"not a recording id", [&] { put("clip.mp4", "x"); }, folder() / "clip.mp4", "Invalid recording ID"},
      {"missing file", [] {}, folder() / (std::string(kId3) + ".mp4"), "Invalid recording ID"},
      {"GIF without preview", [] {}, gif, "This GIF has no saved Gallery preview. Record it again to upload."},
      {"empty preview", [&] { put(std::string(kId2) + ".png", ""); }, gif, "Invalid GIF Gallery preview"},
      {"gallery id with a slash",
       [&] {
         // Replaces the empty preview of the case before, so that the upload gets as far as the
         // back end's reply.
         put(std::string(kId2) + ".png", "png");
         backend.route("POST", "/api/results", [](const fakes::FakeRequest&) {
           return fakes::FakeReply::json(201, Json{{"id", "a/b"}});
         });
       },
       gif, "Invalid Gallery result ID"},
      {"back end refuses",
       [&] {
         // The expected text joins the reply's status and its error field: "500: down".
         backend.fault("POST", "/api/results/animated-video", fakes::Fault::status(500, {{"error", "down"}}));
       },
       mp4, "500: down"},
  };
  for (auto& c : cases) {
    c.arrange();
    auto r = animated::upload_recording(client, root(), "u1", "ev1", c.recording);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    // Looks for .tmp as well as .gallery, so a half-written marker would also be caught. Checked
    // after each case, not just at the end.
    for (const auto& n : names_in(folder()))
      EXPECT_FALSE(n.ends_with(".gallery") || n.ends_with(".tmp")) << c.name << ": " << n;
  }
}

TEST_F(RecordingUpload, SizeLimitOf25MiB) {
  // 25 × 1024 × 1024 = 26,214,400 bytes is still accepted, and one byte more is refused. The
  // content is only letters: the upload does not examine the video itself.
  fs::path limit = put(std::string(kId1) + ".mp4", std::string(26'214'400, 'v'));
  EXPECT_TRUE(animated::upload_recording(client, root(), "u1", "ev1", limit));
  fs::path over = put(std::string(kId2) + ".mp4", std::string(26'214'401, 'v'));
  EXPECT_EQ(animated::upload_recording(client, root(), "u1", "ev1", over).error(),
            "Recording must be nonempty and at most 25 MiB");
  fs::path empty = put(std::string(kId3) + ".mp4", "");
  EXPECT_EQ(animated::upload_recording(client, root(), "u1", "ev1", empty).error(),
            "Recording must be nonempty and at most 25 MiB");
}

TEST_F(RecordingUpload, GalleryLinkOnlyWhenTheMarkerMatchesExactly) {
  fs::path mp4 = put(std::string(kId1) + ".mp4", "video");
  EXPECT_EQ(animated::recording_gallery_link(mp4, client.origin), std::nullopt);  // not uploaded
  // The right link with a line break after it does not count: the marker is compared whole,
  // without trimming.
  put(std::string(kId1) + ".gallery", link_of(kId1) + "\n");
  EXPECT_EQ(animated::recording_gallery_link(mp4, client.origin), std::nullopt);
  put(std::string(kId1) + ".gallery", link_of(kId1));
  EXPECT_EQ(animated::recording_gallery_link(mp4, client.origin), link_of(kId1));
  // The expected link is built from the origin passed in, so a marker left by an upload to one
  // back end gives no link for another.
  EXPECT_EQ(animated::recording_gallery_link(mp4, "https://booth.example.com/"), std::nullopt);  // another origin
  // A name that is not a UUID gives no link, just as a missing marker does, and no error.
  EXPECT_EQ(animated::recording_gallery_link(folder() / "clip.mp4", client.origin), std::nullopt);
}

}  // namespace
