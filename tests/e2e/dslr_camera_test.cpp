// The real program with a Canon camera behind the real eosbridge: the simulated PTP/IP camera of
// tests/fakes/programs/ptpip_camera on 127.0.0.1, named to the helper by EOSBRIDGE_PTPIP_CAMERAS in
// the program's environment, reached through libgphoto2. The operator chooses the camera on the
// Camera page, the DSLR settings card reads its options and ISO is changed there; a studio
// RAW + JPEG capture reaches the Tethered Studio; then a guest visit runs on it: live view, the
// countdown, three photos and the composed Result. A booth killed mid-capture leaves no guest's
// photo behind once it starts again.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "dslr_test_support.h"
#include "e2e/program_run.h"
#include "e2e/screen_driver.h"
#include "platform/helper_process.h"
#include "results/results.h"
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
    // Short pauses (a countdown long enough to be seen between two screenshots on a loaded
    // machine), each further photo on the guest's NEXT, a Result that stays until NEW SESSION.
    test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
    store::put_setting(data_ / "timing.conf",
                       "getReadyDelaySec=5\ncountdownTimerSec=4\nbetweenPhotosSec=1\nafterLastPhotoSec=1\n"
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

  // The originals of the saved Results, each Result's in the order taken, read through the
  // program's folders.
  std::vector<std::vector<std::string>> saved_originals() const {
    test_support::ScopedEnv home("USERPROFILE", (work_ / "home").string());
    std::vector<std::vector<std::string>> out;
    auto root = results::results_folder();
    if (!root) return out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(*root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec || !it->is_directory(ec) || it->path().extension() == ".tmp" || !fs::exists(it->path() / "result.png", ec))
        continue;
      std::vector<std::string> photos;
      for (std::uint32_t n = 1; auto p = results::find_original(it->path(), n); ++n)
        photos.push_back(program_run::read_text(*p));
      out.push_back(std::move(photos));
    }
    return out;
  }

  // The booth started in its window and the simulated Canon chosen on the Camera page.
  void start_with_the_canon_chosen() {
    ASSERT_NO_FATAL_FAILURE(booth_in_its_window());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(open_camera_page());
    tap("Refresh cameras");
    see("camera(s) found", 60s);
    tap("Canon EOS 5D Mark IV");
    see("Camera selection saved");
  }

  std::optional<dslr_test::SimulatedCamera> camera_;
};

TEST_F(DslrCamera, CanonChosenSetUpShotInTheStudioAndInAGuestVisit) {
  ASSERT_NO_FATAL_FAILURE(start_with_the_canon_chosen());
  ASSERT_FALSE(HasFailure());

  // The DSLR settings card reads the camera by itself, below the devices, and shows the camera's
  // own choices (the image quality it was set to); ISO is changed in its combo box, which stands
  // left of its label and opens its list below. The short label "ISO" is not always read: its row
  // is the one between Aperture's and Exposure compensation's.
  see("Read camera settings", 60s);
  const Found heading = see("Capture preferences");
  ASSERT_FALSE(HasFailure());
  std::vector<Found> aperture, compensation;
  for (int i = 0; i < 8 && (aperture.empty() || compensation.empty()); ++i) {
    screen_->scroll_down({heading.centre().x, heading.centre().y + 200}, 2);
    const fs::path png = screen_->shot();
    aperture = screen_->locate(png, "Aperture");
    compensation = screen_->locate(png, "Exposure compensation");
  }
  ASSERT_TRUE(!aperture.empty() && !compensation.empty()) << screen_->seen();
  see("Evaluative");  // the camera's metering mode
  const int label_x = aperture.front().x;
  const int iso_y = (aperture.front().centre().y + compensation.front().centre().y) / 2;
  screen_->tap({label_x - 150, iso_y});
  // The list's lone numbers read in the whole window, not in a part cut out of it.
  std::optional<Found> choice;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const Found& f : screen_->locate(screen_->shot(), "400"))
          if (f.y > iso_y && f.x < label_x) choice = f;
        return choice.has_value();
      },
      20s, 250ms))
      << "the ISO list did not open with 400 in it: " << screen_->seen();
  screen_->tap(choice->centre());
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
  const int captures_before = camera_->stats().value("captures", 0);
  tap("Launch booth");  // the top bar's
  tap("START");
  see("SELECT MODE");
  tap("Photo");
  see("CHOOSE A TEMPLATE");
  tap("Stand-in Column", false, {.thorough = true});  // the cards name it in small pale type
  const Found title = see("PHOTO 1", 60s);
  ASSERT_FALSE(HasFailure());
  // The live picture moves (the camera's frames come through the helper) and the countdown shows
  // over it.
  const int frames_before = camera_->stats().value("frames", 0);
  auto img = Screen::pixels(screen_->shot());
  ASSERT_TRUE(img);
  const Found area{int(img->width) / 4, title.bottom() + 40, int(img->width) / 2,
                   int(img->height) - 120 - title.bottom() - 40};
  const screen_driver::CaptureStart start = screen_driver::watch_capture_start(*screen_, area, 60s);
  EXPECT_TRUE(start.moved) << "the live picture did not move; last " << screen_->last_shot();
  EXPECT_TRUE(start.countdown) << "no countdown seen; last " << screen_->last_shot();
  EXPECT_GE(camera_->stats().value("frames", 0), frames_before + 2);

  const Found middle{int(img->width) / 3, int(img->height) / 3, int(img->width) / 3, int(img->height) / 3};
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
  // The Result is saved with the camera's three pictures as its originals, each a picture of its own.
  std::vector<std::vector<std::string>> saved;
  EXPECT_TRUE(wait_until(
      [&] {
        saved = saved_originals();
        return saved.size() == 1 && saved.front().size() == 3;
      },
      60s, 500ms))
      << "no Result with three originals: " << saved.size() << " Result(s)";
  if (saved.size() == 1 && saved.front().size() == 3) {
    const auto& o = saved.front();
    EXPECT_FALSE(o[0].empty());
    EXPECT_TRUE(o[0] != o[1] && o[1] != o[2] && o[0] != o[2]) << "the originals are not three different photos";
  }
}

