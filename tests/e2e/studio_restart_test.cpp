// The Tethered Studio in the real program with a Canon camera behind the camera helper (the fake
// helper, installed beside a copy of the program as the Canon helper, handing out a generated DNG
// as its RAW): the operator selects the camera, captures JPEG + RAW, and the new original opens by
// itself; two sliders are dragged, a brush stroke is painted on the preview and the adjustments are
// saved. The next run on the same data folder opens the original with the saved recipe.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "e2e/program_run.h"
#include "e2e/screen_driver.h"
#include "studio/dng_writer.h"
#include "studio/originals.h"
#include "studio/tone_recipe.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_driver::Found;
using screen_driver::Point;
using screen_driver::wait_until;

class StudioRestart : public program_run::ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The program finds its camera helpers beside itself: a copy (a second name of the same file
    // where the file system allows) with the fake helper as the Canon one.
    const fs::path prog = work_ / "program";
    fs::create_directories(prog / "canon-camera");
    std::error_code ec;
    fs::create_hard_link(BOOTHDESK_BIN, prog / "boothdesk", ec);
    if (ec) fs::copy_file(BOOTHDESK_BIN, prog / "boothdesk");
    program_ = prog / "boothdesk";
    fs::create_symlink(fs::path(FAKES_DIR) / "fake_camera_helper", prog / "canon-camera" / "eosbridge");
    const fs::path dng = work_ / "raw.dng";
    ASSERT_TRUE(studio_test::write_dng(dng, {}));
    std::ofstream(prog / "canon-camera" / "fake-script.json") << nlohmann::json{
        {"cameras", nlohmann::json::array({{{"id", "body1"}, {"name", "Studio Body"}}})},
        {"capture_size", {1200, 800}},
        {"raw_file", dng.string()}}.dump();
  }

  // The sidebar's row (the Events page has a check box of the same name), its group opened first
  // when the row is not shown.
  void open_studio_page() {
    auto row = [&](std::chrono::milliseconds limit) {
      std::optional<Found> left;
      wait_until(
          [&] {
            for (const Found& f : screen_->locate(screen_->shot(), "Tethered Studio", sidebar_))
              if (!left || f.y < left->y) left = f;
            return left.has_value();
          },
          limit, 250ms);
      return left;
    };
    // The first tap after a start may only give the window the focus: the group is tapped again
    // until its rows show.
    auto at = row(2s);
    for (int attempt = 0; attempt < 3 && !at && !HasFailure(); ++attempt) {
      tap("MODES", false, sidebar_);
      at = row(8s);
    }
    ASSERT_TRUE(at) << screen_->seen();
    screen_->tap(at->centre());
    see("Review after capture");
  }
  // Only the sidebar is read: the page's larger type would be found first.
  const screen_driver::Look sidebar_{screen_driver::Found{0, 0, 240, 1000}};

  // The one original of the active Event and its stored recipe, read through the program's folders.
  struct Stored {
    studio_store::Original original;
    studio_store::ToneRecipe recipe;
  };
  std::optional<Stored> stored() const {
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    auto root = studio_store::originals_root();
    if (!root) return std::nullopt;
    const fs::path account = *root / account_id();
    std::error_code ec;
    for (const auto& event : fs::directory_iterator(account, ec)) {
      const std::string event_id = event.path().filename().string();
      auto list = studio_store::list_originals(*root, account_id(), event_id);
      if (!list || list->size() != 1) continue;
      auto recipe = studio_store::load_recipe(*root, account_id(), event_id, list->front().id);
      if (recipe) return Stored{list->front(), *recipe};
    }
    return std::nullopt;
  }
};

TEST_F(StudioRestart, CanonJpegRawCaptureAdjustedAndBackAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_camera_page());
  tap("Refresh cameras");
  see("camera(s) found");
  tap("Studio Body");
  see("Camera selection saved");
  ASSERT_FALSE(HasFailure());

  ASSERT_NO_FATAL_FAILURE(open_studio_page());
  // The capture format is "JPEG + RAW" unless changed (the stored original below shows it).
  // "Capture original" (white on the primary blue, which the reading misses) stands left of
  // "Import JPEG or RAW original".
  const Found import = see("Import JPEG or RAW original");
  ASSERT_FALSE(HasFailure());
  screen_->tap({import.x - 60, import.centre().y});
  see("Saved Studio original", 60s);
  // Follow-latest opens the new original: the editor's sliders stand beside its preview, below the
  // fold at first.
  const Found review = see("Review after capture");
  ASSERT_FALSE(HasFailure());
  const Point wheel{review.centre().x + 600, review.centre().y};
  screen_->scroll_down(wheel, 6);
  const Found exposure = see("Exposure");
  const Found contrast = see("Contrast");
  ASSERT_FALSE(HasFailure());
  auto first = stored();
  ASSERT_TRUE(first) << "no stored original";
  EXPECT_TRUE(first->original.companion_file) << "JPEG + RAW stores the RAW with its JPEG companion";
  EXPECT_EQ(fs::path(first->original.original_file).extension(), ".dng");

  // Exposure up, Contrast down: each slider ends a few points left of its label, and a press
  // sets the value under the pointer.
  screen_->drag({exposure.x - 100, exposure.centre().y}, {exposure.x - 60, exposure.centre().y});
  screen_->drag({contrast.x - 120, contrast.centre().y}, {contrast.x - 180, contrast.centre().y});

  // A brush stroke across the preview.
  tap("Brush mask");
  screen_->scroll_down(wheel, 4);
  tap("Paint on preview");
  screen_->scroll_up(wheel, 4);
  const Found preview = see("Photo preview");
  ASSERT_FALSE(HasFailure());
  screen_->drag({preview.x + 40, preview.bottom() + 80}, {preview.x + 300, preview.bottom() + 200}, 20);

  // "Save adjustments" ends the editor.
  screen_->scroll_down(wheel, 15);
  tap("Save adjustments");
  ASSERT_FALSE(HasFailure());
  std::optional<Stored> saved;
  ASSERT_TRUE(wait_until(
      [&] {
        saved = stored();
        return saved && saved->recipe.exposure > 0;
      },
      20s))
      << screen_->seen();
  EXPECT_LT(saved->recipe.contrast, 0);
  EXPECT_GT(saved->recipe.brush.points.size(), 2u) << "the drag laid points along its path";
  EXPECT_NEAR(saved->recipe.exposure * 20, std::round(saved->recipe.exposure * 20), 1e-3) << "steps of 0.05";
  screen_->scroll_up(wheel, 30);
  see("Studio adjustments saved");
  booth_.stop();

  // The second run opens the original with the saved recipe: the slider shows the saved value.
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_studio_page());
  const Found review_again = see("Review after capture");
  ASSERT_FALSE(HasFailure());
  screen_->scroll_down({review_again.centre().x + 600, review_again.centre().y}, 6);
  see(fmt::format("{:.2f}", saved->recipe.exposure));
  see(fmt::format("{:.0f}", saved->recipe.contrast));
  auto again = stored();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->original, saved->original);
  EXPECT_EQ(again->recipe.brush.points, saved->recipe.brush.points);
}

}  // namespace
