// The Camera page: the Insta360 Link rule, which controls other camera work disables, the Insta360
// commands the card sends, and the camera choice with its saves.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/apply_camera.h"
#include "app/camera_page.h"
#include "core/core.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "ui_harness.h"

namespace {

namespace cp = views::camera_page;
using camera::CameraEntry;

// The name must begin with "Insta360 Link" in either letter case, and more may follow, as in
// "INSTA360 LINK 2". Names are compared loosely but ids exactly, so "USB:1" does not find "usb:1".
TEST(CameraPageRules, Insta360LinkNameRule) {
  struct Case {
    std::vector<CameraEntry> cameras;
    const char* selected;
    bool shown;
  };
  const Case cases[] = {
      {{{"usb:1", "INSTA360 LINK 2"}}, "usb:1", true},
      {{{"usb:1", "Insta360 Link"}}, "usb:1", true},  // exactly 13 bytes
      {{{"usb:1", "Insta360 Lin"}}, "usb:1", false},  // 12 bytes
      {{{"usb:1", "Insta360 X3"}}, "usb:1", false},
      {{{"usb:1", "Insta360 Link"}}, "usb:2", false},
      {{{"usb:1", "Insta360 Link"}}, "USB:1", false},                         // ids compare byte for byte
      {{{"usb:1", "Webcam"}, {"usb:1", "insta360 link 2c"}}, "usb:1", true},  // every entry with the id
      {{}, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp::is_insta360_link_selected(c.cameras, c.selected), c.shown)
        << (c.cameras.empty() ? "" : c.cameras.back().name) << " / " << c.selected;
}

// Turns on one operation at a time and checks the four rules against it. Camera rows are the most
// lenient, blocked only by preview mode and a running test photo; the vendor controls stay idle
// only during vendor or Insta360 work, or when nothing runs.
TEST(CameraPageRules, ControlsAreDisabledByTheOperationsInFlight) {
  const std::vector<CameraEntry> none;
  const std::string id, status;
  // Idle matches none of the flags set below, so it is the case where everything is enabled.
  enum Busy { Preview, Discovery, Vendor, Insta360, Test, Capture, Recording, Studio, Closing, Idle };
  // rows, vendor idle, Insta360 buttons, test photo
  struct Case {
    Busy busy;
    bool rows, vendor, insta, test;
  };
  // The rules differ on purpose: discovery blocks the vendor controls but not the Insta360 buttons
  // or the test photo, and a recording still permits a test photo.
  const Case cases[] = {
      {Idle, true, true, true, true},       {Preview, false, false, false, false}, {Discovery, true, false, true, true},
      {Vendor, true, true, true, false},    {Insta360, true, true, false, true},   {Test, false, false, false, false},
      {Capture, true, false, false, false}, {Recording, true, false, false, true}, {Studio, true, false, false, false},
      {Closing, true, false, false, false},
  };
  for (const Case& c : cases) {
    cp::CameraPageView v{false, none, id, status};
    // Comparing against c.busy sets exactly one flag per case, or none for Idle. A new operation
    // needs a flag here as well as a row in the table.
    v.preview_mode = c.busy == Preview;
    v.discovery_running = c.busy == Discovery;
    v.vendor_settings_running = c.busy == Vendor;
    v.insta360_running = c.busy == Insta360;
    v.test_running = c.busy == Test;
    v.capture_running = c.busy == Capture;
    v.recording_running = c.busy == Recording;
    v.mode_job_running = c.busy == Studio;
    v.preview_closing = c.busy == Closing;
    EXPECT_EQ(cp::camera_rows_enabled(v), c.rows) << c.busy;
    EXPECT_EQ(cp::vendor_controls_idle(v), c.vendor) << c.busy;
    EXPECT_EQ(cp::insta360_buttons_enabled(v), c.insta) << c.busy;
    EXPECT_EQ(cp::test_photo_enabled(v), c.test) << c.busy;
  }
}

// The form starts from defaults and each saved setting overrides only its own fields. A saved
// level means automatic is off, so Exposure{20} gives manual at 20, while WhiteBalance{} has no
// level and stays automatic.
TEST(CameraPageRules, SavedInsta360SettingsFillTheForm) {
  auto plain = cp::insta360_form_for("usb:1", {});
  EXPECT_TRUE(plain.auto_exposure && plain.auto_white_balance && plain.gesture_control);
  EXPECT_FALSE(plain.auto_framing);
  EXPECT_EQ(plain.exposure_level, 50);
  auto f = cp::insta360_form_for("usb:1", {camera::Insta360Exposure{20}, camera::Insta360WhiteBalance{},
                                           camera::Insta360Gestures{false}, camera::Insta360Framing{true, 40}});
  // The form remembers the camera it was filled for.
  EXPECT_EQ(f.loaded_camera_id, "usb:1");
  EXPECT_FALSE(f.auto_exposure);
  EXPECT_EQ(f.exposure_level, 20);
  EXPECT_TRUE(f.auto_white_balance);
  EXPECT_FALSE(f.gesture_control);
  EXPECT_TRUE(f.auto_framing);
  EXPECT_EQ(f.framing_zoom, 40);
}

// Holds everything the page draws from, with a listed Insta360 Link selected as the starting
// state. Tests change the members and draw again.
struct CameraPageUi : ::testing::Test {
  test_support::TempDataDir data;
  ui_test::Harness h{ImVec2(1200, 1400)};
  std::vector<CameraEntry> cameras{{"usb:link", "Insta360 Link"}, {"canon:123", "Canon EOS R6"}};
  std::string selected = "usb:link", status, test_status;
  bool listed = true, discovering = false;
  camera::WebcamSettings webcam;
  cp::Insta360Form form = cp::insta360_form_for("usb:link", {});
  std::optional<cp::CameraAction> action;
  bool vendor_drawn = false;

  // The returned function captures this and builds a new view on each draw, so changed members
  // show in the next frame. It must not outlive the fixture.
  std::function<void()> drawer() {
    return [this] {
      ui_test::in_window([&] {
        cp::CameraPageView v{false, cameras, selected, status};
        v.cameras_listed = listed;
        v.discovery_running = discovering;
        v.test_status = test_status;
        // Reset on each draw, so the flag tells whether the last draw, and not some earlier one,
        // included the vendor card.
        vendor_drawn = false;
        auto vendor_panel = [this](bool) { vendor_drawn = true; };
        if (auto a = cp::draw_camera_page(v, webcam, form, vendor_panel)) action = a;
      });
    };
  }
  // Clicks a button and returns the setting its command carries. The return value nullopt is also
  // a legitimate command, the one for saved settings, so the EXPECTs here are what tell it apart
  // from a click that sent nothing.
  std::optional<camera::Insta360Setting> clicked(const char* button) {
    // Forgets the previous command, which would otherwise pass for the result of this click.
    action.reset();
    EXPECT_TRUE(h.click(ui_test::Kind::Button, button, drawer()));
    EXPECT_TRUE(action && std::holds_alternative<cp::SendInsta360Command>(*action)) << button;
    if (!action || !std::holds_alternative<cp::SendInsta360Command>(*action)) return std::nullopt;
    return std::get<cp::SendInsta360Command>(*action).setting;
  }
};

TEST_F(CameraPageUi, Insta360CommandsCarryALevelOnlyWhenAutomaticIsOff) {
  // Automatic exposure is on, so the command carries no level even though the form holds 50.
  EXPECT_EQ(clicked("Apply Insta360 exposure"), camera::Insta360Setting(camera::Insta360Exposure{}));
  form.auto_exposure = false;
  form.exposure_level = 35;
  EXPECT_EQ(clicked("Apply Insta360 exposure"), camera::Insta360Setting(camera::Insta360Exposure{35}));
  EXPECT_EQ(clicked("Apply white balance"), camera::Insta360Setting(camera::Insta360WhiteBalance{}));
  form.auto_white_balance = false;
  form.white_balance_level = 70;
  EXPECT_EQ(clicked("Apply white balance"), camera::Insta360Setting(camera::Insta360WhiteBalance{70}));
  EXPECT_EQ(clicked("Apply gesture control"), camera::Insta360Setting(camera::Insta360Gestures{true}));
  form.framing_zoom = 12;
  // Unlike exposure and white balance, framing sends its zoom even when automatic framing is off:
  // {false, 12}.
  EXPECT_EQ(clicked("Apply framing"), camera::Insta360Setting(camera::Insta360Framing{false, 12}));
  EXPECT_EQ(clicked("Apply saved Insta360 settings"), std::nullopt);
  EXPECT_FALSE(vendor_drawn);

  selected = "canon:123";  // a Canon camera: its vendor card, no Insta360 card
  h.frame(drawer());
  EXPECT_TRUE(vendor_drawn);
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "Canon / Nikon"));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Button, "Apply framing"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "SELECTED \u00b7 canon:123"));
}

