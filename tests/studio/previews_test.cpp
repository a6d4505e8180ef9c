// Previews of Studio originals (JPEG, RAW through LibRaw, the embedded JPEG fallback) and the export JPEG.
#include "studio/previews.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>

#include "image/codec.h"
#include "studio/dng_writer.h"
#include "studio/originals.h"
#include "studio/tone_render.h"
#include "test_support.h"

namespace studio_store {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p, std::span<const std::uint8_t> bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> flat_jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t v = 120) {
  return image::encode_jpeg(image::RgbaImage(w, h, v, v, v, 255), 80).value();
}

std::vector<std::uint8_t> progressive_jpeg(int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3, 77);
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &buf, &size, TJSAMP_444, 80, TJFLAG_PROGRESSIVE);
  std::vector<std::uint8_t> out;
  if (rc == 0) out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

class StudioPreviews : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir()); }
  fs::path dir() const { return data_.root() / "files"; }
  // A camera-sized DNG (6000 × 4000) holding a pw × ph JPEG, in the files folder.
  fs::path camera_dng(const char* name, std::uint32_t pw, std::uint32_t ph) const {
    studio_test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.preview_width = pw;
    spec.preview_height = ph;
    const fs::path dng = dir() / name;
    EXPECT_TRUE(studio_test::write_dng(dng, spec));
    return dng;
  }
  test_support::TempDataDir data_;
};

TEST_F(StudioPreviews, RawPreviewsFromTheDecoderAtMost1600Wide) {
  const fs::path dng = camera_dng("IMG_1.dng", 640, 480);
  auto p = load_preview_image(dng);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_FALSE(p->embedded);
  EXPECT_EQ(p->image.width, 1600u);
  EXPECT_EQ(p->image.height, 1066u);
  // The scene: red grows to the right, blue falls downwards (camera white balance applied).
  const auto* left = p->image.at(100, 533);
  const auto* right = p->image.at(1500, 533);
  EXPECT_GT(right[0], left[0]);
  EXPECT_GT(p->image.at(800, 100)[2], p->image.at(800, 1000)[2]);

  // Full size for the export.
  auto full = decode_raw(dng, false);
  ASSERT_TRUE(full) << full.error().text;
  EXPECT_EQ(full->width, 6000u);
  EXPECT_EQ(full->height, 4000u);

  // Cut short: the decoder fails and the camera's JPEG is shown.
  auto bytes = read_file(dng);
  bytes.resize(bytes.size() / 2);
  write_file(dir() / "cut.dng", bytes);
  auto cut = load_preview_image(dir() / "cut.dng");
  ASSERT_TRUE(cut) << cut.error().text;
  EXPECT_TRUE(cut->embedded);
  EXPECT_EQ(cut->image.width, 640u);
  EXPECT_EQ(cut->image.height, 480u);
}

// The camera's own JPEG serves as the preview of a RAW file the decoder reads when it holds the
// whole preview: at least the preview's size and the picture's shape. It is not marked embedded,
// since the export can still decode the sensor data. The scenes tell the two apart: the JPEG's
// blue is flat, the sensor scene's blue falls downwards.
TEST_F(StudioPreviews, RawPreviewTakesTheCamerasJpegWhenItIsLargeEnough) {
  struct Case {
    const char* what;
    std::uint32_t pw, ph;
    bool from_jpeg;
  };
  const Case cases[] = {
      {"the preview's size", 1600, 1066, true},
      {"larger, brought down", 2400, 1600, true},
      {"smaller", 1200, 800, false},
      {"another shape", 1600, 1200, false},
  };
  for (const auto& c : cases) {
    studio_test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.preview_width = c.pw;
    spec.preview_height = c.ph;
    const fs::path dng = dir() / (std::to_string(c.pw) + "x" + std::to_string(c.ph) + ".dng");
    ASSERT_TRUE(studio_test::write_dng(dng, spec));
    auto p = load_preview_image(dng);
    ASSERT_TRUE(p) << c.what << ": " << p.error().text;
    EXPECT_FALSE(p->embedded) << c.what;
    EXPECT_EQ(p->image.width, 1600u) << c.what;
    EXPECT_EQ(p->image.height, 1066u) << c.what;
    const int top = p->image.at(800, 100)[2], bottom = p->image.at(800, 1000)[2];
    if (c.from_jpeg)
      EXPECT_NEAR(top, bottom, 4) << c.what;
    else
      EXPECT_GT(top, bottom + 10) << c.what;
  }
}

