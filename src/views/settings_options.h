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
#include "cloud/event_settings.h"
#include "horoscope/card_layers.h"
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
bool canvas_text_align_options(std::string& field, bool& changed);

// ---- Stickers and Video AI pages ----
bool sticker_source_options(std::string& field);
bool video_ai_audio_options(std::string& field);
std::span<const Option<std::string_view>> video_ai_voice_option_table();
bool video_ai_voice_options(std::string& field);

// ---- Horoscope ----
struct DeckChoice {
  std::string id;
  std::string name;
  bool enabled = false;
};
// "random" first, then the enabled decks in catalog order.
std::vector<Option<std::string>> horoscope_deck_rows(std::span<const DeckChoice> catalog);
bool horoscope_deck_options(std::span<const DeckChoice> catalog, std::string& field, bool& changed);
std::span<const Option<std::string_view>> reading_language_option_table();
bool reading_language_options(std::string& field, bool& changed);

// The row label of a card back: a mark, a tick in blue for the selected back, else a ring in grey (13
// points), then the back's name (14 points), dark while the row answers clicks, else grey.
void card_back_row_label(std::string_view name, bool selected, bool responsive);
// The frame of one card back row around `body` (usually its label): a 1-point stroke, blue for the
// selected back, no fill, inner margins 13 × 9, corner radius 10. A responsive row answers clicks
// over its whole frame: true in the frame it was clicked.
bool card_back_row_frame(std::string_view back_id, bool selected, bool responsive, ui::DrawSlot<void()> body);
// The page's view switch: "Cards" (0) and "Card backs" (1) bound to `view`, then the page's catalog
// refresh control in a child area of its own. True when a row changed the view.
bool horoscope_view_switch(std::uint8_t& view, ui::DrawSlot<void()> refresh_control);

// A layer of the Horoscope card layout (the card's own record, in card pixels).
using CardLayer = horoscope_card::CardLayer;
inline constexpr std::size_t kMaxCardLayers = 20;
// The layer an entry appends (a fresh id each call).
CardLayer new_card_code_layer(std::string_view token, std::string_view label);
// Appends the layer of `token` unless the layout already holds 20 layers, and selects it; true
// when a layer was added.
bool add_card_code_layer(std::vector<CardLayer>& layers, std::string& selected_id, std::string_view token);
// The menu rows; true when a click added a layer.
bool card_code_field_menu(std::vector<CardLayer>& layers, std::string& selected_id);
std::span<const std::string_view> card_font_choices();
bool card_font_options(std::string& field);
bool card_text_align_options(std::string& field);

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

namespace testing {
// The rows the list routines drew (label, shown selected, rectangle), recorded only while on.
struct Row {
  std::string label;
  bool selected = false;
  ImVec2 min, max;
};
void set_recording(bool on);
void clear_rows();
const std::vector<Row>& rows();
}  // namespace testing

}  // namespace settings_ui