// The fixture leaves listed true and discovering false, so this is a finished search that found
// nothing, which must read differently from one still running.
TEST_F(CameraPageUi, AnEmptyListSaysSo) {
  cameras.clear();
  selected.clear();
  h.frame(drawer());
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "0 found"));
  // An empty id stands for the system default and is named as such.
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "SELECTED \u00b7 System default"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "No cameras detected") ||
              ui_test::drawn(ui_test::Kind::Text, "No cameras detected"));
}

// Before the first listing has arrived (the booth asks for it at start) the page says which camera
// the booth uses; once listed, a chosen camera that is gone is marked, never shown as chosen.
TEST_F(CameraPageUi, TheCameraInUseIsShownFromTheFirstFrameAndAGoneOneIsMarked) {
  cameras.clear();
  selected.clear();
  // An empty list that has not arrived yet must say it is searching; the "No cameras detected"
  // text is reserved for a finished listing.
  listed = false;
  discovering = true;
  h.frame(drawer());
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "searching"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Finding cameras\u2026"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "The booth uses the system default camera."));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Label, "No cameras detected"));

  cameras = {{"usb:a", "Desk camera"}};
  selected = "nikon:9";
  // The selected nikon:9 is absent from the list in both rounds. With known false its absence
  // proves nothing yet, so there is no mark; with known true both the pill and the row must carry
  // it.
  for (bool known : {false, true}) {
    listed = known;
    discovering = !known;
    h.frame(drawer());
    EXPECT_EQ(ui_test::drawn(ui_test::Kind::Pill, "SELECTED \u00b7 nikon:9 \u00b7 NOT CONNECTED"), known);
    EXPECT_EQ(ui_test::drawn(ui_test::Kind::Label, "\u25cf nikon:9 \u00b7 not connected"), known);
  }
}