// A camera JPEG that cannot be read (its strip points past the end of the file) leaves the sensor
// data to decode: the preview is the RAW decoder's, not the embedded search's.
TEST_F(StudioPreviews, AnUnreadableCameraJpegLeavesTheSensorData) {
  const fs::path dng = camera_dng("moved.dng", 1600, 1066);
  auto bytes = read_file(dng);
  // IFD0's StripOffsets (tag 273, one LONG) moved to 100 bytes before the end.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  };
  ASSERT_EQ(bytes[0], 'I');
  const std::size_t ifd = u32(4), entries = std::size_t(bytes[ifd]) | std::size_t(bytes[ifd + 1]) << 8;
  bool moved = false;
  for (std::size_t i = 0; i < entries && !moved; ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    if ((std::uint32_t(bytes[e]) | std::uint32_t(bytes[e + 1]) << 8) != 273) continue;
    const std::uint32_t to = std::uint32_t(bytes.size() - 100);
    for (int k = 0; k < 4; ++k) bytes[e + 8 + std::size_t(k)] = std::uint8_t(to >> (8 * k));
    moved = true;
  }
  ASSERT_TRUE(moved);
  write_file(dng, bytes);
  auto p = load_preview_image(dng);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_FALSE(p->embedded);
  EXPECT_EQ(p->image.width, 1600u);
  EXPECT_GT(p->image.at(800, 100)[2], p->image.at(800, 1000)[2] + 10);  // the sensor scene's blue
}

TEST_F(StudioPreviews, AnOversizedRawIsRefusedFromItsHeader) {
  studio_test::DngSpec spec;
  spec.width = 8001;
  spec.height = 8000;
  spec.mosaic_bytes = 4096;  // declares 128 MB of mosaic, holds 4 KiB
  const fs::path dng = dir() / "huge.dng";
  ASSERT_TRUE(studio_test::write_dng(dng, spec));
  auto direct = decode_raw(dng, true);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().text, "Unsupported RAW preview dimensions");
  auto p = load_preview_image(dng);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_TRUE(p->embedded);
  EXPECT_EQ(p->image.width, 160u);
}

TEST_F(StudioPreviews, EmbeddedCandidates) {
  // A 160 × 120 thumbnail, a large JPEG, a damaged large one and noise around them.
  std::vector<std::uint8_t> file(5000, 0x11);
  const auto thumb = flat_jpeg(160, 120, 50);
  const auto large = flat_jpeg(1200, 900, 200);
  // The largest candidate cannot be decoded: a progressive 4000 × 4000 needs more than the 128 MiB a
  // candidate may use.
  const auto damaged = progressive_jpeg(4000, 4000);
  const std::size_t at_thumb = file.size();
  file.insert(file.end(), thumb.begin(), thumb.end());
  file.insert(file.end(), 3000, 0x22);
  const std::size_t at_large = file.size();
  file.insert(file.end(), large.begin(), large.end());
  file.insert(file.end(), 100, 0x33);
  write_file(dir() / "a.cr2", file);

  auto found = find_embedded_jpegs(file);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].offset, at_thumb);
  EXPECT_EQ(found[0].pixels, 160u * 120u);
  EXPECT_EQ(found[1].offset, at_large);
  auto p = load_preview_image(dir() / "a.cr2");
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_TRUE(p->embedded);
  EXPECT_EQ(p->image.width, 1200u);

  // The largest fails: the next one of the first four is used.
  std::vector<std::uint8_t> with_damage = file;
  with_damage.insert(with_damage.end(), damaged.begin(), damaged.end());
  write_file(dir() / "b.cr2", with_damage);
  auto q = load_preview_image(dir() / "b.cr2");
  ASSERT_TRUE(q) << q.error().text;
  EXPECT_EQ(q->image.width, 1200u);

  // Over 16,000,000 pixels is never a candidate; after the first 16 MiB is never seen; none at all fails.
  EXPECT_FALSE(embedded_jpeg_candidate(flat_jpeg(4001, 4000), 0));
  EXPECT_TRUE(embedded_jpeg_candidate(flat_jpeg(4000, 4000), 0));
  std::vector<std::uint8_t> late(16u << 20, 0x44);
  late.insert(late.end(), thumb.begin(), thumb.end());
  write_file(dir() / "late.nef", late);
  auto none = load_preview_image(dir() / "late.nef");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "No supported embedded JPEG preview found. Import a JPEG companion.");
}

