// The Events page: header, pinned Event list, editor panel and template picker.
#include "views/events_page.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "ui/cards.h"
#include "ui/template_card.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/modes/mode_views.h"

namespace views::events {

namespace {

// Draws the Events page anew each frame from a read-only view and a form of references that the
// widgets edit in place. draw_events_page works out once whether the selected Event has unsaved
// changes, then draws the header or the offline notice, the pinned list beside the editor, the
// open picker and the status line. One optional action is passed down through the drawing
// functions; a later button replaces an earlier one's action, while a preview request only fills
// an empty slot. The picker works on its own copy of the settings, which reaches the edited
// settings only once Choose or Clear applies it.
const ImU32 kListFill = IM_COL32(245, 247, 251, 255);
const ImU32 kListLine = IM_COL32(226, 232, 240, 255);
const ImU32 kRowFill = IM_COL32(239, 246, 255, 255);
const ImU32 kNameSelected = IM_COL32(23, 32, 51, 255);
const ImU32 kNameOther = IM_COL32(100, 116, 139, 255);
const ImU32 kCheck = IM_COL32(21, 128, 61, 255);
const ImU32 kEditMarker = IM_COL32(180, 83, 9, 255);
// Also sizes the name-only tile, the rectangle given to the probe and the scroll area's height
// estimate, so it has to stay in step with the height of the drawn card.
constexpr float kTileHeight = 220;  // a Template card of the preview cache

// Returns a pointer into `events`, valid only while that vector is unchanged, or null when no
// entry has this string id. Entries that are not objects, or whose id is not a string, are passed
// over.
const Json* find_event(const std::vector<Json>& events, const std::string& id) {
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &e;
  }
  return nullptr;
}

std::string event_name(const Json& e) {
  auto it = e.find("name");
  return it != e.end() && it->is_string() ? it->get<std::string>() : "Unnamed Event";
}

}  // namespace

// A size component of 0 leaves the kit's own minimum in place, so a caller can set the width, the
// height or both.
static ui::Button page_button_look(std::string_view label, Look look, ImVec2 size) {
  ui::Button b = look == Look::Primary  ? ui::primary_button(label)
                 : look == Look::Danger ? ui::danger_button(label)
                                        : ui::button(label);
  if (size.x > 0) b.min_size.x = size.x;
  if (size.y > 0) b.min_size.y = size.y;
  return b;
}

// The place is recorded for disabled buttons too, under `key` if there is one and otherwise under
// the label.
bool page_button(std::string_view label, bool enabled, Look look, ImVec2 size, const char* key) {
  const ui::Response r = ui::add(page_button_look(label, look, size), enabled);
  ui::probe::record(ui::probe::Item::Kind::PageButton, key ? std::string_view(key) : label, r.min, r.max, enabled);
  return r.clicked && enabled;
}

// The name is compared first, so a changed name counts whatever the settings hold. Nothing is
// dirty when the selected Event is not in the list.
bool page_dirty(const EventsPageView& v, const EventsPageForm& f) {
  const Json* event = find_event(v.events, f.selected_event_id);
  if (!event) return false;
  auto it = event->find("name");
  if (it == event->end() || !it->is_string() || it->get_ref<const std::string&>() != f.edited_event_name) return true;
  // Working settings that are absent or belong to another Event say nothing about this one, so
  // they do not count as changes.
  if (!f.edited_event_settings || f.edited_event_settings->id != f.selected_event_id) return false;
  // When the listed settings could not be read there is nothing to compare with, and the working
  // copy counts as unsaved.
  return !v.selected_settings || !event_settings::same_settings(*v.selected_settings, *f.edited_event_settings);
}

// Only a boolean true in "deleted" drops an entry, whereas any "mergedIntoId" other than null
// does. The result holds copies, so it does not depend on the input staying alive.
std::vector<Json> skip_deleted_entries(const std::vector<Json>& templates) {
  std::vector<Json> out;
  for (const auto& t : templates) {
    if (!t.is_object()) continue;
    auto deleted = t.find("deleted");
    if (deleted != t.end() && deleted->is_boolean() && deleted->get<bool>()) continue;
    auto merged = t.find("mergedIntoId");
    if (merged != t.end() && !merged->is_null()) continue;
    out.push_back(t);
  }
  return out;
}

