// The real program with a Canon camera behind the real eosbridge: the simulated PTP/IP camera of
// tests/fakes/programs/ptpip_camera on 127.0.0.1, named to the helper by EOSBRIDGE_PTPIP_CAMERAS in
// the program's environment, reached through libgphoto2. The operator chooses the camera on the
// Camera page, the DSLR settings card reads its options and ISO is changed there; a studio
// RAW + JPEG capture reaches the Tethered Studio; then a guest visit runs on it: live view, the
// countdown, three photos and the composed Result.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "dslr_test_support.h"
#include "e2e/program_run.h"
#include "e2e/screen_driver.h"
#include "store/store.h"
#include "studio/dng_writer.h"
#include "studio/originals.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_driver::Found;
using screen_driver::Screen;
using screen_driver::wait_until;

// How many pixels differ clearly between two screenshots inside a rectangle.
long changed_pixels(const fs::path& a, const fs::path& b, int x0, int y0, int x1, int y1) {
  auto pa = Screen::pixels(a), pb = Screen::pixels(b);
  if (!pa || !pb || pa->width != pb->width || pa->height != pb->height) return -1;
  long n = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, int(pa->height)); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, int(pa->width)); ++x) {
      const std::size_t i = (std::size_t(y) * pa->width + std::size_t(x)) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(pa->pixels[i + c]) - int(pb->pixels[i + c]));
      if (d > 30) ++n;
    }
  return n;
}

// The countdown's disc: a ring of dark points in the middle of the window, a wider ring around it
// not all dark (as the guest visit test reads it).
bool countdown_disc_shown(const fs::path& png) {
  auto img = Screen::pixels(png);
  if (!img) return false;
  const int w = int(img->width), h = int(img->height);
  auto dark_ring = [&](int cx, int cy, int r) {
    for (int k = 0; k < 16; ++k) {
      const double a = k * 3.14159265 / 8;
      const int x = cx + int(r * std::cos(a)), y = cy + int(r * std::sin(a));
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const std::uint8_t* p = &img->pixels[(std::size_t(y) * img->width + std::size_t(x)) * 4];
      if (p[0] > 75 || p[1] > 75 || p[2] > 75) return false;
    }
    return true;
  };
  for (int cy = h / 4; cy < h * 3 / 4; cy += 4)
    for (int cx = w / 4; cx < w * 3 / 4; cx += 4)
      if (dark_ring(cx, cy, 50) && dark_ring(cx, cy, 25) && !dark_ring(cx, cy, 85)) return true;
  return false;
}

class DslrCamera : public program_run::ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The program finds its helpers beside itself: a copy of it with the real eosbridge of this build.
    const fs::path prog = work_ / "program";
    fs::create_directories(prog / "canon-camera");
    std::error_code ec;
    fs::create_hard_link(BOOTHDESK_BIN, prog / "boothdesk", ec);
    if (ec) fs::copy_file(BOOTHDESK_BIN, prog / "boothdesk");
    program_ = prog / "boothdesk";
    fs::create_symlink(fs::path(DSLR_HELPERS_DIR) / "canon-camera" / "eosbridge", prog / "canon-camera" / "eosbridge");
    // The camera's RAW pictures are a DNG the studio can develop; it shoots RAW + JPEG.
    const fs::path dng = work_ / "raw.dng";
    ASSERT_TRUE(studio_test::write_dng(dng, {}));
    camera_.emplace(camera::CameraHelperKind::Canon, std::vector<std::string>{"--raw-file", dng.string()},
                    /*point_helpers=*/false);
    ASSERT_EQ(camera_->control("format raw+jpeg"), "ok");
    extra_env_.emplace_back("EOSBRIDGE_PTPIP_CAMERAS", camera_->address());
    // Short pauses, each further photo on the guest's NEXT, a Result that stays until NEW SESSION.
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    store::put_setting(data_ / "timing.conf",
                       "getReadyDelaySec=5\ncountdownTimerSec=2\nbetweenPhotosSec=1\nafterLastPhotoSec=1\n"
                       "videoRecordDurationSec=5\nvideoRecordFps=60\nnextPhotoMode=next\nretakeDelaySec=1\n"
                       "resultIdleTimeoutSec=0\n")
        .value();
  }

  // A sidebar row, its group opened first when the row is not shown; only the sidebar is read.
  void open_sidebar_page(std::string_view row_name, std::string_view group, std::string_view heading) {
    auto row = [&](std::chrono::milliseconds limit) {
      std::optional<Found> top;
      wait_until(
          [&] {
            for (const Found& f : screen_->locate(screen_->shot(), row_name, sidebar_))
              if (!top || f.y < top->y) top = f;
            return top.has_value();
          },
          limit, 250ms);
      return top;
    };
    auto at = row(2s);
    for (int attempt = 0; attempt < 3 && !at && !HasFailure(); ++attempt) {
      tap(group, false, sidebar_);
      at = row(8s);
    }
    ASSERT_TRUE(at) << screen_->seen();
    screen_->tap(at->centre());
    see(heading);
  }
  const screen_driver::Look sidebar_{screen_driver::Found{0, 0, 240, 1000}};

  // The one original of the active Event, read through the program's folders.
  std::optional<studio_store::Original> stored_original() const {
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    auto root = studio_store::originals_root();
    if (!root) return std::nullopt;
    std::error_code ec;
    for (const auto& event : fs::directory_iterator(*root / account_id(), ec)) {
      auto list = studio_store::list_originals(*root, account_id(), event.path().filename().string());
      if (list && list->size() == 1) return list->front();
    }
    return std::nullopt;
  }

  std::optional<dslr_test::SimulatedCamera> camera_;
};

