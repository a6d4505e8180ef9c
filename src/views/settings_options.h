#pragma once
// Option lists of the settings pages: each list routine adds one selectable row per option while its
// host's drop-down box is open and writes the chosen value into the edited field. The host owns the
// box (id, width, closed text); saving is the host's business too.
//
// Every routine returns true in the frame a row changed the field; routines that take a `changed`
// flag also set it then (they never clear it).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "camera/camera_capture.h"
#include "core/event_settings_record.h"
#include "print/print_queue.h"
#include "ui/draw_slot.h"

namespace settings_ui {

template <class V>
struct Option {
  V value;
  std::string_view label;
};

// The label of the option whose value equals `value`, or nothing.
template <class V>
std::optional<std::string_view> label_of(std::span<const Option<V>> options, const V& value) {
  for (const auto& o : options)
    if (o.value == value) return o.label;
  return std::nullopt;
}

// ---- the rows of an option list (the modes' own lists use them too) ----
// One selectable row; true when clicked.
bool option_row(int index, std::string_view label, bool selected);
// A row drawn otherwise (a menu item, a frame), reported to the kit's probe like the list rows.
void record_option_row(const std::string& text, bool selected, ImVec2 min, ImVec2 max);
// The plain list: stores the clicked option's value; true (and `changed`) only when it differs.
template <class V, class F>
bool plain_option_list(std::span<const Option<V>> options, F& field, bool* changed = nullptr) {
  bool did = false;
  int i = 0;
  for (const auto& o : options) {
    const bool is_current = field == o.value;
    if (option_row(i++, o.label, is_current) && !is_current) {
      field = F(o.value);
      did = true;
    }
  }
  if (did && changed) *changed = true;
  return did;
}
// The same over bare texts.
bool text_option_list(std::span<const std::string_view> texts, std::string& field, bool* changed = nullptr);

// ---- Auto Print: "Default" (unset), "On", "Off" ----
std::span<const Option<event_settings::AutoPrint>> auto_print_option_table();
// The label of the current value ("Default", "On", "Off").
std::string_view auto_print_label(event_settings::AutoPrint value);
bool auto_print_options(event_settings::AutoPrint& field);

// ---- printer page ----
std::span<const Option<print_queue::PrintFit>> print_fit_option_table();
bool print_fit_options(print_queue::PrintFit& field);
std::span<const Option<print_queue::DnpCutMode>> dnp_cut_mode_option_table();
bool dnp_cut_mode_options(print_queue::DnpCutMode& field);
// Every paper but the DNP-cut 4 × 6 one; a field holding that paper shows no row selected.
std::span<const Option<print_queue::PrintPaper>> print_paper_option_table();
bool print_paper_options(print_queue::PrintPaper& field);

// ---- Screen page ----
// Live View on Start Screen: session "Off", always "On".
std::span<const Option<std::string_view>> live_view_timing_option_table();
bool live_view_timing_options(std::string& field);
// A list of texts, each both value and label (the five start-button lists).
bool text_choice_options(std::span<const std::string_view> texts, std::string& field);
std::span<const std::string_view> start_button_style_choices();
std::span<const std::string_view> start_button_shape_choices();
std::span<const std::string_view> start_button_lettering_choices();
std::span<const std::string_view> start_button_font_choices();
std::span<const std::string_view> start_button_text_style_choices();

// ---- Camera page ----
std::span<const Option<camera::WebcamResolution>> webcam_resolution_option_table();
bool webcam_resolution_options(camera::WebcamResolution& field);

// ---- Timing page ----
std::span<const Option<std::uint32_t>> video_fps_option_table();
bool video_fps_options(std::uint32_t& field, bool& changed);
bool next_photo_mode_options(std::string& field, bool& changed);

// ---- guest result screen ----
struct CustomFilterChoice {
  std::string id;
  std::string name;
};
// The rows the result filter list offers: enabled built-ins in the fixed order, then the enabled
// custom filters (name as label, id as value).
std::vector<Option<std::string>> result_filter_rows(std::span<const std::string> enabled_ids,
                                                    std::span<const CustomFilterChoice> custom_filters);
// A row that changes the selection sets `flag` to false.
bool result_filter_options(std::span<const std::string> enabled_ids, std::span<const CustomFilterChoice> custom_filters,
                           std::string& current, bool& flag);

// ---- Face Swap styles grid ----
struct FaceTypeChange {
  std::string style_id;
  std::string face_type;
};
std::span<const std::string_view> face_types();  // "male", "female", "couple"
// One label per type other than `current`; a click is taken only when `allowed` is set and `busy`
// is clear, and records the change in `pending` (replacing what was there).
void face_type_choices(std::string_view style_id, std::string_view current, bool allowed, bool busy,
                       std::optional<FaceTypeChange>& pending);

// ---- template editor panels ----
// Slot stroke style, as stored in the slot's `strokeStyle` text.
std::span<const std::string_view> stroke_style_choices();
bool stroke_style_options(std::string& field, bool& changed);
// One row "Photo {n}" per number of first..last (empty when first > last).
bool photo_number_options(std::uint64_t first, std::uint64_t last, std::uint64_t& current, bool& changed);
std::span<const std::string_view> template_code_field_choices();
bool template_code_field_options(std::string& field);
std::span<const std::string_view> canvas_font_choices();
bool canvas_font_options(std::string& field, bool& changed);
std::span<const std::string_view> canvas_text_align_choices();
bool canvas_text_align_options(std::string& field, bool& changed);

// ---- Stickers page ----
bool sticker_source_options(std::string& field);

// ---- Live View page ----
// A plain list over (value, label) texts.
bool value_label_options(std::span<const Option<std::string_view>> options, std::string& field);
// The closed text of a value-label box: the label whose value equals `current`, else `current`.
std::string value_label_closed_text(std::span<const Option<std::string_view>> options, std::string_view current);
// A drop-down labelled (and identified) by `label` over the pairs; true when the field changed.
bool live_view_choice_combo(const char* label, std::span<const Option<std::string_view>> options, std::string& field);
std::span<const Option<std::string_view>> live_view_orientation_options();
std::span<const Option<std::string_view>> photo_previews_placement_options();
std::span<const Option<std::string_view>> photo_previews_position_options();
std::span<const Option<std::string_view>> aspect_orientation_options();
std::span<const Option<std::string_view>> take_photo_button_position_options();
std::span<const Option<std::string_view>> take_photo_button_shape_options();

// A label with `label`, then a one-line text field 120 wide bound to `value`.
bool labeled_text_field_body(std::string_view label, std::string& value);

}  // namespace settings_ui
