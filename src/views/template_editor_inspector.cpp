// The inspector column of the template editor: the Layers header, the layer list (select, move,
// remove, reorder by drag and drop), the photo-slot row and the selected layer's properties.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/core.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/settings_options.h"
#include "views/template_editor.h"

namespace views::template_editor {

namespace {

namespace te = template_edit;

// Wishes gathered while the list is drawn. draw_inspector carries out select, move and remove
// after the list is finished, so the layers aren't changed while the loop is still walking them. A
// fresh object is made on each draw, so nothing carries over to the next frame.
struct Requests {
  std::optional<std::string> select;
  // Full layer key and a step: +1 moves the layer down the list, -1 moves it up.
  std::optional<std::pair<std::string, std::int32_t>> move;
  // The image id with its "image-" prefix already cut off, unlike the full keys in select and
  // move.
  std::optional<std::string> remove;
  std::vector<std::pair<float, float>> rows;  // top and bottom of each row, list order
};

void caption_text(std::string_view text) { ui::label(text, {.size = 11.5f, .colour = ui::colour::kSecondary}); }

// Draws the caption above the field and reuses it as a hidden "##" id, so two fields with the same
// caption in one ID scope would clash. The value is edited in place, and true comes back only on
// frames where it changed.
bool labeled_number_field(const char* caption, std::int64_t& value, bool editable) {
  caption_text(caption);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  ImGui::BeginDisabled(!editable);
  const bool changed = ImGui::DragScalar(fmt::format("##{}", caption).c_str(), ImGuiDataType_S64, &value, 1.0f);
  ImGui::EndDisabled();
  return changed;
}

// Two equal columns side by side.
template <class A, class B>
void two_columns(A&& left, B&& right) {
  // The 8 is the gap passed to SameLine below: with 300 available, each column is 146 wide and 146
  // + 8 + 146 fills the row.
  const float w = (ImGui::GetContentRegionAvail().x - 8) / 2;
  ImGui::BeginGroup();
  ui::push_content_width(w);
  left();
  ui::pop_content_width();
  ImGui::EndGroup();
  ImGui::SameLine(0, 8);
  ImGui::BeginGroup();
  ui::push_content_width(w);
  right();
  ui::pop_content_width();
  ImGui::EndGroup();
}

// A photo key parses to a zero-based slot index. If that index is past the end of the slots, the
// label falls back to index + 1, so index 2 with two slots reads "Photo 3".
std::string layer_label(const TemplateEditor& e, const std::string& key) {
  if (auto n = templates::parse_action_key(key)) {
    const Json& slots = te::slots(e);
    return fmt::format("Photo {}", *n < slots.size() ? te::slot_action_number(slots[*n], *n) : *n + 1);
  }
  if (key.starts_with("image-")) {
    if (const Json* layer = te::find_image_layer(e, std::string_view(key).substr(6))) {
      const std::string* name = templates::read_text(*layer, "name");
      return name ? *name : "Image";
    }
  }
  return "Layer";
}

// One row of the list; true when activated.
bool layer_row(const std::string& key, const std::string& label, bool selected, bool editable, Requests& requests) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 max(min.x + width, min.y + 28);
  // The rows reuse the same widget names for the click area and icons; pushing the key keeps their
  // ImGui ids apart.
  ImGui::PushID(key.c_str());
  const bool clicked = ImGui::InvisibleButton("template-layer-click", ImVec2(width, 28));
  ImGui::SetItemAllowOverlap();  // the row's icon buttons sit on it
  const bool held = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  // This acts on the last submitted item, so it has to come after the row's InvisibleButton and
  // before any icon button.
  if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
    // ImGui copies these bytes without a terminating null, so the drop side rebuilds the key from
    // the payload's size.
    ImGui::SetDragDropPayload("template-layer-drag", key.data(), key.size());
    ImGui::TextUnformatted(label.c_str());
    ImGui::EndDragDropSource();
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, selected ? ui::colour::kAccentWash : ui::colour::kSurface, 6);
  if (selected) dl->AddRect(min, max, ui::colour::kAccent, 6);
  // Grip dots, two columns by three rows, 4 apart: x at 10 and 14 from the row's left edge, y at
  // 10, 14 and 18 from its top.
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 3; ++r)
      dl->AddCircleFilled(ImVec2(min.x + 7 + 3 + 4.0f * c, min.y + 6 + 4 + 4.0f * r), 1.2f, ui::colour::kFaint);
  const ImU32 text_colour = selected ? ui::colour::kText : ui::colour::kSecondary;
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 13, ImVec2(min.x + 7 + 9 + 5, min.y + 7), text_colour,
                                      label.c_str());
  if (ui::probe::observed()) ui::probe::record(ui::probe::Item::Kind::Label, label, min, max);
  // Icon buttons at the right end, right to left.
  float right = max.x - 7;
  // Each call takes the next place to the left: 20 for the button, then a gap of 2. Starting 7
  // inside the edge, the buttons begin 27, 49 and 71 from the right end of the row.
  auto icon = [&](const char* id, const char* glyph, ImU32 colour) {
    right -= 20;
    ImGui::SetCursorScreenPos(ImVec2(right, min.y + 4));
    ImGui::BeginDisabled(!editable);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    const bool hit = ImGui::SmallButton(fmt::format("{}##{}", glyph, id).c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();
    right -= 2;
    return hit;
  };
  // The key test comes first, so a photo row never draws this button or uses up its place, and its
  // arrows move one place to the right.
  if (key.starts_with("image-") && icon("remove", "\u00d7", IM_COL32(185, 28, 28, 255)))
    requests.remove = key.substr(6);
  if (icon("down", "\u2193", ui::colour::kText)) requests.move = {key, +1};
  if (icon("up", "\u2191", ui::colour::kText)) requests.move = {key, -1};
  // The icons left the layout cursor at the right end. It goes back to the row's bottom left, and
  // the empty item makes ImGui register that position; with the list's spacing of 3, rows start 31
  // apart.
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  // Selects on the press, whereas clicked turns true on release. hovered was saved earlier because
  // the icons have since replaced the row as ImGui's last item.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) requests.select = key;
  // Every row is recorded, clicked or not: apply_reorder treats the index here as a position in
  // the layer order.
  requests.rows.emplace_back(min.y, max.y);
  return clicked || held;
}

