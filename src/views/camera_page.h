#pragma once
// The Camera settings page: the toolbar (refresh, selection pill, system default), the camera list,
// the webcam preferences, the Canon/Nikon card (drawn by its owner through a hook), the Insta360
// Link controls and the test photo. The webcam preferences and the Insta360 form are edited in
// place; everything else goes out as an action.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "camera/camera_insta360.h"
#include "ui/cards.h"
#include "ui/draw_slot.h"

namespace views::camera_page {

// The Insta360 Link card's values, for the camera they were loaded for.
struct Insta360Form {
  std::optional<std::string> loaded_camera_id;  // none: not loaded yet
  bool auto_exposure = true;
  std::uint8_t exposure_level = 50;
  bool auto_white_balance = true;
  std::uint8_t white_balance_level = 50;
  bool gesture_control = true;
  bool auto_framing = false;
  std::uint8_t framing_zoom = 0;
};
// The defaults, then each saved setting applied in order.
Insta360Form insta360_form_for(const std::string& camera_id, const std::vector<camera::Insta360Setting>& saved);

// True when an entry with exactly this id has a name that begins with "insta360 link" (ASCII case
// folded); every entry with the id is tried.
bool is_insta360_link_selected(const std::vector<camera::CameraEntry>& cameras, std::string_view selected_id);

struct CameraPageView {
  bool preview_mode = false;
  const std::vector<camera::CameraEntry>& cameras;
  const std::string& selected_id;
  const std::string& status;
  bool discovery_running = false;
  bool cameras_listed = false;           // a listing has arrived: `cameras` is what is connected
  std::string_view test_status;          // the test photo's line, shown under "Take test photo"
  bool vendor_settings_running = false;  // a Canon/Nikon settings request
  bool insta360_running = false;
  bool test_running = false;
  bool capture_running = false;    // a booth capture
  bool recording_running = false;  // a mode's own guest capture (a clip recording)
  bool mode_job_running = false;   // a mode's camera job (the tethered capture or import), another camera user
  bool preview_closing = false;    // the live preview still lets go of the camera
  std::optional<ui::TextureRef> test_photo;
};

struct RefreshCameras {};
struct UseSystemDefault {};
struct SelectCamera {
  std::string id;
};
struct SaveWebcamPreferences {};
struct SendInsta360Command {
  std::optional<camera::Insta360Setting> setting;  // none: apply the saved settings again
};
struct TakeTestPhoto {};
using CameraAction = std::variant<RefreshCameras, UseSystemDefault, SelectCamera, SaveWebcamPreferences,
                                  SendInsta360Command, TakeTestPhoto>;

// The chosen camera is not among the listed ones (never the system default, never before a listing).
bool chosen_camera_missing(const std::vector<camera::CameraEntry>& cameras, std::string_view selected_id, bool listed);
bool selected_camera_missing(const CameraPageView& v);

// Which controls are usable while other camera work runs.
bool camera_rows_enabled(const CameraPageView& v);
bool vendor_controls_idle(const CameraPageView& v);
bool insta360_buttons_enabled(const CameraPageView& v);
bool test_photo_enabled(const CameraPageView& v);

// The page's pieces: the toolbar row, the two columns ("Devices" and "Capture preferences") and the
// card bodies.
void draw_camera_toolbar(const CameraPageView& view, std::optional<CameraAction>& action);
void draw_camera_columns(const CameraPageView& view, camera::WebcamSettings& webcam,
                         std::optional<CameraAction>& action);
void draw_camera_selection_section(const CameraPageView& view, std::optional<CameraAction>& action);
void draw_webcam_preferences_section(camera::WebcamSettings& webcam, std::optional<CameraAction>& action);
void draw_insta360_settings_section(const CameraPageView& view, Insta360Form& insta360,
                                    std::optional<CameraAction>& action);
void draw_take_test_photo_section(const CameraPageView& view, bool mirror, std::optional<CameraAction>& action);

// `vendor_panel` draws the Canon/Nikon panel inside its card (its owner keeps the session), given
// whether the vendor controls are idle.
std::optional<CameraAction> draw_camera_page(const CameraPageView& view, camera::WebcamSettings& webcam,
                                             Insta360Form& insta360, ui::DrawSlot<void(bool idle)> vendor_panel = {});

}  // namespace views::camera_page