// The test photo's outcome is written under its button (at the foot of a long page), not only in
// the page's status line at the top.
TEST_F(CameraPageUi, TheTestPhotoOutcomeStandsUnderItsButton) {
  status = test_status = "Camera test failed: Device or resource busy";
  h.frame(drawer());
  h.frame(drawer());
  const auto* button = ui_test::find(ui_test::Kind::Button, "Take test photo");
  ASSERT_TRUE(button);
  const probe_log::Item* line = nullptr;
  // Accepts the outcome as any of three item kinds and keeps the first match, so the test checks
  // the place and not the widget.
  for (auto kind : {ui_test::Kind::Label, ui_test::Kind::Text, ui_test::Kind::Pill})
    if (!line) line = ui_test::find(kind, test_status);
  ASSERT_TRUE(line) << "the outcome is drawn";
  // The text may start from 1 pixel above the button's bottom edge to just under 60 below it. With
  // the edge at 900, a top of 899 or 950 passes and 960 fails.
  EXPECT_GE(line->min.y, button->max.y - 1);
  EXPECT_LT(line->min.y, button->max.y + 60) << "beside the button";
}

TEST_F(CameraPageUi, LevelSlidersAreTheKitsWithTheirLabels) {
  // The levels apply only when automatic is off, so all three are switched to manual to have every
  // slider on the page.
  form.auto_exposure = form.auto_white_balance = form.auto_framing = false;
  // Empties the control log, so the sliders checked below come from this test's own frames.
  probe_log::clear_controls();
  h.frame(drawer());
  h.frame(drawer());
  // The 1200 is the width of the fixture's window; change both together.
  for (const char* label : {"Exposure level", "White balance level", "Zoom"}) ui_test::expect_kit_slider(label, 1200);
}

