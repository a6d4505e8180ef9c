/*
 * Draws the operator's camera settings page anew each frame and reports at most one request for
 * the caller to carry out. The toolbar, device list, preferences, Insta360 controls and test
 * capture share one optional action; a section writes to it only on a click, and a later write
 * replaces an earlier one. The webcam preferences and the Insta360 form belong to the caller and
 * are edited in place, so they must outlive the frame. Small predicates over the view's running
 * flags decide which buttons are enabled, and the selected camera's id and name decide which
 * device cards appear.
 */
#include "views/camera_page.h"

#include <imgui.h>

#include <algorithm>

#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/two_columns.h"

namespace views::camera_page {

namespace {

// Merges several lambdas into one visitor, so std::visit picks the one matching the stored
// alternative. There is no catch-all lambda, so a new kind of setting needs its own case here to
// compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Copies one saved setting into the form and leaves the fields of the other kinds alone. A missing
// level means automatic: a saved exposure of 30 gives auto off and slider 30, while no level gives
// auto on and the slider parked at 50.
void apply_saved(Insta360Form& f, const camera::Insta360Setting& s) {
  std::visit(Overloaded{
                 [&](const camera::Insta360Exposure& e) {
                   f.auto_exposure = !e.level;
                   f.exposure_level = e.level.value_or(50);
                 },
                 [&](const camera::Insta360WhiteBalance& w) {
                   f.auto_white_balance = !w.level;
                   f.white_balance_level = w.level.value_or(50);
                 },
                 [&](const camera::Insta360Gestures& g) { f.gesture_control = g.on; },
                 [&](const camera::Insta360Framing& fr) {
                   // Framing stores its zoom beside the automatic flag, so the zoom is restored
                   // even when automatic framing is on.
                   f.auto_framing = fr.automatic;
                   f.framing_zoom = fr.zoom;
                 },
             },
             s);
}

// The slider works on an int, so the byte is copied out and written back only on a change.
// Clamping comes before the narrowing cast, since a value such as 300 would otherwise wrap to 44.
bool level_slider(const char* label, std::uint8_t& value) {
  int v = value;
  const bool changed = ui::slider_int(label, v, 0, 100, "%d", ImGui::GetContentRegionAvail().x);
  if (changed) value = static_cast<std::uint8_t>(std::clamp(v, 0, 100));
  return changed;
}

std::string_view resolution_label(camera::WebcamResolution r) {
  switch (r) {
    case camera::WebcamResolution::K4:
      return "4K";
    case camera::WebcamResolution::P1080:
      return "1080p";
    case camera::WebcamResolution::P720:
      return "720p";
  }
  // Reached only for a value that matches no enumerator. Leaving out a default case lets the
  // compiler warn when a new resolution is not handled above.
  return "4K";
}

}  // namespace

void draw_camera_toolbar(const CameraPageView& v, std::optional<CameraAction>& action) {
  // Discovery and preview mode disable the button. Running vendor settings or a running Insta360
  // command do not dim it, but a click made meanwhile is dropped.
  if (ui::add_button_enabled(!v.discovery_running && !v.preview_mode, "Refresh cameras").clicked &&
      !v.vendor_settings_running && !v.insta360_running)
    action = RefreshCameras{};
  ImGui::SameLine();
  // An empty id stands for the system default and is never reported as missing.
  if (selected_camera_missing(v))
    ui::status_pill("SELECTED \u00b7 " + v.selected_id + " \u00b7 NOT CONNECTED", ui::Tone::Danger);
  else
    ui::status_pill("SELECTED \u00b7 " + (v.selected_id.empty() ? std::string("System default") : v.selected_id),
                    ui::Tone::Info);
  ImGui::SameLine();
  if (ui::add_button_enabled(!v.test_running && !v.preview_mode, "Use system default").clicked)
    action = UseSystemDefault{};
}

void draw_camera_selection_section(const CameraPageView& v, std::optional<CameraAction>& action) {
  // This warning does not end the section: the connected cameras, or the card for an empty list,
  // still follow so that another one can be chosen.
  if (selected_camera_missing(v)) {
    ui::message_card("\u25cf " + v.selected_id + " \u00b7 not connected",
                     "The booth cannot take photos with it. Reconnect it, choose another camera, or use system "
                     "default.",
                     ui::Tone::Danger);
    ui::space(3);
  }
  if (v.cameras.empty()) {
    // "Finding cameras" is shown only until the first listing has arrived. A later refresh that
    // starts from an empty list keeps showing "No cameras detected".
    if (v.discovery_running && !v.cameras_listed)
      ui::info_card("Finding cameras\u2026", v.selected_id.empty() ? "The booth uses the system default camera."
                                                                   : "The booth uses " + v.selected_id + ".");
    else
      ui::info_card("No cameras detected", "Refresh after connecting a USB camera.");
    return;
  }
  const bool enabled = camera_rows_enabled(v);
  for (const auto& c : v.cameras) {
    // Selection compares ids, not names, so two cameras of the same model are not both marked.
    const bool selected = c.id == v.selected_id;
    ui::Button b = ui::button_owned(selected ? "\u25cf " + c.name : c.name);
    b.min_size = ImVec2(ImGui::GetContentRegionAvail().x, 32);
    b.text_size = 13.5f;
    b.fill = selected ? IM_COL32(239, 246, 255, 255) : IM_COL32(248, 250, 252, 255);
    b.stroke = selected ? IM_COL32(37, 99, 235, 255) : IM_COL32(226, 232, 240, 255);
    b.text_colour = selected ? IM_COL32(23, 32, 51, 255) : IM_COL32(100, 116, 139, 255);
    // The entry's address serves as the ImGui id, because names can repeat and the selected row's
    // label gains a dot.
    ImGui::PushID(&c);
    if (ui::add(b, enabled).clicked) action = SelectCamera{c.id};
    ImGui::PopID();
    ui::space(3);
  }
}

// The widgets change the caller's settings at once, before any save. The save action carries no
// values, so whoever handles it has to read them from this same object.
void draw_webcam_preferences_section(camera::WebcamSettings& w, std::optional<CameraAction>& action) {
  const std::string closed = "Preferred resolution \u00b7 " + std::string(resolution_label(w.resolution));
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##webcam-resolution", closed.c_str())) {
    for (auto r : {camera::WebcamResolution::K4, camera::WebcamResolution::P1080, camera::WebcamResolution::P720}) {
      const std::string label(resolution_label(r));
      if (ImGui::Selectable(label.c_str(), r == w.resolution)) w.resolution = r;
    }
    ImGui::EndCombo();
  }
  ui::checkbox("Mirror preview", w.mirror_preview);
  ui::space(6);
  if (ui::add_primary_button_enabled(true, "Save webcam preferences").clicked) action = SaveWebcamPreferences{};
  ui::caption(
      "Video4Linux requests a supported camera photo format based on this preference. Captured JPEGs are bounded to "
      "the "
      "selected resolution.");
}

