/*
 * Follows a DNP print from the picture to the helper program that prints it. `print_dnp_job` turns
 * a Result file into a temporary PNG with its orientation and cut setting, and `run_dnp_helper`
 * passes these to the helper as arguments, then deletes the PNG. A fake helper, found through an
 * overridden folder, records its arguments and acts out faults. The canvas tests need no helper:
 * they call `prepare_dnp_image` directly and probe single pixels of the decoded result.
 */
#include "print/print_dnp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "image/codec.h"
#include "test_support.h"

using namespace print;
namespace fs = std::filesystem;

namespace {

// A `dnp-print` folder holding the fake helper under the helper's name and a profile.
class DnpHelperTest : public ::testing::Test {
 protected:
  test_support::TempDir tmp;
  fs::path dir;
  void SetUp() override {
    dir = tmp.path() / "dnp-print";
    fs::create_directories(dir);
    // The fake is copied, not used in place, because its log and fault script live in this test's
    // own folder.
    fs::copy_file(fs::path(FAKES_DIR) / "fake_rxprint", dir / "rxprint");
    std::ofstream(dir / "dnp-rx1-default-profile.json") << "{}";
    set_dnp_helper_dir_for_testing(dir);
  }
  // The folder override is kept outside the fixture, so it is cleared here, before `tmp` goes
  // away, or later tests would inherit it.
  void TearDown() override { set_dnp_helper_dir_for_testing({}); }
  // Opening the file truncates it, so a new script replaces the last one, and a script stays in
  // force until then.
  void script(const std::string& s) { std::ofstream(dir / "fault-script") << s; }
  // Runs are logged one JSON object per line, oldest first, so `back()` is the latest run. Without
  // a log file the result is empty.
  std::vector<nlohmann::json> log() {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "rxprint-log.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  // Builds a job by hand, without composing a picture; the file holds only the first bytes of a
  // PNG. Jobs share one image path, so one has to finish before the next is made. The helper and
  // its profile must still be in place here.
  PreparedDnpJob job(bool cut, const std::string& orientation) {
    PreparedDnpJob j;
    j.helper = locate_dnp_helper().value();
    j.image_path = tmp.path() / "brivantis-dnp-test.png";
    std::ofstream(j.image_path) << "\x89PNG";
    j.orientation = orientation;
    j.cut = cut;
    return j;
  }
};

TEST_F(DnpHelperTest, RunsTheHelperWithItsCommandLineAndRemovesTheImage) {
  auto j = job(true, "landscape");
  ASSERT_TRUE(run_dnp_helper(j, "DNP DS-RX1HS", 2));
  EXPECT_FALSE(fs::exists(j.image_path));
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  // The comparison is exact, order included. The path string stays usable although the file it
  // names has been deleted by now.
  const std::vector<std::string> expected = {
      "print", "--printer",     "DNP DS-RX1HS", "--image",   j.image_path.string(),
      "--cut", "enable",        "--copies",     "2",         "--paper",
      "(6x4)", "--orientation", "landscape",    "--profile", (dir / "dnp-rx1-default-profile.json").string()};
  EXPECT_EQ(entries[0]["args"].get<std::vector<std::string>>(), expected);
  // Together with the check that the file is gone, this fixes the order: the image is removed only
  // after the helper has run.
  EXPECT_TRUE(entries[0]["image_existed"].get<bool>());

  auto k = job(false, "portrait");
  ASSERT_TRUE(run_dnp_helper(k, "Printer \"; rm -rf / #", 1));  // passed as one argument, never through a shell
  EXPECT_EQ(log().back()["args"][2], "Printer \"; rm -rf / #");
  // Index 6 is the value after `--cut`; index 2 is the printer name.
  EXPECT_EQ(log().back()["args"][6], "disable");
}

// The image must be removed on failure too, whether the helper exits with an error code or has to
// be given up on.
TEST_F(DnpHelperTest, FaultsOfTheHelper) {
  script("exit 3");
  auto j = job(true, "portrait");
  EXPECT_EQ(run_dnp_helper(j, "rx1", 1).error().text, "DNP helper returned 3");
  EXPECT_FALSE(fs::exists(j.image_path));

  script("hang");
  auto h = job(true, "portrait");
  // The short limit replaces the default wait, so a hanging helper costs this test only about 300
  // ms.
  EXPECT_EQ(run_dnp_helper(h, "rx1", 1, std::chrono::milliseconds(300)).error().text,
            "DNP helper did not report completion");
  EXPECT_FALSE(fs::exists(h.image_path));

  // The helper alone is not enough: a missing profile gives the same error as a missing folder.
  // This comes last because `job` needs both files.
  fs::remove(dir / "dnp-rx1-default-profile.json");
  EXPECT_EQ(locate_dnp_helper().error().text, "DNP strip helper is missing from the Linux package");
  fs::remove_all(dir);
  EXPECT_EQ(locate_dnp_helper().error().text, "DNP strip helper is missing from the Linux package");
}

// A picture whose left half is red and right half blue (or top/bottom when wide).
std::vector<uint8_t> halves(uint32_t w, uint32_t h) {
  image::RgbaImage img(w, h, 255, 0, 0, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if ((w < h ? x >= w / 2 : y >= h / 2)) {
        // The colours split across the shorter side, so the two halves of a strip differ and a
        // pixel tells which strip column it came from.
        img.at(x, y)[0] = 0;
        img.at(x, y)[2] = 255;
      }
  return *image::encode_png(img);
}

// Returns the decoded canvas. `cut` is written only when preparation succeeds; after a failure the
// caller gets an empty image and its own `cut` value unchanged.
image::RgbaImage compose(uint32_t w, uint32_t h, bool exact, DnpCutMode mode, bool* cut = nullptr) {
  auto bytes = halves(w, h);
  auto img = prepare_dnp_image(bytes, image::Format::Png, w, h, exact, mode, {}, {});
  EXPECT_TRUE(img) << (img ? "" : img.error().text);
  if (!img) return {};
  if (cut) *cut = img->cut;
  EXPECT_EQ(img->landscape, w > h);
  return *image::decode(img->png);
}

TEST(DnpImage, StripIsDrawnTwiceOnTheHelperCanvas) {
  // Starts as the opposite of the expected value, so the check passes only if `compose` really
  // wrote it.
  bool cut = false;
  const auto c = compose(600, 1800, false, DnpCutMode::Auto, &cut);
  EXPECT_TRUE(cut);
  ASSERT_EQ(c.width, 1240u);
  ASSERT_EQ(c.height, 1844u);
  auto red = [&](uint32_t x, uint32_t y) { return c.at(x, y)[0] == 255 && c.at(x, y)[2] == 0; };
  auto blue = [&](uint32_t x, uint32_t y) { return c.at(x, y)[0] == 0 && c.at(x, y)[2] == 255; };
  auto white = [&](uint32_t x, uint32_t y) { return c.at(x, y)[0] == 255 && c.at(x, y)[2] == 255; };
  EXPECT_TRUE(white(19, 500));
  EXPECT_TRUE(red(20, 500));  // first copy from x 20
  EXPECT_TRUE(blue(619, 500));
  EXPECT_TRUE(red(620, 500));  // second copy from x 620, without its first 12 columns
  // Canvas column 907 shows strip column 287 + 12 = 299, the last red one.
  EXPECT_TRUE(red(620 + 287, 500));
  EXPECT_TRUE(blue(620 + 288, 500));  // strip column 300 lands at 620 + 300 - 12
  EXPECT_TRUE(blue(1207, 500));
  // The second copy ends after 600 - 12 = 588 columns: 620 + 588 = 1208.
  EXPECT_TRUE(white(1208, 500));
  EXPECT_TRUE(white(100, 17));
  EXPECT_TRUE(red(100, 18));

  // `Never` turns off only the cut request; the strip itself is accepted as before.
  compose(600, 1800, false, DnpCutMode::Never, &cut);
  EXPECT_FALSE(cut);
  const auto exact = compose(600, 1800, true, DnpCutMode::Auto);
  ASSERT_EQ(exact.width, 1200u);
  EXPECT_EQ(exact.at(600, 10)[0], 255);  // exact canvas: second copy from its own column 0
  EXPECT_EQ(exact.at(600, 10)[2], 0);
  const auto wide = compose(1800, 600, false, DnpCutMode::Auto);
  // A wide strip swaps the canvas sides, 1844 × 1240 instead of 1240 × 1844.
  ASSERT_EQ(wide.width, 1844u);
  ASSERT_EQ(wide.height, 1240u);
  EXPECT_EQ(wide.at(500, 620)[0], 255);  // second copy below the first
}

TEST(DnpImage, FourBySixIsPrintedWholeAndCutOnlyWhenAskedFor) {
  bool cut = true;
  const auto c = compose(1200, 1800, false, DnpCutMode::Auto, &cut);
  EXPECT_FALSE(cut);
  // The picture covers columns 20 to 1219 once. Blue is 255 in its last column, and red is 255 in
  // the white margin beside it.
  EXPECT_EQ(c.at(1219, 100)[2], 255);
  EXPECT_EQ(c.at(1220, 100)[0], 255);
  compose(1200, 1800, false, DnpCutMode::Always, &cut);
  EXPECT_TRUE(cut);
  // The size is refused from the numbers passed in, before the empty data could fail to decode.
  EXPECT_EQ(prepare_dnp_image({}, image::Format::Png, 1000, 1500, false, DnpCutMode::Auto, {}, {}).error().text,
            "DNP 4 × 6 media requires a 2 × 6 or 4 × 6 Result at 300 DPI");
}

TEST_F(DnpHelperTest, PreparedJobWritesATemporaryPngAndNamesTheHelperOrientation) {
  // The system's temporary folder is this test's own.
  const fs::path temp = tmp.path() / "temp";
  fs::create_directories(temp);
  // Redirecting the temporary folder lets the test check where the PNG goes and, at the end, that
  // nothing is left behind.
  test_support::ScopedEnv tmpdir("TMPDIR", temp.string());
  auto write = [&](const char* name, uint32_t w, uint32_t h) {
    const auto p = tmp.path() / name;
    auto b = halves(w, h);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
  };
  auto wide = print_dnp_job(write("w.png", 1800, 1200), DnpCutMode::Auto, {}, {});
  ASSERT_TRUE(wide) << wide.error().text;
  // The helper's orientation word is the reverse of the picture's shape: 1800 × 1200 is sent as
  // portrait, 1200 × 1800 as landscape.
  EXPECT_EQ(wide->orientation, "portrait");
  EXPECT_FALSE(wide->cut);
  EXPECT_EQ(wide->image_path.parent_path(), temp);
  EXPECT_TRUE(wide->image_path.filename().string().starts_with("brivantis-dnp-"));
  EXPECT_EQ(wide->image_path.extension(), ".png");
  ASSERT_TRUE(fs::exists(wide->image_path));
  ASSERT_TRUE(run_dnp_helper(*wide, "DS-RX1", 1));
  EXPECT_FALSE(fs::exists(wide->image_path));
  EXPECT_TRUE(fs::exists(dir / "last-image.png"));  // the helper read the picture before it exited

  auto tall = print_dnp_job(write("t.png", 1200, 1800), DnpCutMode::Always, {}, {});
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->orientation, "landscape");
  EXPECT_TRUE(tall->cut);
  // This job is not run, so the helper call that would delete its image does not happen, and the
  // file has to go by hand before the folder check.
  fs::remove(tall->image_path);

  EXPECT_EQ(print_dnp_job(write("odd.png", 1000, 1500), DnpCutMode::Auto, {}, {}).error().text,
            "DNP 4 × 6 media requires a 2 × 6 or 4 × 6 Result at 300 DPI");
  // The refused size must not leave a temporary file either.
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
