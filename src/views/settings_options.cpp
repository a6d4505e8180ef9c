// The option lists of the settings pages.
#include "views/settings_options.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "ui/widgets.h"

namespace settings_ui {

using camera::WebcamResolution;
using event_settings::AutoPrint;
using print_queue::DnpCutMode;
using print_queue::PrintFit;
using print_queue::PrintPaper;
using SV = Option<std::string_view>;

namespace {

// In these tables the value is what gets stored and the label is what the guest of the list sees;
// rows appear in table order. The accessors below hand out spans over these constants, so the
// spans stay valid for the whole run.
constexpr Option<AutoPrint> kAutoPrint[] = {
    {AutoPrint::Unset, "Default"}, {AutoPrint::Yes, "On"}, {AutoPrint::No, "Off"}};

constexpr Option<PrintFit> kPrintFit[] = {{PrintFit::Fit, "Fit whole image"},
                                          {PrintFit::Fill, "Fill page (crop edges)"}};
constexpr Option<DnpCutMode> kCutMode[] = {{DnpCutMode::Auto, "Auto by Template"},
                                           {DnpCutMode::Always, "Always cut 4 × 6 into 2 × 6"},
                                           {DnpCutMode::Never, "Never cut"}};
constexpr Option<PrintPaper> kPaper[] = {
    {PrintPaper::DriverDefault, "Driver default"},
    {PrintPaper::Letter, "Letter"},
    {PrintPaper::A4, "A4"},
    {PrintPaper::A5, "A5"},
    {PrintPaper::Photo2x6, "Photo strip 2 × 6 in"},
    {PrintPaper::Photo4x6, "Photo 4 × 6 in"},
    {PrintPaper::Photo5x7, "Photo 5 × 7 in"},
    {PrintPaper::Photo6x8, "Photo 6 × 8 in"},
};

constexpr SV kLiveViewTiming[] = {{"session", "Off"}, {"always", "On"}};
// In the bare-text tables the stored text is also the row's label. Renaming an entry therefore
// changes the stored value too, and a field still holding the old text matches no row.
constexpr std::string_view kButtonStyle[] = {"solid",    "outline", "glass", "gradient",  "pop",   "orbit", "custom",
                                             "confetti", "blossom", "candy", "starlight", "pixel", "cloud", "ribbon"};
constexpr std::string_view kButtonShape[] = {"pill",  "circle", "soft",   "ticket", "arch", "squircle",
                                             "badge", "oval",   "ribbon", "flower", "heart"};
constexpr std::string_view kLettering[] = {"auto", "cute",  "sweet", "elegant", "retro", "neon",
                                           "pop",  "candy", "ocean", "golden",  "dream"};
constexpr std::string_view kButtonFont[] = {"original", "round", "modern", "playful", "elegant", "tech", "editorial"};
constexpr std::string_view kTextStyle[] = {"theme", "white", "ink",   "rainbow", "candy",
                                           "ocean", "gold",  "berry", "retro",   "neon"};

constexpr Option<WebcamResolution> kResolution[] = {
    {WebcamResolution::K4, "4K"}, {WebcamResolution::P1080, "1080p"}, {WebcamResolution::P720, "720p"}};

constexpr Option<std::uint32_t> kVideoFps[] = {{24, "24"}, {30, "30"}, {60, "60"}};
constexpr SV kNextPhotoMode[] = {{"auto", "auto"}, {"next", "next"}, {"shutter", "shutter"}};

// "none" is an id like the others here: the "Original" row is offered only when the enabled ids
// contain "none".
constexpr SV kBuiltinFilters[] = {{"none", "Original"},       {"vivid", "Vivid"}, {"warm", "Warm"},
                                  {"cool", "Cool"},           {"mono", "B&W"},    {"vintage", "Vintage"},
                                  {"cinematic", "Cinematic"}, {"soft", "Soft"}};

constexpr std::string_view kFaceTypes[] = {"male", "female", "couple"};

constexpr std::string_view kStrokeStyles[] = {"solid", "dashed", "dotted", "fine-dotted"};
constexpr std::string_view kTemplateCodeFields[] = {"%Text%",   "%Card%", "%Date%",         "%MediumDate%",
                                                    "%Time24%", "%File%", "%Filenameshort%"};
constexpr std::string_view kCanvasFonts[] = {
    "Sarabun", "Anuphan", "Noto Sans Thai", "Noto Serif Thai",    "Kanit",
    "Prompt",  "Mitr",    "Bai Jamjuree",   "IBM Plex Sans Thai", "Chakra Petch"};
constexpr std::string_view kAlignments[] = {"left", "center", "right", "justify"};

constexpr SV kStickerSource[] = {{"standard", "Standard Stickers"}, {"custom", "Uploaded Stickers"}};

constexpr SV kOrientation[] = {{"horizontal", "Horizontal"}, {"vertical", "Vertical"}};
constexpr SV kPlacement[] = {{"outside", "Outside"}, {"inside", "Inside"}};
constexpr SV kPreviewPosition[] = {{"top", "Top"}, {"bottom", "Bottom"}};
// Shares its labels with kOrientation but stores "landscape" and "portrait" instead of
// "horizontal" and "vertical", so the two tables can't be swapped for one another.
constexpr SV kAspect[] = {{"landscape", "Horizontal"}, {"portrait", "Vertical"}};
constexpr SV kButtonPosition[] = {{"center", "Center"}, {"top-right", "Top right"}};
constexpr SV kTakePhotoShape[] = {{"pill", "Pill"}, {"circle", "Circle"}};

}  // namespace

// ---- the rows of an option list ----
bool option_row(int index, std::string_view label, bool selected) {
  // A string_view need not end in a null character, which ImGui's C-string label requires, hence
  // the copy.
  const std::string text(label);
  // ImGui derives a row's identity from its label, so the pushed index keeps two rows with equal
  // labels apart, such as two custom filters of the same name.
  ImGui::PushID(index);
  const bool clicked = ImGui::Selectable(text.c_str(), selected);
  ImGui::PopID();
  // Must follow the Selectable with no other item between them, because the rectangle calls
  // describe the last item submitted. The recorded selection is the one drawn, from before a click
  // takes effect.
  record_option_row(text, selected, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  return clicked;
}

void record_option_row(const std::string& text, bool selected, ImVec2 min, ImVec2 max) {
  ui::probe::record(
      {.kind = ui::probe::Item::Kind::OptionRow, .text = text, .min = min, .max = max, .selected = selected});
}

bool text_option_list(std::span<const std::string_view> texts, std::string& field, bool* changed) {
  bool did = false;
  int i = 0;
  for (const auto t : texts) {
    // Compared anew per row, so after a click the later rows already see the new value. The
    // clicked row itself is still drawn unselected in that frame.
    const bool is_current = field == t;
    // option_row has to stand first: with the operands swapped, short-circuiting would leave the
    // current row undrawn. A click on the current row is not a change.
    if (option_row(i++, t, is_current) && !is_current) {
      field = std::string(t);
      did = true;
    }
  }
  if (did && changed) *changed = true;
  return did;
}

// ---- Auto Print ----
std::span<const Option<AutoPrint>> auto_print_option_table() { return kAutoPrint; }
std::string_view auto_print_label(AutoPrint value) {
  // The fallback covers a value that has no entry in the table.
  return label_of<AutoPrint>(kAutoPrint, value).value_or("Default");
}
// The template argument is spelled out here and in the similar calls because an array is not
// deduced as a span of options.
bool auto_print_options(AutoPrint& field) { return plain_option_list<AutoPrint>(kAutoPrint, field); }

// ---- printer ----
std::span<const Option<PrintFit>> print_fit_option_table() { return kPrintFit; }
bool print_fit_options(PrintFit& field) { return plain_option_list<PrintFit>(kPrintFit, field); }
std::span<const Option<DnpCutMode>> dnp_cut_mode_option_table() { return kCutMode; }
bool dnp_cut_mode_options(DnpCutMode& field) { return plain_option_list<DnpCutMode>(kCutMode, field); }
std::span<const Option<PrintPaper>> print_paper_option_table() { return kPaper; }
bool print_paper_options(PrintPaper& field) { return plain_option_list<PrintPaper>(kPaper, field); }

// ---- Screen ----
std::span<const SV> live_view_timing_option_table() { return kLiveViewTiming; }
bool live_view_timing_options(std::string& field) {
  // The table holds string_views while the field is a std::string; the list converts the chosen
  // value, so the field owns its text.
  return plain_option_list<std::string_view>(kLiveViewTiming, field);
}
bool text_choice_options(std::span<const std::string_view> texts, std::string& field) {
  return text_option_list(texts, field);
}
std::span<const std::string_view> start_button_style_choices() { return kButtonStyle; }
std::span<const std::string_view> start_button_shape_choices() { return kButtonShape; }
std::span<const std::string_view> start_button_lettering_choices() { return kLettering; }
std::span<const std::string_view> start_button_font_choices() { return kButtonFont; }
std::span<const std::string_view> start_button_text_style_choices() { return kTextStyle; }

// ---- Camera ----
std::span<const Option<WebcamResolution>> webcam_resolution_option_table() { return kResolution; }
bool webcam_resolution_options(WebcamResolution& field) {
  return plain_option_list<WebcamResolution>(kResolution, field);
}

// ---- Timing ----
std::span<const Option<std::uint32_t>> video_fps_option_table() { return kVideoFps; }
bool video_fps_options(std::uint32_t& field, bool& changed) {
  // Both reports are made: the return value tells of this list in this frame, while the flag stays
  // set if an earlier edit had set it.
  return plain_option_list<std::uint32_t>(kVideoFps, field, &changed);
}
bool next_photo_mode_options(std::string& field, bool& changed) {
  return plain_option_list<std::string_view>(kNextPhotoMode, field, &changed);
}

// ---- result filter ----

std::vector<Option<std::string>> result_filter_rows(std::span<const std::string> enabled_ids,
                                                    std::span<const CustomFilterChoice> custom_filters) {
  // Exact, case-sensitive match on the id.
  const auto enabled = [&](std::string_view id) {
    return std::find(enabled_ids.begin(), enabled_ids.end(), id) != enabled_ids.end();
  };
  std::vector<Option<std::string>> rows;
  // Walking the table rather than the enabled ids fixes the order and ignores duplicates and
  // unknown ids: enabled "cool", "none", "none" gives Original, then Cool.
  for (const auto& b : kBuiltinFilters)
    if (enabled(b.value)) rows.push_back({std::string(b.value), b.label});
  // The id is copied but the label only views c.name, so the rows must not outlive the caller's
  // custom filters or survive a change to their names.
  for (const auto& c : custom_filters)
    if (enabled(c.id)) rows.push_back({c.id, c.name});
  return rows;
}

bool result_filter_options(std::span<const std::string> enabled_ids, std::span<const CustomFilterChoice> custom_filters,
                           std::string& current, bool& flag) {
  // Kept in a local because the list call below works on a span over these rows.
  const auto rows = result_filter_rows(enabled_ids, custom_filters);
  // Clicking the row that is already current yields false, so the flag then keeps its value.
  if (plain_option_list<std::string>(rows, current)) {
    flag = false;
    return true;
  }
  return false;
}

// ---- face types ----
std::span<const std::string_view> face_types() { return kFaceTypes; }

void face_type_choices(std::string_view style_id, std::string_view current, bool allowed, bool busy,
                       std::optional<FaceTypeChange>& pending) {
  // Counts drawn rows only: with "female" current, "male" gets index 0 and "couple" index 1. A
  // current text outside the table leaves all three rows on offer.
  int i = 0;
  for (const auto t : kFaceTypes) {
    if (t == current) continue;
    // The row is drawn before the permission is looked at, so it stays visible while clicks are
    // ignored. The current type is not altered here; the caller has to act on the pending change.
    if (option_row(i++, t, false) && allowed && !busy) pending = FaceTypeChange{std::string(style_id), std::string(t)};
  }
}

// ---- template editor ----
std::span<const std::string_view> stroke_style_choices() { return kStrokeStyles; }
bool stroke_style_options(std::string& field, bool& changed) {
  return text_option_list(kStrokeStyles, field, &changed);
}

bool photo_number_options(std::uint64_t first, std::uint64_t last, std::uint64_t& current, bool& changed) {
  bool did = false;
  int i = 0;
  // For 2..4 the rows are "Photo 2" to "Photo 4" with row indexes 0 to 2. A current number outside
  // the range shows no row selected and stays as it is until a click.
  for (std::uint64_t n = first; n <= last; ++n) {
    const bool is_current = n == current;
    if (option_row(i++, "Photo " + std::to_string(n), is_current) && !is_current) {
      current = n;
      did = true;
    }
    // When last is the largest 64-bit value, n <= last can never fail and ++n would wrap to 0, so
    // the loop has to leave here.
    if (n == UINT64_MAX) break;
  }
  if (did) changed = true;
  return did;
}

std::span<const std::string_view> template_code_field_choices() { return kTemplateCodeFields; }
// A choice replaces the field's whole text with the code; it does not insert the code into
// existing text.
bool template_code_field_options(std::string& field) { return text_option_list(kTemplateCodeFields, field); }
std::span<const std::string_view> canvas_font_choices() { return kCanvasFonts; }
bool canvas_font_options(std::string& field, bool& changed) { return text_option_list(kCanvasFonts, field, &changed); }
std::span<const std::string_view> canvas_text_align_choices() { return kAlignments; }
bool canvas_text_align_options(std::string& field, bool& changed) {
  return text_option_list(kAlignments, field, &changed);
}

// ---- Stickers ----
bool sticker_source_options(std::string& field) { return plain_option_list<std::string_view>(kStickerSource, field); }

// ---- Live View ----
bool value_label_options(std::span<const SV> options, std::string& field) {
  return plain_option_list<std::string_view>(options, field);
}

std::string value_label_closed_text(std::span<const SV> options, std::string_view current) {
  // A stored value that is not among the options is shown raw instead of blank: with the
  // orientation table "vertical" reads "Vertical", while "diagonal" stays "diagonal". The result
  // is a copy, so it doesn't depend on the field afterwards.
  return std::string(label_of<std::string_view>(options, current).value_or(current));
}

bool live_view_choice_combo(const char* label, std::span<const SV> options, std::string& field) {
  // Taken before the list can edit the field, so a new choice appears in the closed box from the
  // next frame.
  const std::string closed = value_label_closed_text(options, field);
  bool changed = false;
  // EndCombo may be called only when BeginCombo returned true, so it stays inside this branch.
  // With the box closed no rows are drawn and the result is false.
  if (ImGui::BeginCombo(label, closed.c_str())) {
    changed = value_label_options(options, field);
    ImGui::EndCombo();
  }
  return changed;
}

std::span<const SV> live_view_orientation_options() { return kOrientation; }
std::span<const SV> photo_previews_placement_options() { return kPlacement; }
std::span<const SV> photo_previews_position_options() { return kPreviewPosition; }
std::span<const SV> aspect_orientation_options() { return kAspect; }
std::span<const SV> take_photo_button_position_options() { return kButtonPosition; }
std::span<const SV> take_photo_button_shape_options() { return kTakePhotoShape; }

bool labeled_text_field_body(std::string_view label, std::string& value) {
  const std::string text(label);
  // Draws the label literally, so a percent sign in it is not read as a format.
  ImGui::TextUnformatted(text.c_str());
  // The input's own label is the hidden "##value" in every such field, so the pushed text is what
  // tells fields apart. Two fields with the same label under the same parent id would share one
  // identity.
  ImGui::PushID(text.c_str());
  ImGui::SetNextItemWidth(120);
  // The std::string overload from imgui_stdlib grows the string as the user types. It returns true
  // in a frame that edits the text, not once at the end of typing.
  const bool changed = ImGui::InputText("##value", &value);
  ImGui::PopID();
  return changed;
}

}  // namespace settings_ui