void draw_layers_header(TemplateEditor& e, bool editable, EditorViewState& state) {
  ui::label("Layers", {.size = 16, .colour = ui::colour::kText, .wrap = false});
  const float avail = ImGui::GetContentRegionAvail().x;
  const float buttons = 170;
  // Pushes the buttons to the right: with 400 available they start 400 - 170 - 60 = 170 from the
  // left. Below 230 the max stops them from going left of the label's start.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetCursorPosX() + avail - buttons - 60));
  if (ui::add_button_enabled(editable && te::slots(e).size() < te::kMaxSlots, "+ Photo").clicked) {
    te::push_undo_snapshot(e);
    te::add_slot(e);
  }
  ImGui::SameLine();
  if (ui::add_button_enabled(editable, "Image").clicked) {
    // When no path comes back, neither the layers nor the notice change. Otherwise success clears
    // the notice and failure shows its error text.
    if (auto path = core::pick_image_file()) {
      auto r = te::add_image_layer_from_file(e, *path);
      e.notice = r ? std::string() : r.error().text;
      (void)state;
    }
  }
}

// Turns the pointer height into a gap between rows, then into single steps for the dragged layer.
// The rows must come from the same frame's list, in the same order as te::layer_order.
void apply_reorder(TemplateEditor& e, const std::string& key, const Requests& requests, float pointer_y) {
  std::size_t target = requests.rows.size();
  for (std::size_t i = 0; i < requests.rows.size(); ++i) {
    // The first row whose middle lies below the pointer marks the gap. With rows at 0-28, 31-59
    // and 62-90, a pointer at 50 gives target 2; below every middle, target stays at the row
    // count, meaning the end.
    if ((requests.rows[i].first + requests.rows[i].second) / 2 > pointer_y) {
      target = i;
      break;
    }
  }
  const auto order = te::layer_order(e);
  auto pos = std::find(order.begin(), order.end(), key);
  if (pos == order.end()) return;
  const std::size_t k = static_cast<std::size_t>(pos - order.begin()), n = order.size();
  // Taking the layer out shifts later ones up by one, so a downward target loses one: from 0 to
  // gap 2 lands at 1, while from 3 to gap 1 lands at 1 unchanged.
  const std::size_t destination = k < target ? std::min(n, target) - 1 : std::min(n, target);
  // Dropping on the gap just above or just below the layer itself ends here, before an undo
  // snapshot is taken.
  if (destination == k) return;
  // One snapshot covers the whole drag, however many steps follow.
  te::push_undo_snapshot(e);
  // Stops at the first step that is refused, leaving the layer where it got to.
  for (std::size_t at = k; at != destination;) {
    const std::int32_t step = at < destination ? 1 : -1;
    if (!te::move_layer_in_order(e, key, step)) break;
    at = static_cast<std::size_t>(static_cast<std::int64_t>(at) + step);
  }
}

