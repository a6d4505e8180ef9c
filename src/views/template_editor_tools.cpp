// The template editor's toolbar (undo, redo, the eight tool popups, select/pan and zoom) and its
// popups: whole-Template settings, code and QR layers, stroke, corner radius, transparency,
// alignment, fitting and the composed sample.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <imgui.h>

#include "core/core.h"
#include "results/preview_cache.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/settings_options.h"
#include "views/template_editor.h"

namespace views::template_editor {

namespace {

namespace te = template_edit;

// Selects the drawing in draw_icon and, in draw_toolbar, which popup body runs. Undo and Redo act
// directly and open no popup.
enum class Icon { Undo, Redo, EditTemplate, CodeQr, Stroke, Corner, Transparency, Align, Fit, Sample };

using template_edit::read_slot_style;
using template_edit::SlotStyle;

// Takes the undo snapshot before the change, so undo returns to the earlier look. All six style
// values are written together, so a caller has to start from read_slot_style and alter only what
// the user touched; a half-filled SlotStyle would overwrite the rest.
bool apply_slot_style(TemplateEditor& e, std::size_t index, const SlotStyle& s) {
  te::push_undo_snapshot(e);
  return te::set_slot_style(e, index, s.rotation, s.opacity, s.corner_radius, s.stroke_width, s.stroke_style,
                            s.stroke_colour);
}

bool int_slider(const char* label, std::uint32_t& value, int lo, int hi, bool enabled) {
  // Capping at 2^30 before the cast keeps a huge unsigned value from turning into a negative int:
  // 4294967295 becomes 1073741824, not -1.
  int v = static_cast<int>(std::min<std::uint32_t>(value, 1u << 30));
  ImGui::BeginDisabled(!enabled);
  const bool changed = ui::slider_int(label, v, lo, hi, "%d", 110);
  ImGui::EndDisabled();
  // The value is written back only on a change, so a stored number outside the slider's range is
  // not altered merely by being shown. The floor of 0 stops a negative int from wrapping to a huge
  // unsigned one.
  if (changed) value = static_cast<std::uint32_t>(std::max(v, 0));
  return changed;
}

void line(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 c, float w = 1.6f) { dl->AddLine(a, b, c, w); }
void polyline(ImDrawList* dl, std::initializer_list<ImVec2> pts, ImU32 c, float w = 1.6f) {
  std::vector<ImVec2> v(pts);
  dl->AddPolyline(v.data(), static_cast<int>(v.size()), c, ImDrawFlags_None, w);
}

// Draws inside an 18 by 18 box whose top left corner is `min`. A few strokes overrun it, such as
// the Undo arrowhead that reaches L - 3; tool_icon_button leaves 7 pixels on each side (7 + 18 + 7
// = 32), so they still land within the button.
void draw_icon(ImDrawList* dl, Icon icon, ImVec2 min, ImU32 c) {
  const float L = min.x, T = min.y, R = min.x + 18, B = min.y + 18, cx = min.x + 9, cy = min.y + 9;
  using V = ImVec2;
  switch (icon) {
    case Icon::Undo:
      polyline(dl, {V(L + 2, cy - 1), V(L + 2, cy + 3), V(R - 6, cy + 3), V(R - 2, cy - 1)}, c);
      line(dl, V(L + 2, cy - 1), V(L - 3, cy + 2), c);
      line(dl, V(L + 2, cy - 1), V(L - 3, cy - 4), c);
      break;
    case Icon::Redo:
      polyline(dl, {V(R - 2, cy - 1), V(R - 2, cy + 3), V(L + 6, cy + 3), V(L + 2, cy - 1)}, c);
      line(dl, V(R - 2, cy - 1), V(R + 3, cy - 4), c);
      line(dl, V(R - 2, cy - 1), V(R + 3, cy + 2), c);
      break;
    case Icon::EditTemplate:
      line(dl, V(L + 3, B - 4), V(R - 4, T + 3), c);
      line(dl, V(L + 2, B - 1), V(L + 3, B - 4), c);
      line(dl, V(R - 4, T + 3), V(R - 1, T + 6), c);
      break;
    case Icon::CodeQr:
      polyline(dl, {V(L + 6, cy), V(L + 1, cy + 5), V(L + 6, B)}, c);
      polyline(dl, {V(R - 6, cy), V(R - 1, cy + 5), V(R - 6, B)}, c);
      line(dl, V(cx + 2, T), V(cx - 2, B), c);
      break;
    case Icon::Stroke:
      line(dl, V(L, cy - 4), V(R, cy - 4), c);
      line(dl, V(L, cy + 5), V(R, cy + 5), c, 4);
      break;
    case Icon::Corner:
      polyline(dl, {V(L + 1, T), V(L + 1, B - 1), V(R - 1, B - 1)}, c);
      dl->AddCircleFilled(V(L + 1, B - 1), 1, c);
      line(dl, V(R - 6, B - 1), V(R - 6, B - 4), c);
      break;
    case Icon::Transparency:
      // Four 7 by 7 squares in a two by two pattern. Offsets 1 and 9 put their edges at 1 to 8 and
      // 9 to 16, a gap of one pixel.
      for (auto [x, y] : {std::pair{1.f, 2.f}, {9.f, 2.f}, {1.f, 10.f}, {9.f, 10.f}})
        dl->AddRect(V(L + x, T + y), V(L + x + 7, T + y + 7), c, 1, ImDrawFlags_None, 1.3f);
      break;
    case Icon::Align:
      line(dl, V(L, T + 2), V(R, T + 2), c);
      line(dl, V(L, cy), V(R - 6, cy), c);
      line(dl, V(L, B - 2), V(R - 2, B - 2), c);
      break;
    case Icon::Fit:
      dl->AddRect(V(L + 1, T + 1), V(R - 1, B - 1), c, 2, ImDrawFlags_None, 1.5f);
      line(dl, V(cx, cy - 6), V(cx, cy + 6), c);
      line(dl, V(cx - 6, cy), V(cx + 6, cy), c);
      break;
    case Icon::Sample:
      dl->AddRect(V(L + 3, T + 6), V(R - 3, B - 1), c, 2, ImDrawFlags_None, 1.4f);
      polyline(dl, {V(L + 1, T + 6), V(L + 1, T + 2), V(R - 1, T + 2), V(R - 1, T + 6)}, c, 1.4f);
      break;
  }
}

// A 32 × 32 button with a drawn icon; reports its click whatever `enabled` says.
ui::Response tool_icon_button(Icon icon, const char* title, bool enabled) {
  // The position has to be read before InvisibleButton, which moves the cursor on. The title
  // serves as tooltip and ImGui ID alike, so two tools in the same window must not share one.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(title, ImVec2(32, 32));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetTooltip("%s", title);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered && enabled) dl->AddRectFilled(min, ImVec2(min.x + 32, min.y + 32), ui::colour::kAccentWash, 6);
  draw_icon(dl, icon, ImVec2(min.x + 7, min.y + 7), enabled ? ui::colour::kText : ui::colour::kFaint);
  if (ui::probe::observed())
    ui::probe::record(ui::probe::Item::Kind::Button, title, min, ImVec2(min.x + 32, min.y + 32), enabled);
  return {clicked, hovered, min, ImVec2(min.x + 32, min.y + 32)};
}

void close_popup() { ImGui::CloseCurrentPopup(); }

// A thin upright line between groups of tools.
void separator() {
  // The line runs from 6 to 26 within a 32 pixel high Dummy, which gives the separator the same
  // height as the tool buttons and keeps the row level.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x + 1, p.y + 6), ImVec2(p.x + 1, p.y + 26), ui::colour::kBorderStrong);
  ImGui::Dummy(ImVec2(2, 32));
}

bool small_button(const char* text, bool enabled) { return ui::add_button_enabled(enabled, text).clicked; }

// ---- popups

void draw_template_popup(TemplateEditor& e, bool editable, EditorViewState& state) {
  // A Dummy of zero height gives the self-sizing popup a minimum content width; the other popups
  // do the same.
  ImGui::Dummy(ImVec2(280, 0));
  const auto [W, H] = te::canvas_size(e);
  // The size fields resize once, when the operator commits the typed value, from the size the
  // canvas had: each intermediate value would round every layer again.
  auto size_field = [&](const char* label, std::optional<std::int64_t>& pending, std::int64_t current, bool width) {
    // `pending` holds a typed but uncommitted number across frames. While it is empty the field
    // shows the canvas's own size.
    int v = static_cast<int>(pending.value_or(current));
    ImGui::SetNextItemWidth(110);
    ImGui::BeginDisabled(!editable);
    // Typed values are held to 1 to 20000 as they arrive, so 0 is kept as 1 and 50000 as 20000,
    // and the casts to unsigned below never see a negative number.
    if (ImGui::InputInt(label, &v, 0, 0, ImGuiInputTextFlags_AutoSelectAll)) pending = std::clamp(v, 1, 20000);
    // Both queries refer to the last submitted item, so they must stay right behind InputInt,
    // before another widget is added.
    const bool commit = ImGui::IsItemDeactivatedAfterEdit();
    const bool active = ImGui::IsItemActive();
    ImGui::EndDisabled();
    if (commit && pending) {
      const std::int64_t value = *pending;
      pending.reset();
      // Committing the size the canvas already has does nothing, which avoids an undo step without
      // a visible effect.
      if (value != current) {
        te::push_undo_snapshot(e);
        if (te::resize_canvas(e, static_cast<std::uint64_t>(width ? value : W),
                              static_cast<std::uint64_t>(width ? H : value)))
          drop_sample_texture(state);
      }
    } else if (!active) {
      // Once the field is neither committed nor being edited, its pending number is dropped, so a
      // size changed elsewhere, for instance by undo or the swap button, shows up on the next
      // frame.
      pending.reset();
    }
  };
  size_field("##W", state.pending_width, W, true);
  ImGui::SameLine();
  ImGui::TextUnformatted("\u00d7");
  ImGui::SameLine();
  size_field("##H", state.pending_height, H, false);
  ImGui::SameLine();
  ImGui::TextUnformatted("px");
  if (small_button("Swap orientation", editable)) {
    te::push_undo_snapshot(e);
    te::resize_canvas(e, static_cast<std::uint64_t>(H), static_cast<std::uint64_t>(W));
  }
  // A document without a readable "templateOnTop" value counts as unticked. The key is written
  // only when the box is clicked, not by opening the popup.
  bool on_top = templates::read_bool(e.document, "templateOnTop").value_or(false);
  ImGui::BeginDisabled(!editable);
  if (ImGui::Checkbox("Template artwork on top", &on_top)) {
    te::push_undo_snapshot(e);
    (*e.document)["templateOnTop"] = on_top;
  }
  ImGui::EndDisabled();
  ui::space(6);
  ImGui::Separator();
  ui::space(4);
  ui::section_label("Template artwork");
  if (small_button("Replace artwork", editable)) {
    // If no path comes back from the picker, the document, the notice and the textures are left
    // alone. Otherwise the notice is replaced, and a success clears an older error text.
    if (auto path = core::pick_image_file()) {
      auto r = te::set_template_image(e, *path);
      e.notice = r ? std::string() : r.error().text;
      state.textures.clear();
    }
  }
}

void draw_code_qr_popup(TemplateEditor& e, bool editable) {
  ImGui::Dummy(ImVec2(230, 0));
  ImGui::SetNextItemWidth(170);
  // The chosen field lives on the editor, not in the popup, so the choice is still there when the
  // popup is opened again.
  if (ImGui::BeginCombo("Field", e.code_field.c_str())) {
    settings_ui::template_code_field_options(e.code_field);
    ImGui::EndCombo();
  }
  if (small_button("Add Code", editable)) {
    te::push_undo_snapshot(e);
    // The popup closes on failure too; the error text stays behind in the editor's notice.
    auto r = te::add_code_layer(e, e.code_field);
    e.notice = r ? std::string() : r.error();
    close_popup();
  }
  // Looked up afresh on each frame the popup is open, so the button becomes available again once
  // the QR layer is gone. A layer without a text "kind" does not count as one.
  bool has_qr = false;
  for (const Json& layer : te::image_layers(e))
    if (const std::string* k = templates::read_text(layer, "kind"); k && *k == "qr") has_qr = true;
  if (small_button("Add QR Code", editable && !has_qr)) {
    te::push_undo_snapshot(e);
    auto r = te::add_qr_layer(e);
    e.notice = r ? std::string() : r.error();
    close_popup();
  }
  ui::caption("Code layers render text placeholders on the template.");
}

// The stroke's "Color" row: its #RRGGBB text; true when it changed.
bool draw_stroke_colour_row(std::string& colour, bool editable) {
  ui::label("Color", {.size = 12, .colour = ui::colour::kSecondary, .wrap = false});
  ImGui::SameLine();
  ImGui::BeginDisabled(!editable);
  const bool changed = ui::text_field("##stroke-colour", colour, "#RRGGBB", 86);
  ImGui::EndDisabled();
  return changed;
}

void draw_stroke_popup(TemplateEditor& e, bool editable) {
  ImGui::Dummy(ImVec2(230, 0));
  auto index = selected_slot_index(e);
  if (!index) {
    ui::caption("Select a photo layer to style its stroke.");
    return;
  }
  // `s` is a local working copy: the controls below edit it, and nothing reaches the template
  // until apply_slot_style runs.
  SlotStyle s = read_slot_style(te::slots(e)[*index]);
  bool changed = int_slider("Weight px", s.stroke_width, 0, 100, editable);
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("Style", s.stroke_style.c_str())) {
    settings_ui::stroke_style_options(s.stroke_style, changed);
    ImGui::EndCombo();
  }
  // The three controls share one flag, so changing them costs at most one undo snapshot per frame.
  // `|=` does not short-circuit, so the colour row is drawn even when the weight has just changed;
  // `||` would make it vanish for that frame.
  changed |= draw_stroke_colour_row(s.stroke_colour, editable);
  if (changed) apply_slot_style(e, *index, s);
}

void draw_corner_radius_popup(TemplateEditor& e, bool editable) {
  ImGui::Dummy(ImVec2(230, 0));
  auto index = selected_slot_index(e);
  if (!index) {
    ui::caption("Select a photo layer to round its corners.");
    return;
  }
  SlotStyle s = read_slot_style(te::slots(e)[*index]);
  if (int_slider("Radius px", s.corner_radius, 0, 1000, editable)) apply_slot_style(e, *index, s);
}

void draw_transparency_popup(TemplateEditor& e, bool editable) {
  ImGui::Dummy(ImVec2(230, 0));
  // A selected photo slot takes precedence; the image layer branch is reached only when no slot is
  // selected.
  if (auto index = selected_slot_index(e)) {
    SlotStyle s = read_slot_style(te::slots(e)[*index]);
    if (int_slider("Opacity", s.opacity, 0, 100, editable)) apply_slot_style(e, *index, s);
    return;
  }
  if (auto id = selected_image_layer_id(e)) {
    // The setter takes the whole geometry, so the current one is read first and only its opacity
    // altered. Position, size and rotation go back as they were.
    te::LayerGeometry g = te::read_geometry(*te::find_image_layer(e, *id));
    if (int_slider("Opacity", g.opacity, 0, 100, editable)) {
      te::push_undo_snapshot(e);
      te::set_image_layer_geometry(e, *id, g.x, g.y, g.width, g.height, g.rotation, g.opacity);
    }
    return;
  }
  ui::caption("Select a photo or image layer.");
}

// Needs no separate `editable` flag, because draw_toolbar passes a `has_selection` that is already
// false for a read-only template. Each pair holds the button's text and the mode word handed to
// align_selected_layer.
void draw_align_popup(TemplateEditor& e, bool has_selection) {
  ImGui::Dummy(ImVec2(180, 0));
  static constexpr std::pair<const char*, const char*> kModes[] = {{"Left", "left"},     {"Center", "center"},
                                                                   {"Right", "right"},   {"Top", "top"},
                                                                   {"Middle", "middle"}, {"Bottom", "bottom"}};
  for (const auto& [label, mode] : kModes) {
    if (small_button(label, has_selection)) {
      te::push_undo_snapshot(e);
      te::align_selected_layer(e, mode);
      close_popup();
    }
  }
}

// Works like the alignment popup, with the snapshot taken before the layer is refitted so that one
// undo restores its former geometry.
void draw_fit_popup(TemplateEditor& e, bool has_selection) {
  ImGui::Dummy(ImVec2(180, 0));
  static constexpr std::pair<const char*, const char*> kModes[] = {
      {"Fit Page", "page"}, {"Fit Width", "width"}, {"Fit Height", "height"}};
  for (const auto& [label, mode] : kModes) {
    if (small_button(label, has_selection)) {
      te::push_undo_snapshot(e);
      te::fit_selected_layer(e, mode);
      close_popup();
    }
  }
}

// Takes no `editable` flag: rendering and saving a sample are offered for read-only templates as
// well.
void draw_sample_popup(TemplateEditor& e, EditorViewState& state) {
  ImGui::Dummy(ImVec2(220, 0));
  if (small_button("Preview composed sample", true)) {
    auto r = te::render_sample_preview(e);
    if (r) {
      // The old texture is dropped only after a successful render, so a failed one leaves the
      // previous sample on show beside the error notice.
      drop_sample_texture(state);
      e.notice.clear();
    } else {
      e.notice = "Could not render sample: " + r.error();
    }
    close_popup();
  }
  // The button is enabled only while a rendered PNG exists, which is what makes dereferencing
  // `sample_png` below valid.
  if (small_button("Save sample PNG", e.sample_png.has_value())) {
    if (auto path = core::save_template_sample_dialog()) {
      // A temporary sibling renamed over the target: a failed write leaves no partial file.
      auto st = preview_cache::write_file_atomic(*path, *e.sample_png);
      e.notice = st ? "Saved sample: " + path->string() : "Could not save sample: " + st.error().text;
    }
    close_popup();
  }
}

}  // namespace

