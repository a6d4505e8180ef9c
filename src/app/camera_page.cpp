#include "app/camera_page.h"

#include <chrono>
#include <type_traits>

#include "app/apply_camera.h"
#include "app/jobs_camera.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "core/core.h"

namespace app {

using namespace std::chrono_literals;
namespace cp = views::camera_page;

namespace {

// The guest's jobs and the modes' that hold the camera.
void guest_camera_jobs(const App& app, cp::CameraPageView& v) {
  v.capture_running = app.booth.capture_in_flight;
  v.recording_running = mode_capturing(app);
  v.mode_job_running = app.camera.other_camera_job_running || mode_holds_camera(app);
}

}  // namespace

cp::CameraPageView camera_page_view(App& app) {
  CameraArea& c = app.camera;
  cp::CameraPageView v{app.shell.preview_mode, c.camera_list, c.selected_camera_id, c.camera_status};
  v.discovery_running = c.cameras_rx.has_value();
  v.cameras_listed = c.camera_list_at.has_value();
  v.test_status = c.camera_test_status;
  v.vendor_settings_running = c.camera_settings_session.open();
  v.insta360_running = c.insta360_rx.has_value();
  v.test_running = c.camera_test_rx.has_value();
  guest_camera_jobs(app, v);
  v.preview_closing = app.frame.capture_requested && c.camera_preview.running();
  if (c.camera_test_texture && *c.camera_test_texture)
    v.test_photo = ui::TextureRef{c.camera_test_texture->id(), static_cast<float>(c.camera_test_texture->width()),
                                  static_cast<float>(c.camera_test_texture->height())};
  return v;
}

void follow_insta360_selection(App& app) {
  CameraArea& c = app.camera;
  if (!cp::is_insta360_link_selected(c.camera_list, c.selected_camera_id)) return;
  if (c.insta360_form.loaded_camera_id == c.selected_camera_id) return;
  c.insta360_form = cp::insta360_form_for(c.selected_camera_id, {});
  auto saved = camera::load_insta360_settings(c.selected_camera_id);
  if (!saved) {
    c.camera_status = "Could not read saved Insta360 settings: " + saved.error().text;
    return;
  }
  c.insta360_form = cp::insta360_form_for(c.selected_camera_id, *saved);
}

void apply_camera_action(App& app, const cp::CameraAction& action) {
  CameraArea& c = app.camera;
  // Preview mode changes no machine setting: the choice and the preferences stay as they are on disk
  // (the form keeps what was edited).
  if (app.shell.preview_mode) {
    if (std::holds_alternative<cp::SaveWebcamPreferences>(action)) {
      c.camera_status = "Preview only \u2014 Webcam preferences were not saved";
      return;
    }
    if (std::holds_alternative<cp::SelectCamera>(action) || std::holds_alternative<cp::UseSystemDefault>(action)) {
      c.camera_status = "Preview only \u2014 Camera selection was not saved";
      return;
    }
  }
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, cp::RefreshCameras>) {
          start_camera_list(app);
        } else if constexpr (std::is_same_v<A, cp::UseSystemDefault> || std::is_same_v<A, cp::SelectCamera>) {
          std::string id;
          if constexpr (std::is_same_v<A, cp::SelectCamera>) id = a.id;
          auto dir = core::app_data_dir();
          core::Status saved =
              dir ? camera::save_selected_camera(*dir, id, c.camera_list) : core::Status(core::fail(dir.error()));
          if (!saved) {
            c.camera_status = saved.error().text;
            return;
          }
          c.selected_camera_id = id;
          c.camera_test_texture.reset();
          c.camera_test_status.clear();
          c.camera_status = id.empty() ? "Camera selection cleared" : "Camera selection saved";
        } else if constexpr (std::is_same_v<A, cp::SaveWebcamPreferences>) {
          auto dir = core::app_data_dir();
          core::Status saved =
              dir ? camera::save_webcam_settings(*dir, c.webcam_settings) : core::Status(core::fail(dir.error()));
          c.camera_status =
              saved ? "Webcam preferences saved" : "Could not save webcam preferences: " + saved.error().text;
        } else if constexpr (std::is_same_v<A, cp::SendInsta360Command>) {
          start_insta360_command(app, a.setting);
        } else if constexpr (std::is_same_v<A, cp::TakeTestPhoto>) {
          start_camera_test_photo(app);
        }
      },
      action);
}

void draw_camera_preview_section(CameraArea& camera, bool idle) {
  show_camera_settings_panel(camera.camera_settings_session, camera.selected_camera_id, idle);
}

void draw_camera_page(App& app, Frame& frame) {
  follow_insta360_selection(app);
  const cp::CameraPageView view = camera_page_view(app);
  auto vendor_panel = [&c = app.camera](bool idle) { draw_camera_preview_section(c, idle); };
  auto action = cp::draw_camera_page(view, app.camera.webcam_settings, app.camera.insta360_form, vendor_panel);
  if (view.discovery_running || view.test_running || view.insta360_running || view.vendor_settings_running)
    frame.request_repaint_after(250ms);
  if (!action) return;
  apply_camera_action(app, *action);
  frame.request_repaint_after(0ms);
}

}  // namespace app