void draw_insta360_settings_section(const CameraPageView& v, Insta360Form& f, std::optional<CameraAction>& action) {
  const bool enabled = insta360_buttons_enabled(v);
  // Requests are gathered locally first, so the last button can tell whether a specific command
  // was already chosen in this frame.
  std::optional<CameraAction> command;
  // Editing the form sends nothing; each Apply button sends only its own group. With auto on, the
  // exposure command carries no level; with auto off and the slider at 70, it carries 70. The
  // hidden slider's value stays in the form for when auto is switched off again.
  ui::checkbox("Auto exposure", f.auto_exposure);
  if (!f.auto_exposure) level_slider("Exposure level", f.exposure_level);
  if (ui::add_button_enabled(enabled, "Apply Insta360 exposure").clicked)
    command = SendInsta360Command{
        camera::Insta360Exposure{f.auto_exposure ? std::nullopt : std::optional<std::uint8_t>(f.exposure_level)}};
  ui::checkbox("Auto white balance", f.auto_white_balance);
  if (!f.auto_white_balance) level_slider("White balance level", f.white_balance_level);
  if (ui::add_button_enabled(enabled, "Apply white balance").clicked)
    command = SendInsta360Command{camera::Insta360WhiteBalance{
        f.auto_white_balance ? std::nullopt : std::optional<std::uint8_t>(f.white_balance_level)}};
  ui::checkbox("Gesture control", f.gesture_control);
  if (ui::add_button_enabled(enabled, "Apply gesture control").clicked)
    command = SendInsta360Command{camera::Insta360Gestures{f.gesture_control}};
  ui::checkbox("Auto Framing", f.auto_framing);
  // Automatic framing hides the slider, but unlike the levels above, the zoom is still sent with
  // the command.
  if (!f.auto_framing) level_slider("Zoom", f.framing_zoom);
  if (ui::add_button_enabled(enabled, "Apply framing").clicked)
    command = SendInsta360Command{camera::Insta360Framing{f.auto_framing, f.framing_zoom}};
  // An empty command stands for the saved settings as a whole and gives way to a specific one from
  // the same frame.
  if (ui::add_button_enabled(enabled, "Apply saved Insta360 settings").clicked && !command)
    command = SendInsta360Command{std::nullopt};
  // Assigned only when something was pressed, so a request from an earlier section is not erased.
  if (command) action = std::move(command);
}