// The booth killed in the middle of a guest's photo: the helper has written the photo into the media
// root the booth made for it, and the booth never got to read and remove it. The next start clears
// the abandoned root (aged here past the minute a root of a helper just starting may be young).
TEST_F(DslrCamera, KilledDuringAGuestCaptureLeavesNoPhotoAfterTheNextStart) {
  const fs::path tmp = work_ / "tmp";
  fs::create_directories(tmp);
  extra_env_.emplace_back("TMPDIR", tmp.string());
  const fs::path roots = tmp / ("brivantis-" + std::to_string(::getuid()));
  // The capture's own media roots ("brivantis-canon-<uuid>"), not live view's.
  auto capture_roots = [&] {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(roots, ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("brivantis-canon-") && !name.starts_with("brivantis-canon-live-")) out.push_back(e.path());
    }
    return out;
  };
  auto photos_in = [](const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
      if (e.path().extension() == ".jpg") out.push_back(e.path());
    return out;
  };

  ASSERT_NO_FATAL_FAILURE(start_with_the_canon_chosen());
  tap("Launch booth");
  tap("START");
  see("SELECT MODE");
  tap("Photo");
  see("CHOOSE A TEMPLATE");
  tap("Stand-in Column", false, {.thorough = true});
  see("PHOTO 1", 60s);
  ASSERT_FALSE(HasFailure());

  // The booth is held still as soon as the capture's helper runs, so that the photo it writes stays
  // where it is; a hold that came before the request was sent is let go and taken again.
  fs::path root;
  ASSERT_TRUE(wait_until(
      [&] {
        auto found = capture_roots();
        if (found.empty() || !platform::folder_locked(found.front())) return false;
        root = found.front();
        return true;
      },
      120s, 1ms))
      << "no capture began: " << screen_->seen();
  std::vector<fs::path> photos;
  for (int hold = 0; hold < 50 && photos.empty(); ++hold) {
    ::kill(booth_.pid(), SIGSTOP);
    wait_until([&] { return !(photos = photos_in(root)).empty(); }, 2s, 20ms);
    if (photos.empty()) {
      ::kill(booth_.pid(), SIGCONT);
      std::this_thread::sleep_for(5ms);
    }
  }
  ASSERT_FALSE(photos.empty()) << "the helper wrote no photo into " << root;
  ::kill(booth_.pid(), SIGKILL);
  booth_.stop();
  // The helper ends with its input closed, and lets go of the root.
  ASSERT_TRUE(wait_until([&] { return !platform::folder_locked(root); }, 60s, 100ms))
      << "the helper still holds " << root;
  ASSERT_TRUE(fs::exists(photos.front()));
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const auto& e : fs::directory_iterator(roots)) fs::last_write_time(e.path(), two_days_ago);

  ASSERT_NO_FATAL_FAILURE(start_program());
  std::vector<fs::path> left;
  EXPECT_TRUE(wait_until(
      [&] {
        left.clear();
        for (const fs::path& r : capture_roots())
          for (const fs::path& p : photos_in(r)) left.push_back(p);
        return !fs::exists(root) && left.empty();
      },
      60s, 250ms))
      << "the guest's photo is still there: " << (left.empty() ? root : left.front());
}

}  // namespace