// Each column needs 203 points including a gap of 12, and the last one needs no gap, hence the
// added 12. A width of 597 gives 609 / 203 = 3 columns, 596 gives 2, and a very narrow area still
// gives 1.
int picker_columns(float available_width) {
  return std::max(1, static_cast<int>(std::floor((available_width + 12.f) / 203.f)));
}

std::string_view photo_prompt_caption(std::string_view p) {
  if (p == "start") return "Choose before capture";
  if (p == "end") return "Choose after capture";
  if (p == "random") return "Random template";
  return "";
}

std::string choose_button_text(std::size_t count) {
  return count == 0 ? std::string("Choose Templates") : fmt::format("{} selected \u00b7 Choose", count);
}

// Copies only the fields the picker's kind covers, so other edits in the working settings survive.
// If the working settings now belong to another Event, the choice is dropped.
void apply_template_picker(const views::events::TemplatePicker& picker, std::optional<EventSettings>& edited) {
  if (!edited || edited->id != picker.copy.id) return;
  if (picker.kind == "photo") {
    edited->photoTemplateIds = picker.copy.photoTemplateIds;
    edited->photoTemplatePrompt = picker.copy.photoTemplatePrompt;
  } else if (const auto* m = modes::template_kind_views(picker.kind); m && m->take_template_choice) {
    m->take_template_choice(*edited, picker.copy);
  }
}

// Returns a reference into `settings`, so changes to the list go straight into that record and the
// reference must not outlive it. A kind without a mode entry, or whose mode has no id list, gets
// the photo list.
std::vector<std::string>& picked_template_ids(EventSettings& settings, std::string_view kind) {
  const auto* m = modes::template_kind_views(kind);
  return m && m->template_ids ? settings.*(m->template_ids) : settings.photoTemplateIds;
}

void draw_events_header(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  if (page_button("New Event", !v.busy, Look::Primary)) action = CreateEvent{v.new_event_name};
  ImGui::SameLine();
  if (page_button("Refresh", !v.busy)) action = Refresh{};
  ImGui::SameLine();
  if (page_button("Launch booth", !v.busy && !f.selected_event_id.empty())) action = LaunchBooth{f.selected_event_id};
  draw_save_event_button(v, f, action);
}

void draw_save_event_button(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  // Right-aligned in the header row: the kit button's width is its text plus 14 points a side.
  ImGui::SameLine();
  const float save_width = std::max(ui::text_size("Save", ui::kButtonSize).x + 28.f, 0.f);
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // Moves right only: when the row is too narrow, Save follows the previous button instead of
  // being drawn over it.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - save_width));
  // Guards the dereference of the optional below and keeps one Event's settings from being saved
  // under another's id.
  const bool owns = f.edited_event_settings && f.edited_event_settings->id == f.selected_event_id;
  if (page_button("Save", !v.busy && owns, Look::Primary))
    action = SaveEvent{f.selected_event_id, f.edited_event_name, *f.edited_event_settings};
}

// Depends on the cursor, since the available width is measured from it; call it at the page's left
// edge. With 500 points available the column is 150 wide, and from 540 on it stays at 162.
float event_list_width() { return std::min(ImGui::GetContentRegionAvail().x * 0.3f, 162.f); }

// The 14 points after the column hold the separator line, which is drawn 5 points past its edge. A
// full-width column gives 176.
float event_editor_indent() { return event_list_width() + 8 + 6; }

void draw_event_list_and_editor(const EventsPageView& v, EventsPageForm& f, bool dirty,
                                std::optional<EventsAction>& action) {
  const float width = event_list_width();
  // The column stays pinned to the visible part of the scrolling page: from the lower of its own
  // top and the visible top + 8 down to the visible bottom - 8.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The window's position does not move with its scrolling, while the cursor's screen position
  // does. With a window at y 50, 700 high, and the row scrolled up to y -200, the column starts at
  // 58 and is 742 - 58 = 684 high.
  const float visible_top = ImGui::GetWindowPos().y;
  const float visible_bottom = visible_top + ImGui::GetWindowSize().y;
  const float top = std::max(origin.y, visible_top + 8.f);
  const float height = visible_bottom - 8.f - top;
  // ImGui reads a child size of zero or less as a request to fill the remaining space, so the
  // column is left out when no visible height remains.
  if (height > 0) draw_event_list_column(v, f, dirty, action, ImVec2(origin.x, top), ImVec2(width, height));
  // The editor panel flows with the page to the right of the column.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + event_editor_indent(), origin.y));
  // The group makes its starting x the line start, so every following line of the panel stays
  // right of the pinned column.
  ImGui::BeginGroup();
  draw_event_editor_panel(v, f, dirty, action);
  ImGui::EndGroup();
}