void draw_layer_list(TemplateEditor& e, bool editable, Requests& requests) {
  const ImVec2 frame_min = ImGui::GetCursorScreenPos();
  ui::begin_frame({.fill = ui::colour::kWhite,
                   .stroke = ui::colour::kBorder,
                   .rounding = 8,
                   .left = 5,
                   .right = 5,
                   .top = 5,
                   .bottom = 5});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  const auto order = te::layer_order(e);
  if (order.empty()) caption_text("No layers yet. Add a photo slot or image.");
  for (const std::string& key : order) {
    if (layer_row(key, layer_label(e, key), key == e.selected_key, editable, requests)) requests.select = key;
  }
  ImGui::PopStyleVar();
  const ui::Response frame = ui::end_frame();
  (void)frame_min;
  // The drop zone over the whole list frame.
  const ImVec2 rmin = frame.min, rmax = frame.max;
  // Only looks at the drag in progress, to draw the insertion line; the drop itself is accepted
  // further down.
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const bool over = pointer.x >= rmin.x && pointer.x <= rmax.x && pointer.y >= rmin.y && pointer.y <= rmax.y;
  if (payload && payload->IsDataType("template-layer-drag") && over) {
    float y = (rmin.y + rmax.y) / 2;
    bool found = false;
    // Must use the same midpoint rule as apply_reorder, or the line would show a different gap
    // from the one the drop uses. Past the last middle it sits at the bottom of the last row.
    for (const auto& [top, bottom] : requests.rows) {
      if ((top + bottom) / 2 > pointer.y) {
        y = top;
        found = true;
        break;
      }
    }
    if (!found && !requests.rows.empty()) y = requests.rows.back().second;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(rmin.x + 6, y), ImVec2(rmax.x - 6, y), ui::colour::kAccent, 2);
  }
  if (ImGui::BeginDragDropTargetCustom(ImRect(rmin, rmax), ImGui::GetID("template-layer-drop"))) {
    // With default flags this gives a payload only when the mouse button is released over the
    // target, so the reorder runs once per drop.
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("template-layer-drag")) {
      std::string key(static_cast<const char*>(p->Data), static_cast<std::size_t>(p->DataSize));
      if (over) apply_reorder(e, key, requests, pointer.y);
    }
    ImGui::EndDragDropTarget();
  }
}

void draw_slot_row(TemplateEditor& e, bool editable) {
  // Read once before either button acts, so the count below still shows the old number on the
  // frame of a click.
  const std::size_t n = te::slots(e).size();
  // The button is off at one slot, so the last slot can't be removed from here.
  if (ui::add_button_enabled(editable && n > 1, "Remove slot").clicked) {
    te::push_undo_snapshot(e);
    te::remove_selected_slot(e);
  }
  ImGui::SameLine();
  if (ui::add_button_enabled(editable && n < te::kMaxSlots, "Clone slot").clicked) {
    te::push_undo_snapshot(e);
    te::duplicate_selected_slot(e);
  }
  ImGui::SameLine();
  ui::caption_owned(fmt::format("{} / 6", n));
}

// The slider works on a clamped int copy, written back only when moved. A stored rotation of 450
// shows as 360 but stays 450 until the user drags it.
bool slider_i64(const char* label, std::int64_t& value, int lo, int hi, bool enabled) {
  int v = static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
  ImGui::BeginDisabled(!enabled);
  const bool changed = ui::slider_int(label, v, lo, hi, "%d", 110);
  ImGui::EndDisabled();
  if (changed) value = v;
  return changed;
}