// Runs the actions against a real App and a temporary data folder, and checks the status, the
// App's state and what is read back from disk.
TEST(CameraPageApp, ChoosingACameraSavesItAndSystemDefaultClearsIt) {
  test_support::TempDataDir data;
  app::App app;
  // The listing has to come first, because a camera can be chosen only if it is in the list, as
  // the refusal of usb:gone further down shows.
  app::apply_camera_listing(app,
                            app::CameraListing{{{"usb:a", "Desk camera"}, {"usb:b", "Insta360 Link 2"}}, std::nullopt});
  app::apply_camera_action(app, cp::SelectCamera{"usb:b"});
  EXPECT_EQ(app.camera.camera_status, "Camera selection saved");
  EXPECT_EQ(app.camera.selected_camera_id, "usb:b");
  // Reads the document again from disk, so a choice kept only in memory would fail.
  EXPECT_EQ(camera::load_selected_camera(*core::app_data_dir()).value(), std::optional<std::string>("usb:b"));
  app::apply_camera_action(app, cp::SelectCamera{"usb:b"});  // the same again
  EXPECT_EQ(app.camera.camera_status, "Camera selection saved");

  // Fills the Insta360 form for the camera selected above, whose name matches the Link rule.
  app::follow_insta360_selection(app);  // no saved settings: the defaults
  EXPECT_EQ(app.camera.insta360_form.loaded_camera_id, "usb:b");
  EXPECT_TRUE(app.camera.insta360_form.auto_exposure);

  app::apply_camera_action(app, cp::SelectCamera{"usb:gone"});
  // A refused choice leaves the earlier one in place. The checks after it require some message but
  // not its wording, as long as it is not the success text.
  EXPECT_EQ(app.camera.selected_camera_id, "usb:b");
  EXPECT_FALSE(app.camera.camera_status.empty());
  EXPECT_NE(app.camera.camera_status, "Camera selection saved");

  app::apply_camera_action(app, cp::UseSystemDefault{});
  EXPECT_EQ(app.camera.camera_status, "Camera selection cleared");
  EXPECT_EQ(app.camera.selected_camera_id, "");

  app_builder::given(app).webcam_form({camera::WebcamResolution::P720, false});
  app::apply_camera_action(app, cp::SaveWebcamPreferences{});
  EXPECT_EQ(app.camera.camera_status, "Webcam preferences saved");
  // Compares the saved document with the App's own settings, which must agree after a save.
  EXPECT_EQ(camera::load_webcam_settings(*core::app_data_dir()).value(), app.camera.webcam_settings);
}

// Preview mode writes no machine setting: each saving action is refused with its text, and the
// documents on disk stay as they were.
TEST(CameraPageApp, PreviewModeSavesNoCameraSetting) {
  test_support::TempDataDir data;
  app::App app;
  // Puts usb:a in the list, so its refusal below comes from preview mode and not from an unknown
  // camera.
  app::apply_camera_listing(app, app::CameraListing{{{"usb:a", "Desk camera"}}, std::nullopt});
  // Sets a resolution and a selection in memory only, giving each action something it could have
  // written to disk.
  app_builder::given(app).preview().selected_camera("usb:a").webcam_form({camera::WebcamResolution::P720, false});
  const std::pair<cp::CameraAction, const char*> cases[] = {
      {cp::SaveWebcamPreferences{}, "Preview only \u2014 Webcam preferences were not saved"},
      {cp::SelectCamera{"usb:a"}, "Preview only \u2014 Camera selection was not saved"},
      {cp::UseSystemDefault{}, "Preview only \u2014 Camera selection was not saved"},
  };
  // All the actions run on the same App, so the checks after the loop cover their combined effect.
  for (const auto& [action, status] : cases) {
    app::apply_camera_action(app, action);
    EXPECT_EQ(app.camera.camera_status, status);
  }
  // UseSystemDefault ran last and would have emptied the selection had it been carried out.
  EXPECT_EQ(app.camera.selected_camera_id, "usb:a");
  // With nothing saved, loading gives the default settings, and the selected camera below loads as
  // nullopt even though the App has one in memory.
  EXPECT_EQ(camera::load_webcam_settings(*core::app_data_dir()).value(), camera::WebcamSettings{});
  EXPECT_EQ(camera::load_selected_camera(*core::app_data_dir()).value(), std::nullopt);
}

}  // namespace
