/*
 * Checks a disk cache of JPEG thumbnails, from the key of an entry through building and storing it
 * to evicting old ones. A request hashes the source's path, size, modification time and wanted
 * side into a file name; a non-empty file of that name is returned as it is, otherwise the picture
 * is decoded, scaled, encoded and written. The fixture points the cache at a temporary data folder
 * and works out the expected file name on its own, so tests can find, plant or damage entries. The
 * last tests call the decoder and the averaging scaler directly, without the cache.
 */
#include "results/preview_cache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/core.h"
#include "image/codec.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using image::RgbaImage;
using Bytes = std::vector<std::uint8_t>;

void put_file(const fs::path& p, std::span<const std::uint8_t> bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Lets tests write plain text, including "" for an empty file. Only the characters are written,
// without a terminating zero.
void put_file(const fs::path& p, std::string_view text) {
  put_file(p, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A picture with a horizontal ramp, so that scaling mistakes show.
RgbaImage ramp(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
  RgbaImage img(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = img.at(x, y);
      // Red runs from 0 at the left edge to 255 at the right: with w = 100, x = 99 gives 99 * 255
      // / 99 = 255. The max keeps a picture one pixel wide from dividing by zero.
      p[0] = std::uint8_t(x * 255 / std::max(1u, w - 1)), p[1] = 128, p[2] = std::uint8_t(y % 256), p[3] = alpha;
    }
  return img;
}
Bytes png_of(const RgbaImage& img) { return image::encode_png(img).value(); }

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code, a missing folder yields an empty list instead of an exception, so a cache
  // folder that was never created counts as empty. Directory order is unspecified, hence the sort
  // before lists are compared.
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class PreviewCacheTest : public ::testing::Test {
 protected:
  // Must stay declared before cache: members are initialised in this order, and cache_folder() has
  // to answer with a path inside this temporary data folder.
  test_support::TempDataDir data;
  fs::path cache = preview_cache::cache_folder().value();
  fs::path source = data.root() / "photos" / "shot.png";

  // Rebuilds the entry's path from the source as it is on disk now, with the time rounded down to
  // whole milliseconds. Call it after the source is written, and again after its size or time
  // changes, because an earlier result then names the old entry.
  fs::path expected_cache_file(const fs::path& src, std::uint32_t side) {
    auto mtime = std::chrono::file_clock::to_sys(fs::last_write_time(src));
    auto ms = std::chrono::floor<std::chrono::milliseconds>(mtime).time_since_epoch().count();
    return cache / preview_cache::cache_file_name(preview_cache::key_text(src, fs::file_size(src), ms, side));
  }
};

TEST_F(PreviewCacheTest, MissBuildsAJpegThumbnailAndAHitReadsTheCacheFile) {
  put_file(source, png_of(ramp(100, 50)));
  EXPECT_EQ(cache, data.data_dir() / "preview-cache");

  auto jpeg = preview_cache::cached_preview(source, 800);
  ASSERT_TRUE(jpeg);
  auto info = image::probe(*jpeg).value();
  EXPECT_EQ(info.format, image::Format::Jpeg);
  EXPECT_EQ(info.width, 800u);  // small pictures are enlarged to fit
  EXPECT_EQ(info.height, 400u);
  fs::path entry = expected_cache_file(source, 800);
  EXPECT_EQ(files_in(cache), std::vector<fs::path>{entry});
  EXPECT_EQ(file_bytes(entry), *jpeg);

  // Overwriting the entry with text that is no JPEG proves the hit: had the thumbnail been
  // rebuilt, or the cached bytes decoded, this text would not come back.
  put_file(entry, "marker: the cached bytes are returned as they are");
  auto hit = preview_cache::cached_preview(source, 800);
  ASSERT_TRUE(hit);
  EXPECT_EQ(std::string(hit->begin(), hit->end()), "marker: the cached bytes are returned as they are");
}

TEST_F(PreviewCacheTest, KeyAndFileName) {
  EXPECT_EQ(preview_cache::key_text("/a/b c.png", 1234, 1700000000123, 800), "/a/b c.png:1234:1700000000123:800");
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223 b00361a3…
  EXPECT_EQ(preview_cache::cache_file_name("abc"), "ba7816bf8f01cfea414140de5dae2223.jpg");
}

TEST_F(PreviewCacheTest, SideZeroKeysWithZeroAndGivesOnePixel) {
  put_file(source, png_of(ramp(40, 30)));
  // The two uses of the side differ: the key keeps the 0, while the picture is scaled as if a side
  // of 1 had been asked for.
  auto jpeg = preview_cache::cached_preview(source, 0);
  ASSERT_TRUE(jpeg);
  auto info = image::probe(*jpeg).value();
  EXPECT_EQ(info.width, 1u);
  EXPECT_EQ(info.height, 1u);
  EXPECT_TRUE(fs::exists(expected_cache_file(source, 0)));
}

TEST_F(PreviewCacheTest, ChangedSourceGetsANewEntryAndTheOldOneStays) {
  put_file(source, png_of(ramp(64, 64)));
  ASSERT_TRUE(preview_cache::cached_preview(source, 32));
  fs::path old_entry = expected_cache_file(source, 32);
  // Only the time moves; the bytes and the size stay the same. That alone changes the key, so the
  // next call misses and writes a second file.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
  ASSERT_TRUE(preview_cache::cached_preview(source, 32));
  fs::path new_entry = expected_cache_file(source, 32);
  EXPECT_NE(old_entry, new_entry);
  // The names are hashes, so either entry may sort first; min and max put them in the order
  // files_in returns.
  EXPECT_EQ(files_in(cache), (std::vector<fs::path>{std::min(old_entry, new_entry), std::max(old_entry, new_entry)}));
}

TEST_F(PreviewCacheTest, EmptyCacheFileIsRebuilt) {
  put_file(source, png_of(ramp(64, 64)));
  fs::path entry = expected_cache_file(source, 16);
  // A zero-length file under the right name must count as a miss, or the caller would receive an
  // empty thumbnail for as long as the source stays unchanged.
  put_file(entry, "");
  auto jpeg = preview_cache::cached_preview(source, 16);
  ASSERT_TRUE(jpeg);
  EXPECT_FALSE(jpeg->empty());
  EXPECT_EQ(file_bytes(entry), *jpeg);
}

TEST_F(PreviewCacheTest, SourcesThatCannotBeThumbnailedGiveNothingAndNoEntry) {
  // The cases share one cache folder, and it is checked after each of them, so the first failure
  // that leaves an entry or a temporary behind is reported under its own name.
  struct Case {
    const char* name;
    std::function<fs::path()> make;
  } cases[] = {
      {"13,000 pixels wide",
       [&] {
         auto p = data.root() / "wide.png";
         put_file(p, png_of(ramp(13000, 100)));
         return p;
       }},
      {"13,000 pixels high",
       [&] {
         auto p = data.root() / "tall.png";
         put_file(p, png_of(ramp(10, 13000)));
         return p;
       }},
      {"text",
       [&] {
         auto p = data.root() / "notes.png";
         put_file(p, "just some text");
         return p;
       }},
      {"truncated PNG",
       [&] {
         auto p = data.root() / "cut.png";
         Bytes b = png_of(ramp(300, 300));
         b.resize(b.size() / 2);
         put_file(p, b);
         return p;
       }},
      {"folder",
       [&] {
         auto p = data.root() / "folder.png";
         fs::create_directories(p);
         return p;
       }},
      {"missing", [&] { return data.root() / "absent.png"; }},
  };
  for (const auto& c : cases) {
    fs::path p = c.make();
    EXPECT_FALSE(preview_cache::cached_preview(p, 200)) << c.name;
    EXPECT_TRUE(files_in(cache).empty()) << c.name;
  }
  // At the limit itself a picture is accepted.
  put_file(source, png_of(ramp(12000, 10)));
  auto edge = preview_cache::cached_preview(source, 120);
  ASSERT_TRUE(edge);
  EXPECT_EQ(image::probe(*edge)->width, 120u);
  EXPECT_EQ(image::probe(*edge)->height, 1u);  // 10 × 0.01 = 0.1 rounds to 0, kept at 1
}

TEST_F(PreviewCacheTest, AlphaIsDroppedNotComposited) {
  // JPEG has no alpha, so the stored colour must come through unchanged. Blending over white would
  // give about 255 in each channel and over black about 0, both outside the tolerance of 6 that
  // allows for JPEG loss.
  RgbaImage clear(8, 8, 200, 40, 10, 0);  // fully transparent, but with colour
  put_file(source, png_of(clear));
  auto jpeg = preview_cache::cached_preview(source, 8);
  ASSERT_TRUE(jpeg);
  auto back = image::decode(*jpeg).value();
  const auto* p = back.at(4, 4);
  EXPECT_NEAR(p[0], 200, 6);
  EXPECT_NEAR(p[1], 40, 6);
  EXPECT_NEAR(p[2], 10, 6);
}

TEST_F(PreviewCacheTest, NewEntryBeyondFiveHundredEvictsTheOldestJpgFiles) {
  fs::create_directories(cache);
  auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
  // Explicit times one second apart make the age order certain, with file 0 the oldest. All lie
  // about ten hours back, so the entry built below is the newest.
  for (int i = 0; i < 501; ++i) {
    fs::path f = cache / fmt::format("{:032x}.jpg", i);
    put_file(f, "x");
    fs::last_write_time(f, base + std::chrono::seconds(i));
  }
  // Both are an hour older than file 0, yet they must survive: eviction goes by the exact
  // lower-case .jpg ending and neither counts nor deletes other names.
  for (const char* other : {"OLDEST.JPG", "leftover.4242.tmp"}) {
    put_file(cache / other, "x");
    fs::last_write_time(cache / other, base - std::chrono::hours(1));
  }
  put_file(source, png_of(ramp(20, 20)));
  ASSERT_TRUE(preview_cache::cached_preview(source, 10));

  EXPECT_FALSE(fs::exists(cache / fmt::format("{:032x}.jpg", 0)));
  EXPECT_FALSE(fs::exists(cache / fmt::format("{:032x}.jpg", 1)));
  EXPECT_TRUE(fs::exists(cache / fmt::format("{:032x}.jpg", 2)));
  EXPECT_TRUE(fs::exists(expected_cache_file(source, 10)));
  EXPECT_TRUE(fs::exists(cache / "OLDEST.JPG"));
  EXPECT_TRUE(fs::exists(cache / "leftover.4242.tmp"));
  // 501 planted files and the new entry make 502 .jpg files, so the two oldest go and 500 remain;
  // the two other names bring the folder to 502.
  EXPECT_EQ(files_in(cache).size(), 502u);

  preview_cache::evict_old_previews(cache / "missing");  // never fails
}

TEST_F(PreviewCacheTest, SimultaneousBuildersOfOneKeyLeaveACompleteJpeg) {
  put_file(source, png_of(ramp(1200, 900)));
  std::vector<std::optional<Bytes>> got(8);
  {
    // The inner block ends by joining the threads, so got is read only after every builder is
    // done. Each thread writes its own slot, and the vector keeps its size, so the references stay
    // valid.
    std::vector<std::jthread> threads;
    for (auto& slot : got)
      threads.emplace_back([&] { slot = preview_cache::load_or_create_preview(source, 300, cache); });
  }
  for (const auto& g : got) {
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, *got[0]);  // the same thumbnail from every builder
  }
  EXPECT_EQ(files_in(cache), std::vector<fs::path>{expected_cache_file(source, 300)});  // no temporary left
  EXPECT_EQ(file_bytes(expected_cache_file(source, 300)), *got[0]);
}

TEST_F(PreviewCacheTest, WriteFileAtomicCreatesParentsAndLeavesNoTemporaryOnFailure) {
  fs::path target = data.root() / "a" / "b" / "abc.jpg";
  Bytes bytes{1, 2, 3};
  ASSERT_TRUE(preview_cache::write_file_atomic(target, bytes));
  EXPECT_EQ(file_bytes(target), bytes);
  EXPECT_EQ(files_in(target.parent_path()), std::vector<fs::path>{target});

  // The target is a non-empty folder: the rename fails, the error is returned, no temporary stays.
  fs::path blocked = data.root() / "blocked.jpg";
  put_file(blocked / "inside", "x");
  // The temporary file must be removed on this path too: one left beside the target would be a
  // fifth entry in the count below.
  EXPECT_FALSE(preview_cache::write_file_atomic(blocked, bytes));
  EXPECT_EQ(files_in(data.root()).size(), 4u);  // local, profile, a, blocked.jpg
}

TEST(PreviewDecodeTest, FitsWithinTheSideKeepingTheAspect) {
  struct Case {
    std::uint32_t w, h, side, out_w, out_h;
  } cases[] = {
      {100, 50, 800, 800, 400}, {1600, 1200, 100, 100, 75}, {1200, 1600, 100, 75, 100}, {333, 1, 100, 100, 1},
      {5, 5, 5, 5, 5},          {3, 1000, 800, 2, 800},
  };
  // The longer side becomes the wanted side and the other follows, rounded but at least 1: 3 x
  // 1000 at 800 gives 3 * 0.8 = 2.4, so 2, and 333 x 1 at 100 gives 0.3, kept at 1. Both formats
  // run because the size must not depend on the decoder.
  for (const auto& c : cases) {
    for (bool as_jpeg : {false, true}) {
      RgbaImage src = ramp(c.w, c.h);
      Bytes bytes = as_jpeg ? image::encode_jpeg(src, 90).value() : png_of(src);
      auto out = preview_cache::decode_image_preview(bytes, c.side);
      ASSERT_TRUE(out) << c.w << "x" << c.h;
      EXPECT_EQ(out->width, c.out_w) << c.w << "x" << c.h << (as_jpeg ? " jpeg" : " png");
      EXPECT_EQ(out->height, c.out_h) << c.w << "x" << c.h << (as_jpeg ? " jpeg" : " png");
    }
  }
}

TEST(PreviewDecodeTest, ShrinkingAveragesTheCoveredPixels) {
  RgbaImage src(4, 2);
  const std::uint8_t values[8] = {0, 100, 200, 255, 10, 20, 30, 40};
  // The values fill the picture row by row: 0, 100, 200, 255 on top and 10, 20, 30, 40 below.
  for (std::uint32_t i = 0; i < 8; ++i) {
    auto* p = src.at(i % 4, i / 4);
    p[0] = p[1] = p[2] = values[i], p[3] = 255;
  }
  auto half = preview_cache::resize_average(src, 2, 1);
  // Means are rounded to the nearest value, with halves going up; cutting off the fraction would
  // give 32 here and 81 for the single pixel below.
  EXPECT_EQ(half.at(0, 0)[0], 33);   // (0 + 100 + 10 + 20) / 4 = 32.5
  EXPECT_EQ(half.at(1, 0)[0], 131);  // (200 + 255 + 30 + 40) / 4 = 131.25
  auto one = preview_cache::resize_average(src, 1, 1);
  EXPECT_EQ(one.at(0, 0)[0], 82);  // 655 / 8 = 81.875
  // Three target columns over four source columns: fractional coverage, weights 3/4 and 1/4 …
  auto thirds = preview_cache::resize_average(src, 3, 2);
  // The height stays at 2, so the lower row does not mix in. Each target column spans 4/3 source
  // columns; the first takes all of column 0 and a third of column 1.
  EXPECT_EQ(thirds.at(0, 0)[0], 25);   // (0 · 1 + 100 · 1/3) / (4/3)
  EXPECT_EQ(thirds.at(1, 0)[0], 150);  // (100 · 2/3 + 200 · 2/3) / (4/3)
  EXPECT_EQ(thirds.at(2, 0)[0], 241);  // (200 · 1/3 + 255 · 1) / (4/3) = 241.25
}

}  // namespace