void draw_image_layer_section(TemplateEditor& e, bool editable, const std::string& id) {
  const Json* layer = te::find_image_layer(e, id);
  if (!layer) return;
  ui::section_label("Selected layer");
  const std::string* name = templates::read_text(*layer, "name");
  ui::label(name ? *name : "Image", {.size = 14, .colour = ui::colour::kText});
  // The widgets edit this local copy, and any change sends the whole geometry back in one write.
  te::LayerGeometry g = te::read_geometry(*layer);
  bool changed = false;
  for (auto [prefix, value] : {std::pair{"X ", &g.x}, {"Y ", &g.y}, {"W ", &g.width}, {"H ", &g.height}}) {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x / 2 - 20);
    ImGui::BeginDisabled(!editable);
    changed |= ImGui::DragScalar(prefix, ImGuiDataType_S64, value, 1.0f);
    ImGui::EndDisabled();
  }
  std::int64_t opacity = g.opacity;
  // The |= form doesn't short-circuit, so later sliders are still drawn on a frame when an earlier
  // one has changed.
  changed |= slider_i64("Rotation \u00b0", g.rotation, -360, 360, editable);
  changed |= slider_i64("Opacity", opacity, 0, 100, editable);
  if (changed) {
    te::push_undo_snapshot(e);
    te::set_image_layer_geometry(e, id, g.x, g.y, g.width, g.height, g.rotation, static_cast<std::uint32_t>(opacity));
  }
  const std::string* kind = templates::read_text(*layer, "kind");
  if (!kind || *kind != "code") return;
  // Re-read: the geometry write above may have moved the array.
  const Json* code = te::find_code_layer(te::image_layers(e), id);
  if (!code) return;
  ui::section_label("Code text properties");
  const templates::CodeStyle cs = templates::read_code_style(*code);
  // A missing style field gets a default for display. Since one write carries the whole style,
  // editing any single field also stores the defaults shown for the others.
  std::string family =
      templates::read_text(*code, "fontFamily") ? *templates::read_text(*code, "fontFamily") : "Sarabun";
  std::int64_t size = static_cast<std::int64_t>(templates::read_u64(*code, "fontSize").value_or(40));
  std::string colour = templates::read_text(*code, "fontColor") ? *templates::read_text(*code, "fontColor") : "#111111";
  std::int64_t letter = templates::read_i64(*code, "letterSpacing").value_or(0);
  std::int64_t line = templates::read_i64(*code, "lineSpacing").value_or(0);
  std::string align = templates::read_text(*code, "textAlign") ? *templates::read_text(*code, "textAlign") : "center";
  std::int64_t max_chars = static_cast<std::int64_t>(templates::read_u64(*code, "maxCharacters").value_or(500));
  (void)cs;
  bool style_changed = false;
  ImGui::SetNextItemWidth(160);
  if (ImGui::BeginCombo("Font", family.c_str())) {
    settings_ui::canvas_font_options(family, style_changed);
    ImGui::EndCombo();
  }
  style_changed |= slider_i64("Font size", size, 1, 1000, editable);
  caption_text("Font color #RRGGBB");
  ImGui::BeginDisabled(!editable);
  style_changed |= ui::text_field("##font-colour", colour, "#RRGGBB", 90);
  ImGui::EndDisabled();
  style_changed |= slider_i64("Letter spacing", letter, -100, 500, editable);
  style_changed |= slider_i64("Line spacing", line, -100, 500, editable);
  style_changed |= slider_i64("Max characters", max_chars, 0, 500, editable);
  ImGui::SetNextItemWidth(160);
  if (ImGui::BeginCombo("Text alignment", align.c_str())) {
    settings_ui::canvas_text_align_options(align, style_changed);
    ImGui::EndCombo();
  }
  if (style_changed) {
    te::push_undo_snapshot(e);
    // The clamps keep the narrowing casts in range. They are wider than the sliders on purpose of
    // pass-through: a stored letter spacing of 700 shows as 500, yet goes back as 700 when only
    // the font size is changed.
    te::set_text_layer_style(e, id, family, static_cast<std::uint32_t>(std::clamp<std::int64_t>(size, 0, 100000)),
                             colour, static_cast<std::int32_t>(std::clamp<std::int64_t>(letter, -100000, 100000)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(line, -100000, 100000)), align,
                             static_cast<std::uint32_t>(std::clamp<std::int64_t>(max_chars, 0, 100000)));
  }
}