void draw_take_test_photo_section(const CameraPageView& v, bool mirror, std::optional<CameraAction>& action) {
  if (ui::add_primary_button_enabled(test_photo_enabled(v), "Take test photo").clicked) action = TakeTestPhoto{};
  // Its outcome stands beside the button, where the operator looks after the press (the page's
  // status line is a screen away on a long page).
  if (!v.test_status.empty())
    ui::notice_line(v.test_status, v.test_status.starts_with("Camera test failed") ? ui::Tone::Danger
                                   : v.test_status == "Test photo captured"        ? ui::Tone::Success
                                                                                   : ui::Tone::Accent);
  // Sizes of zero or less are rejected before the divisions below.
  if (!v.test_photo || v.test_photo->width <= 0 || v.test_photo->height <= 0) return;
  // Fits the photo into 480 by 320 with its proportions kept; the 1.0 stops small photos from
  // being enlarged. A 1920 by 1080 photo gets min(1, 0.25, 0.296) = 0.25 and is drawn at 480 by
  // 270.
  const float scale = std::min({1.0f, 480.0f / v.test_photo->width, 320.0f / v.test_photo->height});
  const ImVec2 size(v.test_photo->width * scale, v.test_photo->height * scale);
  // Swapping the horizontal texture coordinates flips only the drawn image; the photo's data is
  // untouched.
  if (mirror)
    ImGui::Image(v.test_photo->id, size, ImVec2(1, 0), ImVec2(0, 1));
  else
    ImGui::Image(v.test_photo->id, size);
}

// Starts from the form's defaults, so kinds without a saved entry keep them, and the later of two
// entries of one kind wins. The camera id is recorded so the form can be matched to the camera it
// was filled for.
Insta360Form insta360_form_for(const std::string& camera_id, const std::vector<camera::Insta360Setting>& saved) {
  Insta360Form f;
  f.loaded_camera_id = camera_id;
  for (const auto& s : saved) apply_saved(f, s);
  return f;
}

// The name is looked up through the list, so a selected camera that is not listed gives false and
// its card disappears.
bool is_insta360_link_selected(const std::vector<camera::CameraEntry>& cameras, std::string_view selected_id) {
  return std::any_of(cameras.begin(), cameras.end(), [&](const camera::CameraEntry& c) {
    return c.id == selected_id && camera::is_insta360_link_name(c.name);
  });
}

