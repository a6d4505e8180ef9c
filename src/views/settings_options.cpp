// The option lists of the settings pages.
#include "views/settings_options.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "base/uuid.h"
#include "ui/widgets.h"

namespace settings_ui {

using camera::WebcamResolution;
using event_settings::AutoPrint;
using print_queue::DnpCutMode;
using print_queue::PrintFit;
using print_queue::PrintPaper;
using SV = Option<std::string_view>;

namespace {

bool g_recording = false;
std::vector<testing::Row>& recorded() {
  static std::vector<testing::Row> rows;
  return rows;
}

// One selectable row; true when clicked.
bool row(int index, std::string_view label, bool selected) {
  const std::string text(label);
  ImGui::PushID(index);
  const bool clicked = ImGui::Selectable(text.c_str(), selected);
  ImGui::PopID();
  if (g_recording) recorded().push_back({text, selected, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
  return clicked;
}

// The plain list: stores the clicked option's value; true (and `changed`) only when it differs.
template <class V, class F>
bool plain_list(std::span<const Option<V>> options, F& field, bool* changed = nullptr) {
  bool did = false;
  int i = 0;
  for (const auto& o : options) {
    const bool is_current = field == o.value;
    if (row(i++, o.label, is_current) && !is_current) {
      field = F(o.value);
      did = true;
    }
  }
  if (did && changed) *changed = true;
  return did;
}

bool text_list(std::span<const std::string_view> texts, std::string& field, bool* changed = nullptr) {
  bool did = false;
  int i = 0;
  for (const auto t : texts) {
    const bool is_current = field == t;
    if (row(i++, t, is_current) && !is_current) {
      field = std::string(t);
      did = true;
    }
  }
  if (did && changed) *changed = true;
  return did;
}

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
constexpr SV kVideoAiAudio[] = {{"original", "Original audio"}, {"speech", "Text to speech + Lip Sync"}};
constexpr SV kVideoAiVoice[] = {{"thai-male", "Thai · Male"},
                                {"thai-female", "Thai · Female"},
                                {"english-male", "English · Male"},
                                {"english-female", "English · Female"}};

constexpr SV kReadingLanguage[] = {
    {"th", "Thai"}, {"en", "English"}, {"zh", "Chinese"}, {"ja", "Japanese"}, {"ko", "Korean"}};

constexpr SV kCardCodeFields[] = {{"%Text%", "AI reading"},
                                  {"%Card%", "Zodiac and card"},
                                  {"%Date%", "Date"},
                                  {"%Time24%", "Time"},
                                  {"%File%", "File name"}};
constexpr std::string_view kCardFonts[] = {"Sarabun",      "Noto Sans Thai", "Noto Serif Thai", "Kanit",
                                           "Prompt",       "Mitr",           "Bai Jamjuree",    "IBM Plex Sans Thai",
                                           "Chakra Petch", "Anuphan"};

constexpr SV kOrientation[] = {{"horizontal", "Horizontal"}, {"vertical", "Vertical"}};
constexpr SV kPlacement[] = {{"outside", "Outside"}, {"inside", "Inside"}};
constexpr SV kPreviewPosition[] = {{"top", "Top"}, {"bottom", "Bottom"}};
constexpr SV kAspect[] = {{"landscape", "Horizontal"}, {"portrait", "Vertical"}};
constexpr SV kButtonPosition[] = {{"center", "Center"}, {"top-right", "Top right"}};
constexpr SV kTakePhotoShape[] = {{"pill", "Pill"}, {"circle", "Circle"}};

}  // namespace

// ---- Auto Print ----
std::span<const Option<AutoPrint>> auto_print_option_table() { return kAutoPrint; }
std::string_view auto_print_label(AutoPrint value) {
  return label_of<AutoPrint>(kAutoPrint, value).value_or("Default");
}
bool auto_print_options(AutoPrint& field) { return plain_list<AutoPrint>(kAutoPrint, field); }

// ---- printer ----
std::span<const Option<PrintFit>> print_fit_option_table() { return kPrintFit; }
bool print_fit_options(PrintFit& field) { return plain_list<PrintFit>(kPrintFit, field); }
std::span<const Option<DnpCutMode>> dnp_cut_mode_option_table() { return kCutMode; }
bool dnp_cut_mode_options(DnpCutMode& field) { return plain_list<DnpCutMode>(kCutMode, field); }
std::span<const Option<PrintPaper>> print_paper_option_table() { return kPaper; }
bool print_paper_options(PrintPaper& field) { return plain_list<PrintPaper>(kPaper, field); }

// ---- Screen ----
std::span<const SV> live_view_timing_option_table() { return kLiveViewTiming; }
bool live_view_timing_options(std::string& field) { return plain_list<std::string_view>(kLiveViewTiming, field); }
bool text_choice_options(std::span<const std::string_view> texts, std::string& field) {
  return text_list(texts, field);
}
std::span<const std::string_view> start_button_style_choices() { return kButtonStyle; }
std::span<const std::string_view> start_button_shape_choices() { return kButtonShape; }
std::span<const std::string_view> start_button_lettering_choices() { return kLettering; }
std::span<const std::string_view> start_button_font_choices() { return kButtonFont; }
std::span<const std::string_view> start_button_text_style_choices() { return kTextStyle; }

// ---- Camera ----
std::span<const Option<WebcamResolution>> webcam_resolution_option_table() { return kResolution; }
bool webcam_resolution_options(WebcamResolution& field) { return plain_list<WebcamResolution>(kResolution, field); }

// ---- Timing ----
std::span<const Option<std::uint32_t>> video_fps_option_table() { return kVideoFps; }
bool video_fps_options(std::uint32_t& field, bool& changed) {
  return plain_list<std::uint32_t>(kVideoFps, field, &changed);
}
bool next_photo_mode_options(std::string& field, bool& changed) {
  return plain_list<std::string_view>(kNextPhotoMode, field, &changed);
}

// ---- result filter ----

std::vector<Option<std::string>> result_filter_rows(std::span<const std::string> enabled_ids,
                                                    std::span<const CustomFilterChoice> custom_filters) {
  const auto enabled = [&](std::string_view id) {
    return std::find(enabled_ids.begin(), enabled_ids.end(), id) != enabled_ids.end();
  };
  std::vector<Option<std::string>> rows;
  for (const auto& b : kBuiltinFilters)
    if (enabled(b.value)) rows.push_back({std::string(b.value), b.label});
  for (const auto& c : custom_filters)
    if (enabled(c.id)) rows.push_back({c.id, c.name});
  return rows;
}

bool result_filter_options(std::span<const std::string> enabled_ids, std::span<const CustomFilterChoice> custom_filters,
                           std::string& current, bool& flag) {
  const auto rows = result_filter_rows(enabled_ids, custom_filters);
  if (plain_list<std::string>(rows, current)) {
    flag = false;
    return true;
  }
  return false;
}

// ---- face types ----

void face_type_choices(std::string_view style_id, std::string_view current, bool allowed, bool busy,
                       std::optional<FaceTypeChange>& pending) {
  int i = 0;
  for (const auto t : kFaceTypes) {
    if (t == current) continue;
    if (row(i++, t, false) && allowed && !busy) pending = FaceTypeChange{std::string(style_id), std::string(t)};
  }
}

// ---- template editor ----
std::span<const std::string_view> stroke_style_choices() { return kStrokeStyles; }
bool stroke_style_options(std::string& field, bool& changed) { return text_list(kStrokeStyles, field, &changed); }

bool photo_number_options(std::uint64_t first, std::uint64_t last, std::uint64_t& current, bool& changed) {
  bool did = false;
  int i = 0;
  for (std::uint64_t n = first; n <= last; ++n) {
    const bool is_current = n == current;
    if (row(i++, "Photo " + std::to_string(n), is_current) && !is_current) {
      current = n;
      did = true;
    }
    if (n == UINT64_MAX) break;
  }
  if (did) changed = true;
  return did;
}

std::span<const std::string_view> template_code_field_choices() { return kTemplateCodeFields; }
bool template_code_field_options(std::string& field) { return text_list(kTemplateCodeFields, field); }
std::span<const std::string_view> canvas_font_choices() { return kCanvasFonts; }
bool canvas_font_options(std::string& field, bool& changed) { return text_list(kCanvasFonts, field, &changed); }
bool canvas_text_align_options(std::string& field, bool& changed) { return text_list(kAlignments, field, &changed); }

// ---- Stickers, Video AI ----
bool sticker_source_options(std::string& field) { return plain_list<std::string_view>(kStickerSource, field); }
bool video_ai_audio_options(std::string& field) { return plain_list<std::string_view>(kVideoAiAudio, field); }
std::span<const SV> video_ai_voice_option_table() { return kVideoAiVoice; }
bool video_ai_voice_options(std::string& field) { return plain_list<std::string_view>(kVideoAiVoice, field); }

// ---- Horoscope ----
std::vector<Option<std::string>> horoscope_deck_rows(std::span<const DeckChoice> catalog) {
  std::vector<Option<std::string>> rows;
  rows.push_back({"random", "Random — all enabled decks"});
  for (const auto& d : catalog)
    if (d.enabled) rows.push_back({d.id, d.name});
  return rows;
}
bool horoscope_deck_options(std::span<const DeckChoice> catalog, std::string& field, bool& changed) {
  const auto rows = horoscope_deck_rows(catalog);
  return plain_list<std::string>(rows, field, &changed);
}
std::span<const SV> reading_language_option_table() { return kReadingLanguage; }
bool reading_language_options(std::string& field, bool& changed) {
  return plain_list<std::string_view>(kReadingLanguage, field, &changed);
}

CardLayer new_card_code_layer(std::string_view token, std::string_view label) {
  CardLayer l;
  l.id = uuid::new_v4();
  l.name = std::string(label);
  l.kind = "code";
  l.code = std::string(token);
  l.x = 80;
  l.y = 1390;
  l.width = 1040;
  l.height = token == "%Text%" ? 380 : 90;
  l.lineSpacing = 12;
  return l;
}

bool add_card_code_layer(std::vector<CardLayer>& layers, std::string& selected_id, std::string_view token) {
  if (layers.size() >= kMaxCardLayers) return false;
  const auto label = label_of<std::string_view>(kCardCodeFields, token);
  if (!label) return false;
  layers.push_back(new_card_code_layer(token, *label));
  selected_id = layers.back().id;
  return true;
}

bool card_code_field_menu(std::vector<CardLayer>& layers, std::string& selected_id) {
  bool added = false;
  int i = 0;
  for (const auto& f : kCardCodeFields) {
    const std::string text(f.label);
    ImGui::PushID(i++);
    const bool clicked = ImGui::MenuItem(text.c_str());
    ImGui::PopID();
    if (g_recording) recorded().push_back({text, false, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    if (clicked) added = add_card_code_layer(layers, selected_id, f.value) || added;
  }
  return added;
}

std::span<const std::string_view> card_font_choices() { return kCardFonts; }
bool card_font_options(std::string& field) { return text_list(kCardFonts, field); }
bool card_text_align_options(std::string& field) { return text_list(kAlignments, field); }

// ---- Horoscope card backs and view switch ----
namespace {
const ImU32 kMarkSelected = IM_COL32(29, 78, 216, 255);
const ImU32 kMarkOther = IM_COL32(148, 163, 184, 255);
const ImU32 kBackNameResponsive = IM_COL32(23, 32, 51, 255);
const ImU32 kBackNameIdle = IM_COL32(100, 116, 139, 255);
const ImU32 kBackStrokeSelected = IM_COL32(37, 99, 235, 255);
const ImU32 kBackStroke = IM_COL32(226, 232, 240, 255);
}  // namespace

void card_back_row_label(std::string_view name, bool selected, bool responsive) {
  // The tick and the ring are drawn: the text fonts need not carry them.
  constexpr float kMark = 13;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kMark, kMark));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + kMark / 2, p.y + kMark / 2);
  if (selected) {
    const ImVec2 tick[] = {ImVec2(p.x + 1.5f, c.y), ImVec2(p.x + 5, c.y + 3.5f), ImVec2(p.x + kMark - 1.5f, c.y - 4)};
    draw->AddPolyline(tick, 3, kMarkSelected, 0, 2.0f);
  } else {
    draw->AddCircle(c, kMark / 2 - 1, kMarkOther, 0, 1.5f);
  }
  ImGui::SameLine();
  ui::label(name, {.size = 14, .colour = responsive ? kBackNameResponsive : kBackNameIdle, .wrap = false});
}

bool card_back_row_frame(std::string_view back_id, bool selected, bool responsive, ui::DrawSlot<void()> body) {
  ui::FrameLook look;
  look.fill = IM_COL32(0, 0, 0, 0);
  look.stroke = selected ? kBackStrokeSelected : kBackStroke;
  look.rounding = 10;
  look.left = look.right = 13;
  look.top = look.bottom = 9;
  const std::string id = "card-back:" + std::string(back_id);
  ImGui::PushID(id.c_str());
  ui::begin_frame(look);
  if (body) body();
  const ui::Response frame = ui::end_frame();
  if (g_recording) recorded().push_back({id, selected, frame.min, frame.max});
  bool clicked = false;
  if (responsive) {
    // The whole frame answers; the layout continues below the frame as it was.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(frame.min);
    clicked = ImGui::InvisibleButton(
        "row", ImVec2(std::max(frame.max.x - frame.min.x, 1.f), std::max(frame.max.y - frame.min.y, 1.f)));
    ImGui::SetCursorScreenPos(after);
  }
  ImGui::PopID();
  return clicked;
}

bool horoscope_view_switch(std::uint8_t& view, ui::DrawSlot<void()> refresh_control) {
  constexpr std::pair<std::uint8_t, std::string_view> kViews[] = {{0, "Cards"}, {1, "Card backs"}};
  bool changed = false;
  for (const auto& [value, label] : kViews) {
    if (value > 0) ImGui::SameLine();
    const std::string text(label);
    const bool current = view == value;
    ImGui::PushID(value);
    const bool clicked = ImGui::Selectable(text.c_str(), current, 0, ImGui::CalcTextSize(text.c_str()));
    ImGui::PopID();
    if (g_recording) recorded().push_back({text, current, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    if (clicked && !current) {
      view = value;
      changed = true;
    }
  }
  ImGui::SameLine();
  ImGui::BeginChild("horoscope-view-refresh", ImVec2(0, ui::Button{}.min_size.y), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (refresh_control) refresh_control();
  ImGui::EndChild();
  return changed;
}

// ---- Live View ----
bool value_label_options(std::span<const SV> options, std::string& field) {
  return plain_list<std::string_view>(options, field);
}

std::string value_label_closed_text(std::span<const SV> options, std::string_view current) {
  return std::string(label_of<std::string_view>(options, current).value_or(current));
}

bool live_view_choice_combo(const char* label, std::span<const SV> options, std::string& field) {
  const std::string closed = value_label_closed_text(options, field);
  bool changed = false;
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
  ImGui::TextUnformatted(text.c_str());
  ImGui::PushID(text.c_str());
  ImGui::SetNextItemWidth(120);
  const bool changed = ImGui::InputText("##value", &value);
  ImGui::PopID();
  return changed;
}

namespace testing {
void set_recording(bool on) { g_recording = on; }
void clear_rows() { recorded().clear(); }
const std::vector<Row>& rows() { return recorded(); }
}  // namespace testing

}  // namespace settings_ui
