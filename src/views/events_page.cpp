// The Events page: header, pinned Event list, editor panel and template picker.
#include "views/events_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "events.h"

namespace views::events {

namespace {

const ImVec4 kListFill(245 / 255.f, 247 / 255.f, 251 / 255.f, 1);
const ImU32 kListLine = IM_COL32(226, 232, 240, 255);
const ImU32 kRowFill = IM_COL32(239, 246, 255, 255);
const ImU32 kNameSelected = IM_COL32(23, 32, 51, 255);
const ImU32 kNameOther = IM_COL32(100, 116, 139, 255);
const ImU32 kCheck = IM_COL32(21, 128, 61, 255);
const ImU32 kEditMarker = IM_COL32(180, 83, 9, 255);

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

void info_card(const char* title, const char* text) {
  ImGui::TextUnformatted(title);
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(100 / 255.f, 116 / 255.f, 139 / 255.f, 1));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

}  // namespace

std::map<std::string, testing::Rect>& testing::drawn_buttons() {
  static std::map<std::string, Rect> rects;
  return rects;
}

bool page_button(const char* label, bool enabled, bool primary, float width, float height, const char* key) {
  if (!enabled) ImGui::BeginDisabled();
  if (primary) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(29 / 255.f, 78 / 255.f, 216 / 255.f, 1));
  bool clicked = ImGui::Button(label, ImVec2(width, height));
  if (primary) ImGui::PopStyleColor();
  if (!enabled) ImGui::EndDisabled();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  testing::drawn_buttons()[key ? key : label] = {a.x, a.y, b.x, b.y, enabled};
  return clicked && enabled;
}

bool edits_match_event(const Json& event, const std::string& name, const EventSettings& settings) {
  auto it = event.find("name");
  if (it == event.end() || !it->is_string() || it->get_ref<const std::string&>() != name) return false;
  auto parsed = event_settings::parse_event_settings(event);
  return parsed && *parsed == settings;
}

bool page_dirty(const EventsPageView& v) {
  const Json* event = find_event(v.events, v.selected_event_id);
  if (!event) return false;
  auto it = event->find("name");
  if (it == event->end() || !it->is_string() || it->get_ref<const std::string&>() != v.edited_event_name) return true;
  if (!v.edited_event_settings || v.edited_event_settings->id != v.selected_event_id) return false;
  auto parsed = event_settings::parse_event_settings(*event);
  return !parsed || !(*parsed == *v.edited_event_settings);
}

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

int picker_columns(float available_width) {
  return std::max(1, static_cast<int>(std::floor((available_width + 12.f) / 203.f)));
}

std::string_view photo_prompt_caption(std::string_view p) {
  if (p == "start") return "Choose before capture";
  if (p == "end") return "Choose after capture";
  if (p == "random") return "Random template";
  return "";
}

std::string_view animated_format_caption(std::string_view f) {
  if (f == "gif") return "GIF";
  if (f == "mp4") return "MP4";
  if (f == "live") return "Live";
  return "";
}

std::string choose_button_text(std::size_t count) {
  return count == 0 ? std::string("Choose Templates") : fmt::format("{} selected \u00b7 Choose", count);
}

void apply_template_picker(const app::TemplatePicker& picker, std::optional<EventSettings>& edited) {
  if (!edited || edited->id != picker.copy.id) return;
  if (picker.kind == "photo") {
    edited->photoTemplateIds = picker.copy.photoTemplateIds;
    edited->photoTemplatePrompt = picker.copy.photoTemplatePrompt;
  } else if (picker.kind == "animated") {
    edited->animatedTemplateIds = picker.copy.animatedTemplateIds;
    edited->animatedOutputFormat = picker.copy.animatedOutputFormat;
    edited->animatedFrameDuration = picker.copy.animatedFrameDuration;
    edited->animatedLiveSeconds = picker.copy.animatedLiveSeconds;
  }
}

void draw_events_header(EventsPageView& v, std::optional<EventsAction>& action) {
  if (page_button("New Event", !v.busy, true)) action = CreateEvent{cloud::next_default_event_name(v.events)};
  ImGui::SameLine();
  if (page_button("Refresh", !v.busy)) action = Refresh{};
  ImGui::SameLine();
  if (page_button("Launch booth", !v.busy && !v.selected_event_id.empty()))
    action = LaunchBooth{v.selected_event_id};
  ImGui::SameLine();
  const float save_width = ImGui::CalcTextSize("Save").x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - save_width));
  const bool owns = v.edited_event_settings && v.edited_event_settings->id == v.selected_event_id;
  if (page_button("Save", !v.busy && owns, true))
    action = SaveEvent{v.selected_event_id, v.edited_event_name, *v.edited_event_settings};
}