// The index must be below the slot count, as the slots are indexed without a check; draw_inspector
// tests it before calling.
void draw_slot_section(TemplateEditor& e, bool editable, std::size_t index) {
  const Json& slot = te::slots(e)[index];
  ui::section_label("Selected photo slot");
  const std::uint64_t number = templates::read_u64(slot, "actionNumber").value_or(index + 1);
  ui::label(fmt::format("Photo {}", number), {.size = 14, .colour = ui::colour::kText});
  te::LayerGeometry g = te::read_geometry(slot);
  bool rect = false;
  two_columns([&] { rect |= labeled_number_field("X", g.x, editable); },
              [&] { rect |= labeled_number_field("Y", g.y, editable); });
  ui::space(6);
  two_columns([&] { rect |= labeled_number_field("WIDTH", g.width, editable); },
              [&] { rect |= labeled_number_field("HEIGHT", g.height, editable); });
  if (rect) {
    te::push_undo_snapshot(e);
    te::set_slot_rect(e, index, g.x, g.y, g.width, g.height);
  }
  ui::space(6);
  // Read again after the possible rectangle write, so the fields below start from the slot as it
  // now stands.
  const Json& current = te::slots(e)[index];
  std::int64_t rotation = templates::read_i64(current, "rotationDegrees").value_or(0);
  std::uint64_t assigned = templates::read_u64(current, "actionNumber").value_or(index + 1);
  // Kept apart because the photo number and the style are stored by different calls, each with its
  // own snapshot.
  bool style = false, assign = false;
  two_columns([&] { style |= labeled_number_field("ROTATE", rotation, editable); },
              [&] {
                caption_text("ASSIGN PHOTO");
                ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
                if (ImGui::BeginCombo("##assign-photo", fmt::format("Photo {}", assigned).c_str())) {
                  settings_ui::photo_number_options(1, te::slots(e).size(), assigned, assign);
                  ImGui::EndCombo();
                }
              });
  if (assign) {
    te::push_undo_snapshot(e);
    // Capped before narrowing, so a number beyond 32 bits becomes the largest value instead of
    // wrapping round.
    te::set_slot_action_number(e, index, static_cast<std::uint32_t>(std::min<std::uint64_t>(assigned, 0xFFFFFFFFu)));
  }
  ui::space(10);
  caption_text("TRANSPARENCY");
  const Json& now = te::slots(e)[index];
  std::int64_t opacity = static_cast<std::int64_t>(templates::read_u64(now, "opacity").value_or(100));
  int v = static_cast<int>(std::clamp<std::int64_t>(opacity, 0, 100));
  // Leaves 72 for the 60-wide number box and its gap, but never shrinks below 80. Stored opacity
  // is replaced only when the slider moves.
  if (ui::slider_int("##slot-opacity", v, 0, 100, "%d", std::max(ImGui::GetContentRegionAvail().x - 72, 80.0f))) {
    opacity = v;
    style = true;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(60);
  ImGui::BeginDisabled(!editable);
  style |= ImGui::DragScalar("##slot-opacity-value", ImGuiDataType_S64, &opacity, 1.0f);
  ImGui::EndDisabled();
  if (style) {
    const te::SlotStyle kept = te::read_slot_style(now);  // corner, stroke: passed back unchanged
    te::push_undo_snapshot(e);
    // The lower clamp matters for the free number box: dragging it to -3 stores 0 rather than a
    // huge unsigned value.
    te::set_slot_style(e, index, rotation, static_cast<std::uint32_t>(std::clamp<std::int64_t>(opacity, 0, 1000)),
                       kept.corner_radius, kept.stroke_width, kept.stroke_style, kept.stroke_colour);
  }
}

}  // namespace

void draw_inspector(TemplateEditor& e, bool editable, EditorViewState& state) {
  ui::begin_frame({.fill = ui::colour::kWhite,
                   .stroke = ui::colour::kBorder,
                   .rounding = 12,
                   .left = 14,
                   .right = 14,
                   .top = 14,
                   .bottom = 14});
  draw_layers_header(e, editable, state);
  Requests requests;
  draw_layer_list(e, editable, requests);
  // Requests are applied before the sections below are drawn, so those show the new selection in
  // the same frame. Selecting an image layer leaves selected_slot at its previous value.
  if (requests.select) {
    e.selected_key = *requests.select;
    if (auto n = templates::parse_action_key(*requests.select)) e.selected_slot = static_cast<std::size_t>(*n);
  }
  if (requests.move) {
    te::push_undo_snapshot(e);
    te::move_layer_in_order(e, requests.move->first, requests.move->second);
  }
  if (requests.remove) {
    te::push_undo_snapshot(e);
    te::remove_image_layer(e, *requests.remove);
  }
  ui::section_label("Photo slots");
  draw_slot_row(e, editable);
  ui::space(8);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + ImGui::GetContentRegionAvail().x, p.y), ui::colour::kBorder);
  ui::space(4);
  // A selected image layer takes precedence over the slot. The size test covers a selected_slot
  // that is past the end, in which case no properties are drawn.
  if (auto id = selected_image_layer_id(e)) {
    draw_image_layer_section(e, editable, *id);
  } else if (e.selected_slot < te::slots(e).size()) {
    draw_slot_section(e, editable, e.selected_slot);
  }
  ui::end_frame();
}

}  // namespace views::template_editor
