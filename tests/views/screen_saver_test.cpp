// The screen saver: when it starts and ends on an injected clock, which saved Results it loads and
// how, and where each photo lands in the mosaic.
#include "views/screen_saver.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "image/codec.h"
#include "test_support.h"

namespace {

namespace saver = views::screen_saver;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Lies 1000 s past the clock's epoch, so a time set from it differs from a default-constructed
// time_point.
const saver::Clock::time_point kT0 = saver::Clock::time_point{} + 1000s;

TEST(ScreenSaverIdle, StartsAfterTheWholeIdleSecondsWithFiveAsTheFloor) {
  struct Case {
    std::uint32_t idle;
    std::chrono::milliseconds elapsed;
    bool shows;
  };
  // The 0 and 3 rows show the floor: 0 does not mean off but waits 5 s, and 3 is still quiet at 4
  // s. The 6 rows show that 5 is a minimum, not a fixed wait.
  const Case cases[] = {{5, 4999ms, false}, {5, 5000ms, true}, {60, 59999ms, false}, {60, 60s, true},
                        {0, 5s, true},      {3, 4s, false},    {6, 5s, false},       {6, 6s, true}};
  for (const auto& c : cases) {
    saver::ScreenSaverState state;
    EXPECT_FALSE(saver::check_idle(state, kT0, "ev-1", c.idle, false, true));  // takes the Event, starts the clock
    EXPECT_EQ(saver::check_idle(state, kT0 + c.elapsed, "ev-1", c.idle, false, true), c.shows)
        << c.idle << " s idle after " << c.elapsed.count() << " ms";
    EXPECT_EQ(state.active, c.shows);
  }
}

TEST(ScreenSaverIdle, InputIneligibilityAndANewEventRestartTheClock) {
  saver::ScreenSaverState state;
  // After the Event id come the idle seconds, whether there was input, and whether the screen may
  // show the saver.
  saver::check_idle(state, kT0, "ev-1", 5, false, true);
  ASSERT_TRUE(saver::check_idle(state, kT0 + 5s, "ev-1", 5, false, true));
  // Input ends it and restarts the clock.
  EXPECT_FALSE(saver::check_idle(state, kT0 + 6s, "ev-1", 5, true, true));
  EXPECT_FALSE(state.active);
  // Counted from the input at 6 s: 10 s is 4 s later and stays off, 11 s is the full 5 s.
  EXPECT_FALSE(saver::check_idle(state, kT0 + 10s, "ev-1", 5, false, true));
  EXPECT_TRUE(saver::check_idle(state, kT0 + 11s, "ev-1", 5, false, true));
  // An ineligible screen (another page, another phase) never shows it and restarts the clock.
  EXPECT_FALSE(saver::check_idle(state, kT0 + 100s, "ev-1", 5, false, false));
  // Only 4 s after the ineligible call at 100 s. Had that call not moved the clock, the wait would
  // be long over here.
  EXPECT_FALSE(saver::check_idle(state, kT0 + 104s, "ev-1", 5, false, true));
  // A new Event drops the photos and restarts the clock.
  state.photos.push_back({"saver-x", {}});
  // The last restart was at 100 s, so only the change to ev-2 can keep the saver off at 200 s.
  EXPECT_FALSE(saver::check_idle(state, kT0 + 200s, "ev-2", 5, false, true));
  EXPECT_EQ(state.event_id, "ev-2");
  EXPECT_TRUE(state.photos.empty());
  EXPECT_TRUE(saver::check_idle(state, kT0 + 205s, "ev-2", 5, false, true));
}

TEST(ScreenSaverGrid, FivePhotosRepeatInOrderOverTheTwentyFourCells) {
  std::vector<std::size_t> first_row, second_row;
  for (int k = 0; k < saver::kColumns; ++k) {
    first_row.push_back(saver::cell_photo(0, k, 5));
    second_row.push_back(saver::cell_photo(1, k, 5));
  }
  // The cell number in row order, modulo the photo count: row 0, column 5 gives 5 % 5 = 0, and row
  // 1, column 0 gives 6 % 5 = 1.
  EXPECT_EQ(first_row, (std::vector<std::size_t>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(second_row.front(), 1u);
  EXPECT_EQ(saver::cell_photo(3, 5, 24), 23u);

  // 1920 × 1080 at (10, 20): cells of (1920 - 56) / 6 by (1080 - 140) / 4 with 8-point gaps.
  const auto first = saver::cell_rect(ImVec2(10, 20), ImVec2(1930, 1100), 0, 0);
  EXPECT_FLOAT_EQ(first.min.x, 18);
  EXPECT_FLOAT_EQ(first.min.y, 28);
  EXPECT_NEAR(first.size.x, 1864.0f / 6, 1e-3);
  // Five gaps take 40 of the 140 points; the other 100 stay free under the grid. The last row
  // starts at 757, and 757 + 235 + 8 is 1000 of 1100.
  EXPECT_FLOAT_EQ(first.size.y, 235);
  const auto last = saver::cell_rect(ImVec2(10, 20), ImVec2(1930, 1100), 3, 5);
  EXPECT_NEAR(last.min.x, 18 + 5 * (1864.0f / 6 + 8), 1e-3);
  EXPECT_FLOAT_EQ(last.min.y, 28 + 3 * 243);
}

class ScreenSaverPhotos : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  ScreenSaverPhotos() { platform::set_headless_textures(true); }
  // The switch is not a member of the fixture, so without this it would stay on for tests that run
  // later.
  ~ScreenSaverPhotos() override { platform::set_headless_textures(false); }

  fs::path png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    auto bytes = image::encode_png(image::RgbaImage(w, h, 200, 100, 50, 255)).value();
    fs::path file = dir.path() / name;
    EXPECT_TRUE(fsutil::write_file_atomic(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
    return file;
  }
};

TEST_F(ScreenSaverPhotos, ResultPicturesAreBoundedAndReducedToFit320) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // 600 × 1200 scales by 320 / 1200 to 160 × 320. The long strip's height would be 2 × 320 /
  // 12500, about 0.05, and is held at 1.
  const Case cases[] = {
      {"portrait", 600, 1200, std::pair{160u, 320u}},
      {"small landscape, enlarged to fit", 160, 80, std::pair{320u, 160u}},
      // Wider than the thumbnail decoder's 12,000 but within what a Template composes.
      {"long strip", 12'500, 2, std::pair{320u, 1u}},
      {"past the widest composition", 20'001, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    auto picture = saver::load_photo(png(fmt::format("{}x{}.png", c.w, c.h), c.w, c.h));
    ASSERT_EQ(picture.has_value(), c.size.has_value()) << c.what;
    if (!picture) continue;
    EXPECT_EQ(std::pair(picture->width, picture->height), *c.size) << c.what;
    EXPECT_EQ(picture->pixels.size(), picture->byte_size());
  }
  // Begins like a PNG signature, so a look at the first four bytes alone would not reject it.
  fs::path garbage = dir.path() / "broken.png";
  ASSERT_TRUE(fsutil::write_file_atomic(garbage, "\x89PNG not really"));
  EXPECT_FALSE(saver::load_photo(garbage));
  EXPECT_FALSE(saver::load_photo(dir.path() / "missing.png"));
}

TEST_F(ScreenSaverPhotos, ThirtyResultsLoadTheLastTwentyFourLastEntryFirst) {
  const fs::path picture = png("result.png", 64, 48);
  std::vector<results::ResultSummary> listing;
  for (int i = 0; i < 30; ++i) listing.push_back({.id = fmt::format("r{:02}", i), .resultPath = picture});
  saver::ScreenSaverState state;
  saver::load_listing_photos(state, listing, kT0);
  // One photo for each of the 24 cells: r29 down to r06, with r05 to r00 left out.
  ASSERT_EQ(state.photos.size(), 24u);
  EXPECT_EQ(state.photos.front().name, "saver-r29");
  EXPECT_EQ(state.photos.back().name, "saver-r06");
  EXPECT_EQ(state.photos.front().texture.width(), 320);
  EXPECT_EQ(state.photos.front().texture.height(), 240);
}

TEST_F(ScreenSaverPhotos, AFailingEntryUsesUpAVisitAndNoPhotosKeepTheSaverOff) {
  const fs::path picture = png("result.png", 10, 10);
  std::vector<results::ResultSummary> listing;
  for (int i = 0; i < 25; ++i) listing.push_back({.id = fmt::format("r{:02}", i), .resultPath = picture});
  listing[20].resultPath = dir.path() / "gone.png";
  saver::ScreenSaverState state;
  saver::load_listing_photos(state, listing, kT0);
  ASSERT_EQ(state.photos.size(), 23u);  // r24 … r01 visited, r20 failed, r00 not visited
  // If a failed entry did not use up a visit, r00 would be loaded in its place and be the last
  // one.
  EXPECT_EQ(state.photos.back().name, "saver-r01");

  // Set as if the saver were showing, so that the load without a single photo has something to
  // switch off.
  state.active = true;
  state.last_input = kT0;
  saver::load_listing_photos(state, std::vector<results::ResultSummary>{{.id = "bad", .resultPath = dir.path() / "x"}},
                             kT0 + 7s);
  EXPECT_TRUE(state.photos.empty());
  EXPECT_FALSE(state.active);
  // The clock restarts at the time of the failed load.
  EXPECT_EQ(state.last_input, kT0 + 7s);
  // A listing error (an invalid account id) loads nothing either.
  state.photos.push_back({"saver-x", {}});
  saver::load_event_photos(state, dir.path(), "../escape", "ev-1", kT0 + 8s);
  EXPECT_TRUE(state.photos.empty());
}

}  // namespace
