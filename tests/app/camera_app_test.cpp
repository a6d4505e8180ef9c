// The camera area of App: what the discovery, Insta360 and test-photo messages change, and the
// Insta360 starter's silent refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "app/apply_camera.h"
#include "app/jobs_camera.h"
#include "app/steps.h"
#include "support/app_builder.h"
#include "test_support.h"

using app::CameraListing;

// The status starts with the number of cameras, and a notice or warning is appended after a dot.
// An empty selection means the system default and gets no notice; "gone" is neither cam-a nor
// cam-b, so it does.
TEST(CameraAppApply, DiscoveryStatusTexts) {
  struct Case {
    std::string selected;
    std::optional<std::string> warning;
    std::string status;
  } cases[] = {
      {"", std::nullopt, "2 camera(s) found"},
      {"cam-b", std::nullopt, "2 camera(s) found"},
      {"gone", std::nullopt,
       "2 camera(s) found \u00b7 Saved camera not detected. Reconnect it, choose another camera, or use system "
       "default."},
      {"", "Canon USB unavailable: x", "2 camera(s) found \u00b7 Canon USB unavailable: x"},
  };
  for (const auto& c : cases) {
    app::App a;
    app_builder::given(a).selected_camera(c.selected);
    app::apply_camera_listing(a, CameraListing{{{"cam-a", "A"}, {"cam-b", "B"}}, c.warning});
    EXPECT_EQ(a.camera.camera_status, c.status);
    EXPECT_EQ(a.camera.camera_list.size(), 2u);
  }
  app::App a;
  // A failed discovery has no count to show, so the error text becomes the whole status.
  app::apply_camera_listing(a, std::unexpected(std::string("No video devices")));
  EXPECT_EQ(a.camera.camera_status, "No video devices");
  // Covers a discovery that ended without delivering a listing; its text replaces the earlier
  // error.
  app::apply_camera_listing_closed(a);
  EXPECT_EQ(a.camera.camera_status, "Camera discovery stopped. Select Refresh cameras to try again.");
}