void draw_event_list_and_editor(EventsPageView& v, bool dirty, std::optional<EventsAction>& action) {
  const float width = std::min(ImGui::GetContentRegionAvail().x * 0.3f, 162.f);
  const float height = std::max(ImGui::GetContentRegionAvail().y - 8.f, 200.f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kListFill);
  ImGui::BeginChild("event-list-column", ImVec2(width, height), false);
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(100 / 255.f, 116 / 255.f, 139 / 255.f, 1));
  ImGui::TextUnformatted("YOUR EVENTS");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::BeginChild("event-list-scroll", ImVec2(0, 0), false);
  if (v.events.empty()) info_card("No Events yet", "Create one to start a booth.");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (const auto& e : v.events) {
    if (!e.is_object()) continue;
    auto idit = e.find("id");
    std::string id = idit != e.end() && idit->is_string() ? idit->get<std::string>() : std::string();
    const std::string name = event_name(e);
    const bool selected = !id.empty() && id == v.selected_event_id;
    const bool active = !id.empty() && id == v.active_event_id;
    const bool marker = selected ? dirty : v.unsaved_event_edits.contains(id);
    ImGui::PushID(id.c_str());
    ImVec2 p = ImGui::GetCursorScreenPos();
    const float row_w = ImGui::GetContentRegionAvail().x;
    const std::string accessible = active ? name + " \u00b7 Active Booth" : name;
    bool clicked = ImGui::InvisibleButton(accessible.c_str(), ImVec2(std::max(row_w, 1.f), 39));
    testing::drawn_buttons()["row:" + id] = {p.x, p.y, p.x + row_w, p.y + 39, true};
    if (selected || ImGui::IsItemHovered())
      draw->AddRectFilled(p, ImVec2(p.x + row_w, p.y + 39), kRowFill, 6);
    float clip_right = p.x + row_w - 10 - (active ? 20 : 0) - (marker ? 12 : 0);
    ImVec2 text_size = ImGui::CalcTextSize(name.c_str());
    draw->PushClipRect(p, ImVec2(std::max(clip_right, p.x), p.y + 39), true);
    draw->AddText(ImVec2(p.x + 10, p.y + (39 - text_size.y) / 2), selected ? kNameSelected : kNameOther, name.c_str());
    draw->PopClipRect();
    if (active) {  // the check mark, drawn (the text font need not have the glyph)
      const float r = p.x + row_w - 10, cy = p.y + 19.5f;
      ImVec2 pts[] = {ImVec2(r - 12, cy), ImVec2(r - 8, cy + 4), ImVec2(r, cy - 5)};
      draw->AddPolyline(pts, 3, kCheck, 0, 2.0f);
    }
    if (marker) draw->AddCircleFilled(ImVec2(p.x + row_w - (active ? 23 : 10) - 3, p.y + 19.5f), 3, kEditMarker);
    if (clicked && !id.empty()) action = ActivateEvent{id};
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(b.x + 5, a.y), ImVec2(b.x + 5, b.y), kListLine);
  ImGui::SameLine(0, 8 + 6);
  ImGui::BeginChild("event-editor-panel", ImVec2(0, height), false);
  draw_event_editor_panel(v, dirty, action);
  ImGui::EndChild();
}

void draw_event_editor_panel(EventsPageView& v, bool dirty, std::optional<EventsAction>& action) {
  if (v.selected_event_id.empty()) {
    info_card("Select an Event", "Its name, Templates and Settings appear here.");
    return;
  }
  draw_event_name_field(v, dirty);
  if (v.edited_event_settings && v.edited_event_settings->id == v.selected_event_id) {
    ImGui::Dummy(ImVec2(0, 20));
    draw_event_booth_settings_section(v, action);
  }
  ImGui::Dummy(ImVec2(0, 10));
  draw_event_share_section(v, action);
  ImGui::Dummy(ImVec2(0, 10));
  draw_event_danger_zone_section(v, action);
}

