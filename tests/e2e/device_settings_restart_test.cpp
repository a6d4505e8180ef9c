// Device settings kept across restarts, in the real program: the operator picks a countdown voice,
// selects a camera and changes the webcam preferences in one run (or changes the timing, imports a
// countdown clip and locks the booth with a PIN); the next run on the same data folder shows them
// again (or asks for the PIN first and opens with it) and the stored documents hold them
// (tests/e2e/program_run.h runs the program).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "booth/sound.h"
#include "booth/timing.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "core/kiosk.h"
#include "e2e/program_run.h"
#include "e2e/screen_driver.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using program_run::read_text;
using screen_driver::Found;
using screen_driver::wait_until;

class DeviceSettingsRestart : public program_run::ProgramRun {};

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