void draw_toolbar(TemplateEditor& e, bool editable, EditorViewState& state) {
  // This spacing stays in force for the popups drawn below too. It is popped together with the
  // text alignment by PopStyleVar(2) at the end, so an early return in between would unbalance
  // ImGui's style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  // Measured before the first button, while the whole row is still free; later the available width
  // would have shrunk.
  const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  // Places the next item on the same row, or wraps if it would cross the right edge. With the edge
  // at 400 and the cursor at 380, a 32 pixel button would end at 412 and moves to a new row; from
  // 360 it ends at 392 and stays.
  auto same_line = [&](float next_width) {
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + next_width > right_edge) ImGui::NewLine();
  };
  // The enabled condition is tested again after the click because tool_icon_button reports clicks
  // on a greyed icon as well.
  if (tool_icon_button(Icon::Undo, "Undo", editable && !e.undo_stack.empty()).clicked && editable &&
      !e.undo_stack.empty()) {
    if (te::undo(e)) drop_sample_texture(state);
  }
  same_line(32);
  if (tool_icon_button(Icon::Redo, "Redo", editable && !e.redo_stack.empty()).clicked && editable &&
      !e.redo_stack.empty()) {
    if (te::redo(e)) drop_sample_texture(state);
  }
  same_line(8);
  separator();
  // Evaluated after undo and redo have run, so it reflects the selection they leave behind.
  const bool has_selection = editable && (selected_slot_index(e) || selected_image_layer_id(e));
  // One row per popup tool. `popup` is the ID given to both OpenPopup and BeginPopup, so it has to
  // be unique; `enabled` affects only how the button looks.
  struct Tool {
    Icon icon;
    const char* title;
    const char* popup;
    bool enabled;
  };
  const Tool tools[] = {
      {Icon::EditTemplate, "Edit template", "tpl-popup-template", editable},
      {Icon::CodeQr, "Add code or QR layer", "tpl-popup-code", editable},
      {Icon::Stroke, "Stroke style and colour", "tpl-popup-stroke", editable},
      {Icon::Corner, "Corner radius", "tpl-popup-corner", editable},
      {Icon::Transparency, "Layer transparency", "tpl-popup-opacity", editable},
      {Icon::Align, "Align selected layer", "tpl-popup-align", editable},
      {Icon::Fit, "Fit selected layer", "tpl-popup-fit", editable},
      {Icon::Sample, "Sample preview and PNG", "tpl-popup-sample", true},
  };
  for (const Tool& tool : tools) {
    same_line(32);
    // The click is not checked against `enabled`, so a read-only template's popups still open,
    // with their editing controls greyed out through the flags passed on.
    if (tool_icon_button(tool.icon, tool.title, tool.enabled).clicked) ImGui::OpenPopup(tool.popup);
    // BeginPopup returns false while the popup is closed, and EndPopup may be called only after it
    // returned true, hence the `continue`.
    if (!ImGui::BeginPopup(tool.popup)) continue;
    switch (tool.icon) {
      case Icon::EditTemplate:
        draw_template_popup(e, editable, state);
        break;
      case Icon::CodeQr:
        draw_code_qr_popup(e, editable);
        break;
      case Icon::Stroke:
        draw_stroke_popup(e, editable);
        break;
      case Icon::Corner:
        draw_corner_radius_popup(e, editable);
        break;
      case Icon::Transparency:
        draw_transparency_popup(e, editable);
        break;
      case Icon::Align:
        draw_align_popup(e, has_selection);
        break;
      case Icon::Fit:
        draw_fit_popup(e, has_selection);
        break;
      // Handles Icon::Sample. A tool added to the table without its own case would show the sample
      // popup too.
      default:
        draw_sample_popup(e, state);
        break;
    }
    ImGui::EndPopup();
  }
  same_line(8);
  separator();
  same_line(60);
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
  const auto tool_label = [](const char* text, bool selected) {
    return ImGui::Selectable(text, selected, 0, ImVec2(ImGui::CalcTextSize(text).x + 12, 32));
  };
  // Select and Pan are two faces of the one `hand_tool` flag, so exactly one is highlighted, and
  // clicking the active one changes nothing.
  if (tool_label("Select", !state.hand_tool)) state.hand_tool = false;
  same_line(34);
  // Steps by 25 and stops at 300, so 290 goes to 300 rather than 315.
  if (ui::add_button_enabled(e.zoom_percent < 300, "+").clicked) e.zoom_percent = std::min(e.zoom_percent + 25, 300u);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Zoom in 25%%");
  same_line(34);
  // Below 51 the zoom jumps straight to 25, so the unsigned subtraction can neither wrap nor pass
  // the minimum: 40 gives 25, 50 gives 25, 60 gives 35.
  if (ui::add_button_enabled(e.zoom_percent > 25, "\u2212").clicked)
    e.zoom_percent = e.zoom_percent < 51 ? 25 : e.zoom_percent - 25;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Zoom out 25%%");
  same_line(60);
  // Shows the current zoom as its label; a click resets the zoom and also moves the canvas back to
  // its unpanned position.
  if (ui::add_button(fmt::format("{}%", e.zoom_percent)).clicked) {
    e.zoom_percent = 100;
    state.pan = ImVec2(0, 0);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reset zoom to 100%%");
  same_line(40);
  if (tool_label("Pan", state.hand_tool)) state.hand_tool = true;
  ImGui::PopStyleVar(2);
}

}  // namespace views::template_editor