void draw_template_picker(EventsPageView& v, std::optional<EventsAction>&) {
  auto& picker = *v.template_picker;
  bool close = false, apply = false;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  if (!ImGui::IsPopupOpen("event-template-picker")) ImGui::OpenPopup("event-template-picker");
  ImGui::SetNextWindowSize(ImVec2(std::max(screen.x - 24.f, 300.f), 0));
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool open = true;
  if (ImGui::BeginPopupModal("event-template-picker", &open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove)) {
    const bool photo = picker.kind == "photo";
    std::vector<std::string>& ids = photo ? picker.copy.photoTemplateIds : picker.copy.animatedTemplateIds;
    ImGui::BeginGroup();
    ImGui::TextUnformatted(photo ? "Photo Templates" : "Animated Templates");
    ImGui::TextUnformatted("Choose the templates you want to use");
    ImGui::EndGroup();
    ImGui::SameLine(ImGui::GetContentRegionMax().x - 34);
    if (page_button("\u00d7", true, false, 34, 34)) close = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Close");
    ImGui::Dummy(ImVec2(0, 12));
    const float max_h = std::max(screen.y - 207.f, 100.f);
    ImGui::BeginChild("event-template-options", ImVec2(0, std::min(max_h, 360.f)), false);
    auto shown = skip_deleted_entries(v.cloud_templates);
    if (shown.empty()) {
      ImGui::Dummy(ImVec2(0, 24));
      const char* none = "No Templates available";
      ImGui::SetCursorPosX((ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(none).x) / 2);
      ImGui::TextUnformatted(none);
    } else {
      const int columns = picker_columns(ImGui::GetContentRegionAvail().x);
      const float col_w = (ImGui::GetContentRegionAvail().x) / static_cast<float>(columns);
      for (std::size_t row = 0; row < shown.size(); row += static_cast<std::size_t>(columns)) {
        for (int c = 0; c < columns && row + static_cast<std::size_t>(c) < shown.size(); ++c) {
          const Json& t = shown[row + static_cast<std::size_t>(c)];
          if (c > 0) ImGui::SameLine(static_cast<float>(c) * col_w);
          auto idit = t.find("id");
          if (idit == t.end() || !idit->is_string()) {
            ImGui::Dummy(ImVec2(col_w - 12, 1));
            continue;
          }
          const std::string id = idit->get<std::string>();
          const bool selected = std::find(ids.begin(), ids.end(), id) != ids.end();
          std::string title = t.contains("name") && t["name"].is_string() ? t["name"].get<std::string>() : id;
          ImGui::PushID(id.c_str());
          if (ImGui::Selectable(title.c_str(), selected, 0, ImVec2(col_w - 12, 120)))
            event_settings::toggle_template(picker.copy, picker.kind, id, !selected);
          ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          testing::drawn_buttons()["tile:" + id] = {a.x, a.y, b.x, b.y, true};
          ImGui::PopID();
        }
        ImGui::Dummy(ImVec2(0, 12));
      }
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 8));
    if (photo) {
      ImGui::TextUnformatted("Template selection");
      for (auto [value, label] : {std::pair{"start", "Choose before capture"}, std::pair{"end", "Choose after capture"},
                                  std::pair{"random", "Random template"}}) {
        ImGui::SameLine();
        if (ImGui::RadioButton(label, picker.copy.photoTemplatePrompt == value)) picker.copy.photoTemplatePrompt = value;
      }
    } else {
      ImGui::TextUnformatted("Output format");
      for (auto [value, label] : {std::pair{"gif", "GIF"}, std::pair{"mp4", "MP4"}, std::pair{"live", "Live"}}) {
        ImGui::SameLine();
        if (ImGui::RadioButton(label, picker.copy.animatedOutputFormat == value)) picker.copy.animatedOutputFormat = value;
      }
      ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x - 560.f, 100.f, 900.f));
      if (picker.copy.animatedOutputFormat == "live") {
        float s = static_cast<float>(picker.copy.animatedLiveSeconds);
        if (ImGui::SliderFloat("Live duration", &s, 1.5f, 3.0f, "%.1f s"))
          picker.copy.animatedLiveSeconds = std::round(s * 10.0) / 10.0;
      } else {
        float s = static_cast<float>(picker.copy.animatedFrameDuration);
        if (ImGui::SliderFloat("Delay between frames", &s, 0.75f, 2.0f, "%.2f s"))
          picker.copy.animatedFrameDuration = std::round(s * 20.0) / 20.0;
      }
    }
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::Separator();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max((ImGui::GetContentRegionAvail().x - (2 * spacing + 396)) / 2, 0.f));
    if (page_button("Cancel", true, false, 132, 40)) close = true;
    ImGui::SameLine();
    const std::vector<std::string>* current = nullptr;
    if (v.edited_event_settings)
      current = photo ? &v.edited_event_settings->photoTemplateIds : &v.edited_event_settings->animatedTemplateIds;
    if (page_button("Clear", !ids.empty() || (current && !current->empty()), false, 132, 40)) {
      ids.clear();
      apply = true;
    }
    ImGui::SameLine();
    if (page_button("Choose", !ids.empty(), true, 132, 40)) apply = true;
    ImGui::EndPopup();
  }
  if (!open) close = true;
  if (apply) {
    apply_template_picker(picker, v.edited_event_settings);
    v.template_picker.reset();
  } else if (close) {
    v.template_picker.reset();
  }
}

std::optional<EventsAction> draw_events_page(EventsPageView& v) {
  std::optional<EventsAction> action;
  const bool dirty = page_dirty(v);
  if (v.online) {
    draw_events_header(v, action);
  } else {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(180 / 255.f, 83 / 255.f, 9 / 255.f, 1));
    ImGui::TextWrapped("Offline \u2014 showing cached Events. Actions resume when the Backend is reachable.");
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 10));
  draw_event_list_and_editor(v, dirty, action);
  if (v.template_picker) draw_template_picker(v, action);
  if (!v.main_status.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextWrapped("%s", v.main_status.c_str());
  }
  return action;
}

}  // namespace views::events
