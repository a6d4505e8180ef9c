// Device settings kept across restarts, in the real program: the operator picks a countdown voice,
// selects a camera and changes the webcam preferences in one run (or changes the timing, imports a
// countdown clip and locks the booth with a PIN); the next run on the same data folder shows them
// again (or asks for the PIN first and opens with it) and the stored documents hold them. Driven only by pointer and
// key events found by the words on screen (tests/e2e/screen_driver.h); the file dialog is a stand-in "zenity" on PATH.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "booth/sound.h"
#include "booth/timing.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "core/kiosk.h"
#include "e2e/screen_driver.h"
#include "store/store.h"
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
    for (const char* d : {"local", "home", "runtime", "standin", "bin"}) fs::create_directories(work_ / d);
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
            {"BOOTHDESK_SYNTHETIC_CAMERA", "1"},
            // The program's file dialogs run "zenity" from PATH: a test puts its answer in bin/.
            {"PATH", (work_ / "bin").string() + ":" + system_path()}};
  }
  static std::string system_path() {
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/bin:/bin";
  }

  // The file dialog answered with `chosen`, as an operator picking that file does.
  void answer_file_dialogs_with(const fs::path& chosen) {
    const fs::path zenity = work_ / "bin" / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\necho \"$@\" >> '" << (work_ / "zenity.args").string() << "'\nprintf '%s\\n' '"
                          << chosen.string() << "'\n";
    fs::permissions(zenity, fs::perms::owner_all);
  }

  void start_program(std::string_view first_sight = "Events") {
    booth_ = Child({BOOTHDESK_BIN}, env(), work_ / "boothdesk.log");
    ASSERT_TRUE(screen_->find_window(60s)) << "no boothdesk window\n" << read_text(work_ / "boothdesk.log");
    see(first_sight, 60s);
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
  // A page of the sidebar's Devices group, opened first when its rows are not shown.
  void open_devices_page(std::string_view row, std::string_view heading) {
    if (screen_->wait_for("Kiosk", 2s).empty()) tap("DEVICES");
    tap(row, /*last=*/false);
    see(heading);
  }
  void open_camera_page() { open_devices_page("Camera", "Capture preferences"); }

  // Replaces the text of the field under the pointer's last tap (at most 8 characters: the PIN
  // field's limit). Backspaces from the end, which a field takes whether or not it has just been
  // activated; a select-all can arrive before the field is active and is then lost.
  void retype(std::string_view text) {
    (void)screen_->run({"xdotool", "key", "--delay", "40", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                        "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    screen_->type(text);
  }

  // The signed-in account's id, as the stand-in keeps it.
  std::string account_id() const {
    std::smatch m;
    const std::string doc = read_text(work_ / "standin" / "account.json");
    return std::regex_search(doc, m, std::regex("\"id\"\\s*:\\s*\"([^\"]+)\"")) ? std::string(m[1]) : std::string();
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

TEST_F(DeviceSettingsRestart, TimingClipAndKioskPinComeBack) {
  // An operator's clip: an ID3 tag header and one MPEG audio frame header.
  const fs::path clip = work_ / "home" / "three.mp3";
  const std::string clip_bytes =
      std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + "\xFF\xFB\x90\x64" + std::string(413, '\0');
  std::ofstream(clip, std::ios::binary) << clip_bytes;
  answer_file_dialogs_with(clip);
  ASSERT_NO_FATAL_FAILURE(start_program());

  // Timing: the video frame rate from 60 to 24.
  tap("Timing");
  see("Result & video");
  tap("Video FPS");
  tap("24", /*last=*/true);
  see("Timing saved on this computer");
  see("Video FPS 24");

  // Sound: the Custom MP3 voice (the row of the voice list, left of the card of the same name), then
  // an MP3 for number 1 through the file dialog.
  tap("Sound");
  see("Countdown voice");
  {
    auto rows = screen_->wait_for("Custom", 20s);  // "MP3" is often read as "MP 3"
    ASSERT_FALSE(rows.empty()) << screen_->seen();
    screen_->tap(std::min_element(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.x < b.x; })->centre());
  }
  see("Sound preset saved");
  see("Empty numbers stay silent");
  tap("Choose");    // the first row's "Choose MP3"
  see("imported");  // "Countdown 1 MP3 imported"
  see("READY");
  EXPECT_NE(read_text(work_ / "zenity.args").find("*.mp3"), std::string::npos) << read_text(work_ / "zenity.args");

  // Kiosk: the PIN required, ESC no longer leaving full screen, the cursor hidden, and a PIN.
  open_devices_page("Kiosk", "Booth window");
  ASSERT_FALSE(HasFailure());
  tap("Require PIN to exit");
  tap("exits full screen");
  tap("Hide mouse cursor");
  const Found confirm = see("Confirm PIN");
  tap("New PIN");
  screen_->type("2468");
  tap("Confirm PIN");
  screen_->type("2468");
  ASSERT_FALSE(HasFailure());
  // "Save Kiosk settings" (white on the primary blue) stands right under the Confirm PIN field.
  if (auto save = screen_->wait_for("Save Kiosk settings", 3s); !save.empty())
    screen_->tap(save.front().centre());
  else
    screen_->tap({confirm.centre().x, confirm.centre().y + 44});
  see("Kiosk settings saved");
  see("PIN CONFIGURED");

  test_support::ScopedEnv local("LOCALAPPDATA", (work_ / "local").string());
  auto kiosk = settings_ui::load_account_kiosk_settings(account_id());
  ASSERT_TRUE(kiosk) << kiosk.error().text;
  EXPECT_TRUE(kiosk->enabled && kiosk->requirePinToExit && kiosk->hideCursorOnLaunch);
  EXPECT_FALSE(kiosk->allowEscapeToExitFullscreen);
  EXPECT_TRUE(settings_ui::verify_kiosk_pin(*kiosk, "2468"));
  auto kiosk_path = settings_ui::account_kiosk_settings_path(account_id());
  ASSERT_TRUE(kiosk_path);
  auto stored_text = store::get_setting(*kiosk_path);
  ASSERT_TRUE(stored_text);
  EXPECT_EQ(stored_text->find("2468"), std::string::npos) << "the PIN itself is never stored";
  ASSERT_FALSE(HasFailure());
  booth_.stop();

  // The second run: the lock asks for the PIN before any page, refuses a wrong one and opens with it.
  ASSERT_NO_FATAL_FAILURE(start_program("Operator PIN required"));
  const Found pin_field = see("digit PIN");  // the field's hint, gone once a digit is typed
  ASSERT_FALSE(HasFailure());
  screen_->tap(pin_field.centre());
  screen_->type("1357");
  tap("Unlock Settings");
  see("Incorrect PIN");
  screen_->tap(pin_field.centre());
  retype("2468");
  tap("Unlock Settings");
  see("Event Settings");  // the Events page, behind the lock until now
  // What the first run saved, through the same data folder after the second start.
  auto timing = settings_ui::load_timing_preferences(data_ / "timing.conf");
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->videoRecordFps, 24u);
  auto sound = sound::load_sound_settings(data_);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->preset, "custom");
  auto imported = sound::custom_clip_path(data_, 1);
  ASSERT_TRUE(imported);
  EXPECT_EQ(read_text(*imported), clip_bytes);
  auto kiosk_again = settings_ui::load_account_kiosk_settings(account_id());
  ASSERT_TRUE(kiosk_again);
  EXPECT_TRUE(*kiosk_again == *kiosk);
}

}  // namespace