TEST_F(StudioPreviews, JpegLimitsOfPreviewAndExport) {
  // 8000 × 8001: within the preview's limits, over the export's 64 megapixels.
  const auto tall = flat_jpeg(8000, 8001);
  write_file(dir() / "TALL.JPG", tall);
  auto p = load_preview_image(dir() / "TALL.JPG");
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_FALSE(p->embedded);
  EXPECT_EQ(p->image.height, 8001u);
  p.value().image = {};
  auto wide = load_preview_image([&] {
    write_file(dir() / "wide.jpeg", flat_jpeg(16385, 8));
    return dir() / "wide.jpeg";
  }());
  EXPECT_FALSE(wide);

  const fs::path root = data_.data_dir() / "studio-originals";
  auto r = import_original(root, "acct", "ev", dir() / "TALL.JPG", std::nullopt);
  ASSERT_TRUE(r) << r.error().text;
  auto refused = export_original(root, "acct", "ev", r->id, ToneRecipe{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Studio export supports images up to 64 megapixels");
}

TEST_F(StudioPreviews, ExportAppliesTheRecipeAtFullSize) {
  const fs::path root = data_.data_dir() / "studio-originals";
  image::RgbaImage src(320, 200);
  for (std::uint32_t y = 0; y < 200; ++y)
    for (std::uint32_t x = 0; x < 320; ++x) {
      auto* px = src.at(x, y);
      px[0] = std::uint8_t(x * 255 / 320);
      px[1] = std::uint8_t(y);
      px[2] = 90;
      px[3] = 255;
    }
  write_file(dir() / "shot.jpg", image::encode_jpeg(src, 95).value());
  auto r = import_original(root, "acct", "ev", dir() / "shot.jpg", std::nullopt);
  ASSERT_TRUE(r);

  ToneRecipe bad;
  bad.exposure = 9;
  EXPECT_EQ(export_original(root, "acct", "ev", r->id, bad).error().text, "Invalid Studio adjustments");
  EXPECT_EQ(export_original(root, "acct", "ev", "abc", ToneRecipe{}).error().text, "Invalid Studio image ID");

  // The default recipe: the decoded pixels unchanged, encoded at quality 88.
  auto plain = export_original(root, "acct", "ev", r->id, ToneRecipe{});
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_EQ(plain->width, 320u);
  EXPECT_EQ(plain->height, 200u);
  auto decoded = image::decode(read_file(dir() / "shot.jpg")).value();
  EXPECT_EQ(plain->jpeg, image::encode_jpeg(decoded, 88).value());

  ToneRecipe brighter;
  brighter.exposure = 1;
  ExportOptions threads;
  threads.threads = 4;
  auto lit = export_original(root, "acct", "ev", r->id, brighter, threads);
  ASSERT_TRUE(lit);
  EXPECT_EQ(lit->jpeg, image::encode_jpeg(render_tone_recipe(brighter, decoded), 88).value());

  // A RAW original with a companion exports from the companion, at its size.
  studio_test::DngSpec spec;
  ASSERT_TRUE(studio_test::write_dng(dir() / "r.dng", spec));
  write_file(dir() / "r.jpg", flat_jpeg(300, 200));
  auto raw = import_original(root, "acct", "ev", dir() / "r.dng", dir() / "r.jpg");
  ASSERT_TRUE(raw);
  auto from_companion = export_original(root, "acct", "ev", raw->id, ToneRecipe{});
  ASSERT_TRUE(from_companion);
  EXPECT_EQ(from_companion->width, 300u);
  // Without a companion the RAW decoder serves the full size; a file it cannot read fails.
  auto alone = import_original(root, "acct", "ev", dir() / "r.dng", std::nullopt);
  ASSERT_TRUE(alone);
  auto full = export_original(root, "acct", "ev", alone->id, ToneRecipe{});
  ASSERT_TRUE(full) << full.error().text;
  EXPECT_EQ(full->width, 600u);
  std::vector<std::uint8_t> junk(4000, 0x5a);
  write_file(dir() / "junk.nef", junk);
  auto junk_original = import_original(root, "acct", "ev", dir() / "junk.nef", std::nullopt);
  ASSERT_TRUE(junk_original);
  auto failed = export_original(root, "acct", "ev", junk_original->id, ToneRecipe{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text.rfind("Could not decode this RAW file: ", 0), 0u) << failed.error().text;
}

}  // namespace
}  // namespace studio_store
