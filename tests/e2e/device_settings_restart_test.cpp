// Device settings kept across restarts, in the real program: the operator picks a countdown voice,
// selects a camera and changes the webcam preferences in one run; the next run on the same data
// folder shows the selection again and the stored documents hold what was chosen. Driven only by
// pointer events found by the words on screen (tests/e2e/screen_driver.h).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "booth/sound.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "e2e/screen_driver.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_driver::Child;
using screen_driver::Found;
using screen_driver::Screen;
using screen_driver::wait_until;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class DeviceSettingsRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Xvfb", "xdotool", "import", "convert", "tesseract"})
      if (!platform::program_available(p)) GTEST_SKIP() << p << " is not installed (scripts/setup installs it)";
    char tmpl[] = "/tmp/boothdesk-devices-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    work_ = tmpl;
    for (const char* d : {"local", "home", "runtime", "standin"}) fs::create_directories(work_ / d);
    fs::permissions(work_ / "runtime", fs::perms::owner_all);
    data_ = work_ / "local" / "Brivantis Rozod Ozozar";
    display_.emplace(work_ / "xvfb.log");
    ASSERT_TRUE(display_->ok()) << "no private X display could be started";
    screen_.emplace(display_->name(), work_);
    standin_ = Child({STANDIN_BIN, "serve", "--state", (work_ / "standin").string(), "--ready-file",
                      (work_ / "standin.ready").string()},
                     {}, work_ / "standin.log");
    ASSERT_TRUE(wait_until([&] { return fs::exists(work_ / "standin.ready") || !standin_.running(); }, 60s));
    std::smatch m;
    const std::string ready = read_text(work_ / "standin.ready");
    ASSERT_TRUE(std::regex_search(ready, m, std::regex("origin=([^\\n]*)"))) << ready;
    origin_ = m[1];
    // The account's session, as the sign-in form leaves it.
    Child sign_in({STANDIN_BIN, "sign-in", "--state", (work_ / "standin").string()}, env(), work_ / "sign-in.log");
    ASSERT_TRUE(wait_until([&] { return !sign_in.running(); }, 60s)) << read_text(work_ / "sign-in.log");
  }

  void TearDown() override {
    booth_.stop();
    standin_.stop();
    if (HasFailure())
      std::fprintf(stderr, "kept the screenshots and logs in %s\n", work_.c_str());
    else if (!work_.empty())
      fs::remove_all(work_);
  }

  screen_driver::Env env() const {
    return {{"DISPLAY", display_->name()},
            {"LOCALAPPDATA", (work_ / "local").string()},
            {"USERPROFILE", (work_ / "home").string()},
            {"HOME", (work_ / "home").string()},
            {"XDG_RUNTIME_DIR", (work_ / "runtime").string()},
            {"SDL_AUDIODRIVER", "dummy"},
            {"DIVUVARUVE_DISABLE_AUTO_UPDATE", "1"},
            {"DIVUVARUVE_API_ORIGIN", origin_},
            {"BOOTHDESK_SYNTHETIC_CAMERA", "1"}};
  }

  void start_program() {
    booth_ = Child({BOOTHDESK_BIN}, env(), work_ / "boothdesk.log");
    ASSERT_TRUE(screen_->find_window(60s)) << "no boothdesk window\n" << read_text(work_ / "boothdesk.log");
    see("Events", 60s);
  }

  Found see(std::string_view phrase, std::chrono::milliseconds limit = 20s, bool last = false,
            const screen_driver::Look& look = {}) {
    auto found = screen_->wait_for(phrase, limit, look);
    if (found.empty()) {
      ADD_FAILURE() << "never saw \"" << phrase << "\"; the screen read: " << screen_->seen();
      return {};
    }
    return last ? found.back() : found.front();
  }
  void tap(std::string_view phrase, bool last = false, const screen_driver::Look& look = {}) {
    Found at = see(phrase, 20s, last, look);
    if (!HasFailure()) screen_->tap(at.centre());
  }
  // The Camera page: the Devices group of the sidebar is opened when its rows are not shown.
  void open_camera_page() {
    if (screen_->wait_for("Kiosk", 2s).empty()) tap("DEVICES");
    tap("Camera", /*last=*/false);
    see("Capture preferences");
  }

  fs::path work_, data_;
  std::optional<screen_driver::PrivateDisplay> display_;
  std::optional<Screen> screen_;
  Child standin_, booth_;
  std::string origin_;
};

TEST_F(DeviceSettingsRestart, VoiceCameraAndWebcamPreferencesComeBack) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  // Sound: the last "English" row is "Male · English".
  tap("Sound");
  see("Countdown voice");
  tap("English", /*last=*/true);
  see("Sound preset saved");
  // Camera: the synthetic camera, then the mirror switched off and saved.
  ASSERT_NO_FATAL_FAILURE(open_camera_page());
  tap("Refresh cameras");
  see("camera(s) found");
  tap("Synthetic Camera");
  see("Camera selection saved");
  tap("Mirror preview");
  std::this_thread::sleep_for(1s);
  // "Save webcam preferences" (white on the primary blue, which the reading misses) stands right
  // under the check box's label.
  const Found mirror = see("Mirror preview");
  ASSERT_FALSE(HasFailure());
  screen_->tap({mirror.centre().x, mirror.centre().y + 41});
  see("Webcam preferences saved");
  // The program's documents, read through the same data folder.
  test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
  ASSERT_TRUE(wait_until(
      [&] {
        auto w = camera::load_webcam_settings(data_);
        return w && !w->mirror_preview;
      },
      20s))
      << screen_->seen();
  ASSERT_FALSE(HasFailure());
  booth_.stop();

  // The second run on the same data folder.
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(open_camera_page());
  see("SELECTED synthetic");  // the pill "SELECTED · synthetic:0"
  auto sound = sound::load_sound_settings(data_);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->preset, "male-eng");
  auto webcam = camera::load_webcam_settings(data_);
  ASSERT_TRUE(webcam);
  EXPECT_FALSE(webcam->mirror_preview);
  auto selected = camera::load_selected_camera(data_);
  ASSERT_TRUE(selected && *selected);
  EXPECT_EQ(**selected, "synthetic:0");
}

}  // namespace
