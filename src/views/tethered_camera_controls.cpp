/*
 * Turns a camera's JSON settings reply into drop-downs and turns a click into a request. The
 * helpers read the reply defensively: the options of a setting sit under its key plus "Options",
 * its current value under the key itself, and a missing or malformed part hides the control or
 * falls back to a fixed text. The drawing functions rebuild the cards from the reply in each frame
 * and keep no state. Results leave through the caller's references; read and change are set here
 * but not cleared, so the caller must start with them empty to notice a new click.
 */
#include "views/tethered_camera_controls.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/cards.h"
#include "ui/widgets.h"

namespace settings_ui {

using Json = nlohmann::json;

namespace {

// For the key "iso" this looks up "isoOptions". The pointer refers into the reply, so it holds
// only while the reply lives unchanged. An empty array counts as no options, so callers never get
// an empty list.
const Json* options_of(const Json& reply, std::string_view key) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(std::string(key) + "Options");
  if (it == reply.end() || !it->is_array() || it->empty()) return nullptr;
  return &*it;
}

std::string label_of(const Json& option, const char* fallback) {
  if (option.is_object())
    if (auto l = option.find("label"); l != option.end() && l->is_string()) return l->get<std::string>();
  return fallback;
}

// Returns a reference, so the fallback null is static and outlives the call; a temporary would
// dangle.
const Json& value_of(const Json& option) {
  static const Json null_value;
  if (!option.is_object()) return null_value;
  auto v = option.find("value");
  return v == option.end() ? null_value : *v;
}

// A card framed like the kit's section cards, with its title in the header.
template <class Body>
void card(std::string_view title, Body&& body) {
  ui::section_card(title, std::nullopt, std::forward<Body>(body));
}

}  // namespace

// Keeps one row per option, in the reply's order and without skipping malformed ones, because
// camera_setting_combo uses a row's index to find the option it came from.
std::optional<SettingRows> camera_setting_rows(const Json& reply, std::string_view key) {
  const Json* options = options_of(reply, key);
  if (!options) return std::nullopt;
  const Json current = reply.contains(key) ? reply.at(std::string(key)) : Json();
  SettingRows out;
  std::optional<std::string> closed;
  for (const Json& o : *options) {
    // Compared as JSON values, type included: the text "100" does not match the number 100.
    const bool selected = value_of(o) == current;
    out.rows.emplace_back(label_of(o, "Unknown"), selected);
    // When several options equal the current value, all are marked selected but the first one
    // supplies the closed text.
    if (selected && !closed) closed = out.rows.back().first;
  }
  out.closed = closed.value_or("Current value");
  return out;
}

// Unlike camera_setting_rows this drops entries, so each row carries its own value instead of
// relying on its index. A list whose entries are all unusable gives an empty vector, not none.
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> camera_kelvin_rows(const Json& reply) {
  const Json* options = options_of(reply, "kelvin");
  if (!options) return std::nullopt;
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  for (const Json& o : *options) {
    const Json& v = value_of(o);
    // Integers only: -100 and 5200.5 are skipped (a float never counts, even 5200.0).
    if (v.is_number_unsigned())
      rows.emplace_back(label_of(o, "Kelvin"), v.get<std::uint64_t>());
    else if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
      rows.emplace_back(label_of(o, "Kelvin"), static_cast<std::uint64_t>(v.get<std::int64_t>()));
  }
  return rows;
}