void draw_event_list_column(const EventsPageView& v, EventsPageForm& f, bool dirty, std::optional<EventsAction>& action,
                            ImVec2 at, ImVec2 size) {
  const float width = size.x, height = size.y;
  ImGui::SetCursorScreenPos(at);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kListFill);
  ImGui::BeginChild("event-list-column", ImVec2(width, height), false);
  ui::space(10);
  ui::label("YOUR EVENTS", {.size = 10, .colour = ui::colour::kSecondary, .wrap = false});
  ui::space(12);
  ui::begin_scroll_area(ImGui::GetID("event-list-scroll"));
  if (v.events.empty()) ui::info_card("No Events yet", "Create one to start a booth.");
  // Fetched after the scroll area begins, so that the rows are drawn into the window that is
  // current there.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImFont* name_font = ui::font(12);
  for (const auto& e : v.events) {
    if (!e.is_object()) continue;
    auto idit = e.find("id");
    // An Event without a string id is still listed, but the empty id keeps it from being selected,
    // marked active or activated.
    std::string id = idit != e.end() && idit->is_string() ? idit->get<std::string>() : std::string();
    const std::string name = event_name(e);
    const bool selected = !id.empty() && id == f.selected_event_id;
    const bool active = !id.empty() && id == v.active_event_id;
    // The selected Event's edits live in the form and are summed up in `dirty`; those of the other
    // Events are looked up by id in the view's map.
    const bool marker = selected ? dirty : v.unsaved_event_edits.contains(id);
    ImGui::PushID(id.c_str());
    ImVec2 p = ImGui::GetCursorScreenPos();
    const float row_w = ImGui::GetContentRegionAvail().x;
    const std::string accessible = active ? name + " \u00b7 Active Booth" : name;
    // The label serves as the button's ID, under the ID pushed for the Event, so Events with equal
    // names stay distinct. The width is kept at 1 or more because ImGui asserts on a zero-sized
    // invisible button.
    bool clicked = ImGui::InvisibleButton(accessible.c_str(), ImVec2(std::max(row_w, 1.f), 39));
    // Tested first so that the key string is not built for each row when nothing observes the
    // probe.
    if (ui::probe::observed())
      ui::probe::record(ui::probe::Item::Kind::PageButton, "row:" + id, p, ImVec2(p.x + row_w, p.y + 39));
    // The hover test refers to the last item, so it must come after the button, and the fill must
    // come before the name to lie beneath it.
    if (selected || ImGui::IsItemHovered()) draw->AddRectFilled(p, ImVec2(p.x + row_w, p.y + 39), kRowFill, 6);
    // Cuts the name off before the symbols. In a row 142 wide with both check and marker, the name
    // may reach 142 - 10 - 20 - 12 = 100 points from the row's left edge.
    float clip_right = p.x + row_w - 10 - (active ? 20 : 0) - (marker ? 12 : 0);
    ImVec2 text_size = name_font->CalcTextSizeA(12, FLT_MAX, 0, name.c_str());
    draw->PushClipRect(p, ImVec2(std::max(clip_right, p.x), p.y + 39), true);
    draw->AddText(name_font, 12, ImVec2(p.x + 10, p.y + (39 - text_size.y) / 2), selected ? kNameSelected : kNameOther,
                  name.c_str());
    draw->PopClipRect();
    if (active) {  // the check mark, drawn (the text font need not have the glyph)
      const float r = p.x + row_w - 10, cy = p.y + 19.5f;
      ImVec2 pts[] = {ImVec2(r - 12, cy), ImVec2(r - 8, cy + 4), ImVec2(r, cy - 5)};
      draw->AddPolyline(pts, 3, kCheck, 0, 2.0f);
    }
    // Beside a check mark the dot moves left: its centre is 26 points from the right edge, clear
    // of the check, which spans 10 to 22. Without one it is 13 points from the edge.
    if (marker) draw->AddCircleFilled(ImVec2(p.x + row_w - (active ? 23 : 10) - 3, p.y + 19.5f), 3, kEditMarker);
    if (clicked && !id.empty()) action = ActivateEvent{id};
    ImGui::PopID();
  }
  ui::end_scroll_area();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // After EndChild the last item is the child itself, so this is the column's rectangle, and the
  // line goes into the page's own draw list, outside the child's clipping.
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(b.x + 5, a.y), ImVec2(b.x + 5, b.y), kListLine);
}