// The same listing is applied twice to each App. Only the first sighting, and only on the camera
// page, may start the worker, which shows as a filled insta360_rx.
TEST(CameraAppApply, NewlySeenInsta360ReappliesItsSettingsOnTheCameraPageOnly) {
  // Declared outside the loop so the folder outlives both Apps and the worker that the camera
  // round starts.
  test_support::TempDataDir data;
  const std::string id = "\\\\?\\usb#vid_2e1a&pid_4c01&mi_00#1-2#{x}\\global";
  // Stores settings under the key derived from the camera id, so there is something to re-apply
  // when the camera appears.
  ASSERT_TRUE(store::put_setting(camera::insta360_settings_key(id).value(), "[{\"Gestures\":true}]").has_value());
  for (const char* page : {"camera", "events"}) {
    app::App a;
    app_builder::given(a).on_page(page).selected_camera(id);
    app::apply_camera_listing(a, CameraListing{{{id, "Insta360 Link"}}, std::nullopt});
    EXPECT_EQ(a.camera.insta360_rx.has_value(), std::string(page) == "camera") << page;
    // The worker's end (it fails: no ptzbridge here) before the data folder goes away.
    for (int i = 0; i < 500 && a.camera.insta360_rx && a.camera.insta360_rx->try_recv().empty(); ++i) {
      // At most 500 waits of 10 ms, about 5 seconds, so a worker that never answers cannot hang
      // the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Seen before: no second re-apply.
    app_builder::given(a).running(app_builder::Job::Insta360, false);
    // The receiver was emptied just before, so if it is still empty afterwards this second listing
    // started nothing.
    app::apply_camera_listing(a, CameraListing{{{id, "Insta360 Link"}}, std::nullopt});
    EXPECT_FALSE(a.camera.insta360_rx.has_value());
  }
}

// Each case puts a fresh App into one busy state, then tries both forms of the command: a single
// setting, and nullopt, which asks for the saved settings.
TEST(CameraAppApply, Insta360StarterRefusesWhileTheCameraIsBusy) {
  struct Case {
    const char* busy;
    void (*make_busy)(app::App&);
  } cases[] = {
      {"test photo", [](app::App& a) { app_builder::given(a).running(app_builder::Job::CameraTest); }},
      {"preview mode", [](app::App& a) { app_builder::given(a).preview(); }},
      {"live preview",
       [](app::App& a) {
         app_builder::given(a).camera_preview_running(camera::chan::channel<camera::PreviewFrame>(1).second);
       }},
      {"guest capture", [](app::App& a) { app_builder::given(a).running(app_builder::Job::OtherCamera); }},
      {"settings panel", [](app::App& a) { (void)app::refill(a.camera.camera_settings_session.pending); }},
  };
  for (const auto& c : cases) {
    app::App a;
    c.make_busy(a);
    app::start_insta360_command(a, camera::Insta360Setting(camera::Insta360Gestures{true}));
    app::start_insta360_command(a, std::nullopt);
    EXPECT_FALSE(a.camera.insta360_rx.has_value()) << c.busy;
    EXPECT_TRUE(a.camera.camera_status.empty()) << c.busy;  // refusals show nothing
  }
}

// A worker result has three outcomes: a value, an error whose text is shown, and nullopt when the
// worker ended without an answer. Each must leave its own status.
TEST(CameraAppApply, Insta360AndTestPhotoTexts) {
  app::App a;
  app::apply_insta360_result(a, app::WorkerResult<std::monostate>(std::monostate{}));
  EXPECT_EQ(a.camera.camera_status, "Insta360 setting applied");
  app::apply_insta360_result(a, std::unexpected(std::string("No saved settings for this Insta360 camera")));
  EXPECT_EQ(a.camera.camera_status, "No saved settings for this Insta360 camera");
  app::apply_insta360_result(a, std::nullopt);
  EXPECT_EQ(a.camera.camera_status, "Insta360 setting command stopped");

  // Lets the texture be created without a graphics device. The switch is not part of the App, so
  // it is turned off again below to keep it from reaching later tests.
  platform::set_headless_textures(true);
  app_builder::given(a).on_page("events");
  // A 2 by 1 frame at four bytes per pixel needs 2 * 1 * 4 = 8 bytes.
  app::apply_camera_test(a, camera::PreviewFrame{2, 1, std::vector<std::uint8_t>(8, 255)});
  EXPECT_EQ(a.camera.camera_status, "Test photo captured");
  EXPECT_FALSE(a.camera.camera_test_texture.has_value());  // left the camera page meanwhile
  app_builder::given(a).on_page("camera");
  app::apply_camera_test(a, camera::PreviewFrame{2, 1, std::vector<std::uint8_t>(8, 255)});
  EXPECT_TRUE(a.camera.camera_test_texture.has_value());
  platform::set_headless_textures(false);
  app::apply_camera_test(a, std::unexpected(std::string("camera did not return a valid JPEG")));
  EXPECT_EQ(a.camera.camera_status, "Camera test failed: camera did not return a valid JPEG");
  app::apply_camera_test(a, std::nullopt);
  EXPECT_EQ(a.camera.camera_status, "Camera test failed: Camera worker stopped");
}

// The panel survives a frame only when the page is "camera" and the selected id is a canon: or
// nikon: one; failing either condition closes it.
TEST(CameraAppApply, DslrPanelClosesOffTheCameraPageOrForAWebcam) {
  struct Case {
    const char* page;
    const char* camera;
    bool stays;
  } cases[] = {{"camera", "canon:1", true},
               {"camera", "nikon:2", true},
               {"events", "canon:1", false},
               {"camera", "usb-webcam", false}};
  for (const auto& c : cases) {
    app::App a;
    // Opens the panel with an old error in it, so the test can see that closing also clears the
    // error.
    app_builder::given(a).on_page(c.page).selected_camera(c.camera).camera_settings_panel(c.camera, "old");
    // Fills the pending slot and keeps the sending end, standing in for a worker that is still
    // running when the panel closes.
    auto tx = app::refill(a.camera.camera_settings_session.pending);
    app::Frame f;
    app::frame_live_view_housekeeping(a, f);
    EXPECT_EQ(a.camera.camera_settings_session.open(), c.stays) << c.page << " " << c.camera;
    EXPECT_EQ(a.camera.camera_settings_session.error.has_value(), c.stays);
    // A closed panel's worker finds nobody listening.
    EXPECT_EQ(tx.send(nlohmann::json::object()), c.stays);
  }
}