bool camera_kelvin_supported(const Json& reply) {
  if (!reply.is_object()) return false;
  auto it = reply.find("kelvinSupported");
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

void camera_setting_combo(const Json& reply, const char* key, const char* label,
                          std::optional<camera::CameraSettingChange>& change) {
  auto rows = camera_setting_rows(reply, key);
  if (!rows) return;
  ui::probe::record(ui::probe::Item::Kind::Text, fmt::format("{}: {}", label, rows->closed), ImVec2(), ImVec2());
  ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 320.0f));
  // EndCombo may only be called after BeginCombo returned true, so a closed list leaves here.
  if (!ImGui::BeginCombo(label, rows->closed.c_str())) return;
  // Not null here, since camera_setting_rows has just found the same list in the same reply.
  const Json* options = options_of(reply, key);
  for (std::size_t i = 0; i < rows->rows.size(); ++i) {
    // Labels can repeat, for instance two options shown as "Unknown"; the index keeps their ImGui
    // ids apart.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(rows->rows[i].first.c_str(), rows->rows[i].second))
      change = camera::CameraSettingChange{key, value_of((*options)[i])};
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void draw_camera_status_pills(const Json& reply) {
  const Json& r = reply;
  // The contains check must come first: operator[] on a const JSON object requires the key to
  // exist.
  const std::string mode = r.contains("mode") && r["mode"].is_string() ? r["mode"].get<std::string>() : "Unknown";
  const std::string battery =
      r.contains("battery") && r["battery"].is_string() ? r["battery"].get<std::string>() : "Unavailable";
  ui::status_pill(mode, ui::Tone::Info);
  ImGui::SameLine();
  ui::status_pill("Battery " + battery, ui::Tone::Neutral);
}

void draw_camera_status_section(const TetheredControlsView& v, bool& read) {
  if (ui::add(ui::button("Read camera settings"), v.enabled).clicked) read = true;
  if (!v.reply) {
    ui::space(4);
    ui::caption("Read camera settings to load the controls this camera supports.");
    return;
  }
  ui::space(6);
  ui::section_label("Camera status");
  draw_camera_status_pills(*v.reply);
}

void draw_camera_exposure_controls(const Json& reply, std::optional<camera::CameraSettingChange>& change) {
  camera_setting_combo(reply, "shutter", "Shutter speed", change);
  camera_setting_combo(reply, "aperture", "Aperture", change);
  camera_setting_combo(reply, "iso", "ISO", change);
  camera_setting_combo(reply, "exposureCompensation", "Exposure compensation", change);
  camera_setting_combo(reply, "meteringMode", "Metering", change);
}

void draw_kelvin_entry(bool enabled, unsigned& kelvin, std::optional<camera::CameraSettingChange>& change) {
  // Clamped while still unsigned, so a huge value cannot turn negative in the cast; 12000 is shown
  // as 10000.
  int k = static_cast<int>(std::clamp(kelvin, 2500u, 10000u));
  ImGui::SetNextItemWidth(160);
  // Dragging only edits the panel's number. AlwaysClamp also holds a typed number within the
  // range, and nothing is requested until the button is pressed.
  if (ImGui::DragInt("##kelvin", &k, 10, 2500, 10000, "%d K", ImGuiSliderFlags_AlwaysClamp))
    kelvin = static_cast<unsigned>(std::clamp(k, 2500, 10000));
  ImGui::SameLine();
  if (ui::add(ui::button("Apply Kelvin"), enabled).clicked)
    change = camera::CameraSettingChange{"kelvin", nlohmann::json(kelvin)};
}

void draw_camera_color_controls(bool enabled, const Json& reply, unsigned& kelvin,
                                std::optional<camera::CameraSettingChange>& change) {
  camera_setting_combo(reply, "whiteBalance", "White balance", change);
  camera_setting_combo(reply, "imageQuality", "Image quality", change);
  auto kelvin_rows = camera_kelvin_rows(reply);
  const bool supported = camera_kelvin_supported(reply);
  // The section appears for a list of choices or for the supported flag; with both, the list wins
  // and the free entry is not drawn.
  if (!kelvin_rows && !supported) return;
  ui::space(6);
  ui::section_separator();
  ui::space(4);
  ui::section_label("Color temperature");
  if (!kelvin_rows) {
    draw_kelvin_entry(enabled, kelvin, change);
    return;
  }
  // The closed text shows the panel's own Kelvin number, not a value read from the reply.
  const std::string closed = fmt::format("{} K", kelvin);
  ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 320.0f));
  if (ImGui::BeginCombo("##camera-color-temperature", closed.c_str())) {
    for (std::size_t i = 0; i < kelvin_rows->size(); ++i) {
      const auto& [label, value] = (*kelvin_rows)[i];
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(label.c_str(), value == kelvin)) {
        kelvin = static_cast<unsigned>(value);
        // A pick from the list is a request at once, with no separate apply step.
        change = camera::CameraSettingChange{"kelvin", nlohmann::json(value)};
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void draw_tethered_camera_controls(const TetheredControlsView& v, unsigned& kelvin, bool& read,
                                   std::optional<camera::CameraSettingChange>& change) {
  // Covers the drop-downs too, which take no enabled flag of their own. EndDisabled must be
  // reached on every path, so nothing may return in between.
  ImGui::BeginDisabled(!v.enabled);
  card("Camera controls", [&] { draw_camera_status_section(v, read); });
  if (v.reply) {
    const Json& r = *v.reply;
    ui::space(10);
    card("Exposure", [&] { draw_camera_exposure_controls(r, change); });
    ui::space(10);
    card("Color & quality", [&] { draw_camera_color_controls(v.enabled, r, kelvin, change); });
  }
  ImGui::EndDisabled();
}

}  // namespace settings_ui