void draw_event_editor_panel(const EventsPageView& v, EventsPageForm& f, bool dirty,
                             std::optional<EventsAction>& action) {
  if (f.selected_event_id.empty()) {
    ui::info_card("Select an Event", "Its name, Templates and Settings appear here.");
    return;
  }
  ui::section_card("Event name", dirty ? std::optional<std::string_view>("Unsaved changes") : std::nullopt,
                   [&] { draw_event_name_field(f); });
  // The settings card is shown only while the working settings belong to the selected Event; the
  // name, Share and Danger zone cards do not depend on them.
  if (f.edited_event_settings && f.edited_event_settings->id == f.selected_event_id) {
    ui::space(20);
    ui::section_card("Event Settings", std::nullopt, [&] { draw_event_booth_settings_section(v, f, action); });
  }
  ui::space(10);
  ui::section_card("Share", std::nullopt, [&] { draw_event_share_section(v, action); });
  ui::space(10);
  ui::section_card("Danger zone", std::nullopt, [&] { draw_event_danger_zone_section(v, f, action); });
}

bool draw_template_tile(const EventsPageView& v, const Json& entry, const std::string& id, bool selected, float width,
                        std::optional<EventsAction>& action) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  bool clicked = false;
  ImGui::PushID(id.c_str());
  if (v.previews) {
    ui::push_content_width(width);
    const auto it = v.previews->entries.find(id);
    // The texture is null both when the id has no cache entry and when its entry holds something
    // other than a texture.
    const platform::Texture* tex =
        it == v.previews->entries.end() ? nullptr : std::get_if<platform::Texture>(&it->second);
    const auto card = templates::draw_template_card(
        entry, selected, tex, templates::preview_placeholder_text(*v.previews, id, v.previews_loadable));
    // Asks only for ids with no entry at all, so an entry that holds no texture is not requested
    // again. An action already set this frame is left alone, and other missing previews wait for a
    // later frame.
    if (card.visible && !v.previews->loader && it == v.previews->entries.end() && !action)
      action = LoadTemplatePreview{id};
    clicked = card.clicked;
    ui::pop_content_width();
  } else {
    // Without a preview cache (no account area) the tile is its name.
    auto name = entry.find("name");
    const std::string title = name != entry.end() && name->is_string() ? name->get<std::string>() : id;
    clicked = ImGui::Selectable(title.c_str(), selected, 0, ImVec2(width, kTileHeight));
  }
  if (ui::probe::observed())
    ui::probe::record(ui::probe::Item::Kind::PageButton, "tile:" + id, at, ImVec2(at.x + width, at.y + kTileHeight));
  ImGui::PopID();
  return clicked;
}

void draw_template_picker_title(const views::events::TemplatePicker& picker) {
  // Grouping title and caption makes them one item, so the SameLine that follows puts the close
  // button beside both.
  ImGui::BeginGroup();
  const auto* m = modes::template_kind_views(picker.kind);
  ui::label(m ? m->templates_title : "Photo Templates",
            {.size = 20, .bold = true, .colour = ui::colour::kText, .wrap = false});
  ui::caption("Choose the templates you want to use");
  ImGui::EndGroup();
}

void draw_template_picker_close_button(bool& close) {
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - 34));
  if (page_button("\u00d7", true, Look::Neutral, ImVec2(34, 34))) close = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Close");
}

