// The Horoscope pages' option lists and rows.
#include "views/modes/horoscope/horoscope_options.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/uuid.h"
#include "ui/widgets.h"

namespace settings_ui {

using SV = Option<std::string_view>;

namespace {

constexpr SV kReadingLanguage[] = {
    {"th", "Thai"}, {"en", "English"}, {"zh", "Chinese"}, {"ja", "Japanese"}, {"ko", "Korean"}};

// The menu offers these tokens in this order, and add_card_code_layer refuses a token that is not
// among them. The label also becomes the new layer's name.
constexpr SV kCardCodeFields[] = {{"%Text%", "AI reading"},
                                  {"%Card%", "Zodiac and card"},
                                  {"%Date%", "Date"},
                                  {"%Time24%", "Time"},
                                  {"%File%", "File name"}};
constexpr std::string_view kCardFonts[] = {"Sarabun",      "Noto Sans Thai", "Noto Serif Thai", "Kanit",
                                           "Prompt",       "Mitr",           "Bai Jamjuree",    "IBM Plex Sans Thai",
                                           "Chakra Petch", "Anuphan"};

}  // namespace

// The random row comes first whatever the catalog holds, so the list is never empty. Disabled
// decks are left out, and the others keep the catalog's order.
std::vector<Option<std::string>> horoscope_deck_rows(std::span<const DeckChoice> catalog) {
  std::vector<Option<std::string>> rows;
  rows.push_back({"random", "Random — all enabled decks"});
  for (const auto& d : catalog)
    if (d.enabled) rows.push_back({d.id, d.name});
  return rows;
}
bool horoscope_deck_options(std::span<const DeckChoice> catalog, std::string& field, bool& changed) {
  // The rows own their strings and are rebuilt on each call, so a change in the catalog shows the
  // next time the list is drawn.
  const auto rows = horoscope_deck_rows(catalog);
  return plain_option_list<std::string>(rows, field, &changed);
}
std::span<const SV> reading_language_option_table() { return kReadingLanguage; }
bool reading_language_options(std::string& field, bool& changed) {
  return plain_option_list<std::string_view>(kReadingLanguage, field, &changed);
}

// The box is laid out for a 1200 × 1800 card: 80 + 1040 = 1120 leaves 80 free on the right, as on
// the left. The taller reading box ends at 1390 + 380 = 1770, the others at 1480. Each new layer
// starts at the same spot, so it covers an earlier one that has not been moved.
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

// On a full list or an unknown token it returns false and leaves both the layers and the selected
// id untouched. The size is tested before the append, so this function does not take the list past
// kMaxCardLayers.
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
    // ImGui needs a null-terminated string, which a string_view does not promise.
    const std::string text(f.label);
    ImGui::PushID(i++);
    const bool clicked = ImGui::MenuItem(text.c_str());
    ImGui::PopID();
    // The rectangle is that of the last item, so it is recorded before the next menu item is
    // submitted.
    record_option_row(text, false, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The add stands before the `||` so that it runs for a click even if an earlier one has
    // already succeeded.
    if (clicked) added = add_card_code_layer(layers, selected_id, f.value) || added;
  }
  return added;
}

std::span<const std::string_view> card_font_choices() { return kCardFonts; }
bool card_font_options(std::string& field) { return text_option_list(kCardFonts, field); }
bool card_text_align_options(std::string& field) { return text_option_list(canvas_text_align_choices(), field); }

// ---- card backs and the view switch ----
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
  // The position is read before the dummy item moves the cursor. The dummy reserves the mark's
  // square, which places the name beside it.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kMark, kMark));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + kMark / 2, p.y + kMark / 2);
  if (selected) {
    // Measured from the square's corner, the tick runs from (1.5, 6.5) down to (5, 10) and up to
    // (11.5, 2.5).
    const ImVec2 tick[] = {ImVec2(p.x + 1.5f, c.y), ImVec2(p.x + 5, c.y + 3.5f), ImVec2(p.x + kMark - 1.5f, c.y - 4)};
    draw->AddPolyline(tick, 3, kMarkSelected, 0, 2.0f);
  } else {
    draw->AddCircle(c, kMark / 2 - 1, kMarkOther, 0, 1.5f);
  }
  ImGui::SameLine();
  ui::label(name, {.size = 14, .colour = responsive ? kBackNameResponsive : kBackNameIdle, .wrap = false});
}

// The frame's size is known only after the body has been drawn, so the click area is laid over it
// afterwards. A row that is not responsive is still drawn and recorded, but returns false.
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
  record_option_row(id, selected, frame.min, frame.max);
  bool clicked = false;
  if (responsive) {
    // The whole frame answers; the layout continues below the frame as it was.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(frame.min);
    // The floor of 1 on each side is there because ImGui does not accept a zero size. The fixed
    // name "row" works for every card back because the pushed id still applies here.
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
    // The explicit size holds each entry to its text; with a zero width a Selectable would fill
    // the rest of the line and leave no room for the next.
    const bool clicked = ImGui::Selectable(text.c_str(), current, 0, ImGui::CalcTextSize(text.c_str()));
    ImGui::PopID();
    record_option_row(text, current, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // A click on the view already shown is not a change, so true means that `view` was given a new
    // value.
    if (clicked && !current) {
      view = value;
      changed = true;
    }
  }
  ImGui::SameLine();
  // The child is one default button high and does not scroll, so the control stays on the switch's
  // line. ImGui requires EndChild whatever BeginChild returns, which is why the result is not
  // tested.
  ImGui::BeginChild("horoscope-view-refresh", ImVec2(0, ui::Button{}.min_size.y), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (refresh_control) refresh_control();
  ImGui::EndChild();
  return changed;
}

}  // namespace settings_ui