TEST_F(DslrCamera, CanonChosenSetUpShotInTheStudioAndInAGuestVisit) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_camera_page());
  tap("Refresh cameras");
  see("camera(s) found", 60s);
  tap("Canon EOS 5D Mark IV");
  see("Camera selection saved");
  ASSERT_FALSE(HasFailure());

  // The DSLR settings card reads the camera by itself, below the devices: the camera's own choices
  // show, and ISO is changed in its combo box (the box stands left of its label, its list opens
  // below it).
  see("Read camera settings", 60s);
  ASSERT_FALSE(HasFailure());
  const Found heading = see("Capture preferences");
  std::vector<Found> iso;
  for (int i = 0; i < 8 && iso.empty(); ++i) {
    screen_->scroll_down({heading.centre().x, heading.centre().y + 200}, 2);
    iso = screen_->wait_for("ISO", 3s);
  }
  ASSERT_FALSE(iso.empty()) << screen_->seen();
  const Found iso_label = iso.front();
  screen_->tap({iso_label.x - 150, iso_label.centre().y});
  const Found choice = see("400", 20s, false, {.part = Found{iso_label.x - 400, iso_label.bottom(), 400, 200}});
  ASSERT_FALSE(HasFailure());
  screen_->tap(choice.centre());
  EXPECT_TRUE(wait_until([&] { return camera_->stats().value("iso", 0) == 0x58; }, 60s, 500ms))
      << "the camera's ISO never became 400: " << camera_->stats().dump() << "\n"
      << screen_->seen();

  // A studio capture, RAW + JPEG: the new original opens in the Tethered Studio.
  ASSERT_NO_FATAL_FAILURE(open_sidebar_page("Tethered Studio", "MODES", "Review after capture"));
  const Found import = see("Import JPEG or RAW original");
  ASSERT_FALSE(HasFailure());
  screen_->tap({import.x - 60, import.centre().y});  // "Capture original" stands left of it
  see("Saved Studio original", 120s);
  auto original = stored_original();
  ASSERT_TRUE(original) << "no stored original";
  EXPECT_TRUE(original->companion_file) << "RAW + JPEG keeps the JPEG as the companion";
  EXPECT_EQ(fs::path(original->original_file).extension(), ".cr3");

  // A guest visit on the same camera: live view, the countdown, three photos, the Result.
  tap("Launch booth");  // the top bar's
  tap("START");
  see("SELECT MODE");
  tap("Photo");
  see("CHOOSE A TEMPLATE");
  tap("Stand-in Column");
  const Found title = see("PHOTO 1", 60s);
  ASSERT_FALSE(HasFailure());
  // The live picture moves: the camera's frames come through the helper.
  int frames_before = camera_->stats().value("frames", 0);
  const fs::path a = screen_->shot();
  std::this_thread::sleep_for(1500ms);
  const fs::path b = screen_->shot();
  auto img = Screen::pixels(a);
  ASSERT_TRUE(img);
  EXPECT_GT(
      changed_pixels(a, b, int(img->width) / 4, title.bottom() + 40, int(img->width) * 3 / 4, int(img->height) - 120),
      2000)
      << "the live picture did not move between " << a << " and " << b;
  EXPECT_GT(camera_->stats().value("frames", 0), frames_before);
  EXPECT_TRUE(wait_until([&] { return countdown_disc_shown(screen_->shot()); }, 30s, 50ms))
      << "no countdown seen; last " << screen_->last_shot();

  const Found middle{int(img->width) / 3, int(img->height) / 3, int(img->width) / 3, int(img->height) / 3};
  int captures_before = camera_->stats().value("captures", 0);
  bool result = false;
  for (int taps = 0; taps < 6 && !result; ++taps) {
    std::vector<Found> next;
    ASSERT_TRUE(wait_until(
        [&] {
          const fs::path png = screen_->shot();
          result = !screen_->locate(png, "YOUR RESULT").empty();
          if (!result) next = screen_->locate(png, "NEXT", {.part = middle, .thorough = true});
          return result || !next.empty();
        },
        120s, 250ms))
        << screen_->seen();
    if (!result) screen_->tap(next.front().centre());
  }
  ASSERT_TRUE(result) << screen_->seen();
  EXPECT_EQ(camera_->stats().value("captures", 0), captures_before + 3) << "three photos from the camera";
}

}  // namespace