void draw_template_picker_header(const views::events::TemplatePicker& picker, bool& close) {
  draw_template_picker_title(picker);
  ImGui::SameLine();
  draw_template_picker_close_button(close);
}

void draw_template_picker_grid(const EventsPageView& v, EventsPageForm& f, const std::vector<Json>& shown,
                               std::optional<EventsAction>& action) {
  if (shown.empty()) {
    ui::space(24);
    ui::centered_label("No Templates available");
    return;
  }
  // Pushed after the early return above, so that it is always matched by the pop at the end.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 12));
  const int columns = picker_columns(ImGui::GetContentRegionAvail().x);
  const float col_w = ImGui::GetContentRegionAvail().x / static_cast<float>(columns);
  const float x0 = ImGui::GetCursorPosX();
  for (std::size_t row = 0; row < shown.size(); row += static_cast<std::size_t>(columns)) {
    // The last row may be short: 7 Templates in 3 columns give rows of 3, 3 and 1.
    const std::size_t count = std::min(shown.size() - row, static_cast<std::size_t>(columns));
    draw_template_picker_grid_row(v, f, std::span<const Json>(shown).subspan(row, count), x0, col_w, action);
    ui::space(12);
  }
  ImGui::PopStyleVar();
}

void draw_template_picker_grid_row(const EventsPageView& v, EventsPageForm& f, std::span<const Json> row, float x0,
                                   float column_width, std::optional<EventsAction>& action) {
  auto& picker = *f.template_picker;
  std::vector<std::string>& ids = picked_template_ids(picker.copy, picker.kind);
  for (std::size_t c = 0; c < row.size(); ++c) {
    const Json& t = row[c];
    // Columns are placed by offset from the left edge, not by the previous card's width. With
    // 199-point columns the cards start at x0, x0 + 199 and x0 + 398, each 187 wide.
    if (c > 0) ImGui::SameLine(x0 + static_cast<float>(c) * column_width);
    auto idit = t.find("id");
    if (idit == t.end() || !idit->is_string()) {
      // Holds the column's place. SameLine continues the line of the last item, so with nothing
      // drawn in the first column the next card would join whatever came before the row.
      ImGui::Dummy(ImVec2(column_width - 12, 1));
      continue;
    }
    const std::string id = idit->get<std::string>();
    const bool selected = std::find(ids.begin(), ids.end(), id) != ids.end();
    // A click changes only the picker's copy, so cancelling the dialog leaves the edited settings
    // as they were.
    if (draw_template_tile(v, t, id, selected, column_width - 12, action))
      event_settings::toggle_template(picker.copy, picker.kind, id, !selected);
  }
}

void draw_photo_template_prompt_choice(EventSettings& s) {
  ui::label("Template selection", {.size = 13, .bold = true, .colour = ui::colour::kText, .wrap = false});
  // These stored values are the ones photo_prompt_caption recognises, so a new choice needs an
  // entry in both places. Any other stored value leaves all three unselected.
  for (auto [value, label] : {std::pair{"start", "Choose before capture"}, std::pair{"end", "Choose after capture"},
                              std::pair{"random", "Random template"}})
    if (ui::inline_radio(label, s.photoTemplatePrompt == value)) s.photoTemplatePrompt = value;
}

void show_photo_template_options(EventSettings& s) { draw_photo_template_prompt_choice(s); }

void draw_template_picker_options(views::events::TemplatePicker& picker) {
  if (picker.kind == "photo") {
    show_photo_template_options(picker.copy);
  } else if (const auto* m = modes::template_kind_views(picker.kind); m && m->template_options) {
    // An available width of 1400 gives sliders of 840, 600 gives the minimum of 100, and from 1460
    // on they stay at 900.
    m->template_options(picker.copy, std::clamp(ImGui::GetContentRegionAvail().x - 560.f, 100.f, 900.f));
  }
}