// Until the cameras have been listed, an id that is not found proves nothing, so the answer stays
// false.
bool chosen_camera_missing(const std::vector<camera::CameraEntry>& cameras, std::string_view selected_id, bool listed) {
  return !selected_id.empty() && listed &&
         std::none_of(cameras.begin(), cameras.end(),
                      [&](const camera::CameraEntry& c) { return c.id == selected_id; });
}

bool selected_camera_missing(const CameraPageView& v) {
  return chosen_camera_missing(v.cameras, v.selected_id, v.cameras_listed);
}

bool camera_rows_enabled(const CameraPageView& v) { return !v.preview_mode && !v.test_running; }

// Passed to the vendor panel as its idle flag. Discovery counts as busy here, though it does not
// block the Insta360 buttons.
bool vendor_controls_idle(const CameraPageView& v) {
  return !v.preview_mode && !v.discovery_running && !v.test_running && !v.capture_running && !v.recording_running &&
         !v.mode_job_running && !v.preview_closing;
}

// Includes the Insta360 command itself, so a second one cannot be requested while the first is
// running.
bool insta360_buttons_enabled(const CameraPageView& v) {
  return !v.preview_mode && !v.capture_running && !v.recording_running && !v.test_running && !v.mode_job_running &&
         !v.insta360_running && !v.preview_closing;
}

bool test_photo_enabled(const CameraPageView& v) {
  return !v.preview_mode && !v.capture_running && !v.test_running && !v.mode_job_running &&
         !v.vendor_settings_running && !v.preview_closing;
}

void draw_camera_columns(const CameraPageView& v, camera::WebcamSettings& webcam, std::optional<CameraAction>& action) {
  // The section title holds only a view of this text and the lambdas capture it by reference, so
  // it must live until the columns are drawn. A repeated search keeps showing the last count
  // instead of "searching".
  const std::string found =
      v.discovery_running && !v.cameras_listed ? std::string("searching") : std::to_string(v.cameras.size()) + " found";
  two_columns(
      [&] { ui::section_card("Devices", std::string_view(found), [&] { draw_camera_selection_section(v, action); }); },
      [&] {
        ui::section_card("Capture preferences", std::nullopt, [&] { draw_webcam_preferences_section(webcam, action); });
      });
}

std::optional<CameraAction> draw_camera_page(const CameraPageView& v, camera::WebcamSettings& webcam,
                                             Insta360Form& insta360, ui::DrawSlot<void(bool idle)> vendor_panel) {
  std::optional<CameraAction> action;
  ui::settings_page_heading("camera");
  draw_camera_toolbar(v, action);
  // The test photo's line is drawn under its button instead.
  if (!v.status.empty() && v.status != v.test_status)
    ui::notice_line(v.status, v.status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Accent);
  ui::space(10);
  draw_camera_columns(v, webcam, action);
  ui::space(10);
  // Decided from the id alone, so this card stays while the camera is disconnected, unlike the
  // Insta360 card, which needs a listed entry.
  if (camera::is_dslr_camera_id(v.selected_id)) {
    ui::section_card("Vendor capture settings", std::string_view("Canon / Nikon"), [&] {
      ui::space(8);
      // The slot may be empty; the card is then drawn without controls.
      if (vendor_panel) vendor_panel(vendor_controls_idle(v));
    });
    ui::space(10);
  }
  if (is_insta360_link_selected(v.cameras, v.selected_id))
    ui::section_card("Insta360 Link", std::string_view("device controls"),
                     [&] { draw_insta360_settings_section(v, insta360, action); });
  ui::space(10);
  ui::section_card("Test capture", std::string_view("verifies the selected camera"),
                   [&] { draw_take_test_photo_section(v, webcam.mirror_preview, action); });
  return action;
}

}  // namespace views::camera_page