void draw_template_picker_footer(EventsPageForm& f, bool& close, bool& apply) {
  auto& picker = *f.template_picker;
  std::vector<std::string>& ids = picked_template_ids(picker.copy, picker.kind);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Centres three buttons of 132 (396 in all) and the two gaps between them. With 1000 points
  // available and a spacing of 8, the row starts (1000 - 412) / 2 = 294 points in.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                       std::max((ImGui::GetContentRegionAvail().x - (2 * spacing + 396)) / 2, 0.f));
  if (page_button("Cancel", true, Look::Neutral, ImVec2(132, 40))) close = true;
  ImGui::SameLine();
  const std::vector<std::string>* current = nullptr;
  if (f.edited_event_settings) current = &picked_template_ids(*f.edited_event_settings, picker.kind);
  // Also enabled when the dialog's list is empty but the edited settings still hold a choice, so
  // that choice can be removed. Clear applies at once, as Choose does not accept an empty list.
  if (page_button("Clear", !ids.empty() || (current && !current->empty()), Look::Neutral, ImVec2(132, 40))) {
    ids.clear();
    apply = true;
  }
  ImGui::SameLine();
  if (page_button("Choose", !ids.empty(), Look::Primary, ImVec2(132, 40))) apply = true;
}

void draw_template_picker_scroll(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  // The grid scrolls once it is taller than the screen allows.
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const auto shown = skip_deleted_entries(v.cloud_templates);
  const int columns = picker_columns(ImGui::GetContentRegionAvail().x);
  // Division rounded up: 7 Templates in 3 columns give (7 + 2) / 3 = 3 rows, or 3 * 244 = 732
  // points.
  const std::size_t rows = (shown.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  const float content_h = shown.empty() ? 60.f : static_cast<float>(rows) * (kTileHeight + 24.f);
  const float max_h = std::max(screen.y - 207.f, 100.f);
  ImGui::BeginChild("event-template-options", ImVec2(0, std::min(content_h, max_h)), false);
  draw_template_picker_grid(v, f, shown, action);
  ImGui::EndChild();
}

void draw_template_picker_body(const EventsPageView& v, EventsPageForm& f, bool& close, bool& apply,
                               std::optional<EventsAction>& action) {
  auto& picker = *f.template_picker;
  draw_template_picker_header(picker, close);
  ui::space(12);
  draw_template_picker_scroll(v, f, action);
  ui::space(8);
  draw_template_picker_options(picker);
  ui::space(4);
  ImGui::Separator();
  draw_template_picker_footer(f, close, apply);
}

void draw_template_picker(const EventsPageView& v, EventsPageForm& f, std::optional<EventsAction>& action) {
  // The picker must be set on entry; draw_events_page checks this. The reference points into the
  // optional, so the reset has to wait until the dialog is drawn and the choice applied.
  auto& picker = *f.template_picker;
  bool close = false, apply = false, close_request = false;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // The dialog, padding included, stays 12 points inside each screen edge.
  const float width = std::max(screen.x - 24.f - 2 * ImGui::GetStyle().WindowPadding.x, 300.f);
  if (ui::begin_modal("event-template-picker", width, close_request)) {
    draw_template_picker_body(v, f, close, apply, action);
    ui::end_modal(false);
  }
  if (close_request) close = true;
  // Applying takes precedence over closing in the same frame. The dialog closes even if the choice
  // was dropped because the Event had changed.
  if (apply) {
    apply_template_picker(picker, f.edited_event_settings);
    f.template_picker.reset();
  } else if (close) {
    f.template_picker.reset();
  }
}

std::optional<EventsAction> draw_events_page(const EventsPageView& v, EventsPageForm& f) {
  std::optional<EventsAction> action;
  // Taken before any widget runs, so the list's dot and the editor's label agree within a frame;
  // an edit made further down shows in the next one.
  const bool dirty = page_dirty(v, f);
  if (v.online) {
    draw_events_header(v, f, action);
  } else {
    ui::notice_line("Offline \u2014 showing cached Events. Actions resume when the Backend is reachable.",
                    ui::Tone::Warning);
  }
  ui::space(10);
  draw_event_list_and_editor(v, f, dirty, action);
  if (f.template_picker) draw_template_picker(v, f, action);
  if (!v.main_status.empty()) {
    ui::space(8);
    // Measured before Indent moves the cursor, which would shrink the available width it depends
    // on, and kept so that Unindent takes back the same amount.
    const float indent = event_editor_indent();
    ImGui::Indent(indent);
    ui::notice_line(v.main_status, ui::Tone::Neutral);
    ImGui::Unindent(indent);
  }
  return action;
}

}  // namespace views::events
