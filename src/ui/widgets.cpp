#include "ui/widgets.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "ui/persist.h"
#include "ui/thai.h"

namespace ui {

namespace {

Response last_item() {
  Response r;
  r.hovered = ImGui::IsItemHovered();
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  return r;
}

struct StateColours {
  ImU32 fill, stroke, text;
};

// The theme's widget states: inactive, hovered, active (pressed or dragged).
StateColours state_colours(bool hovered, bool held) {
  if (held) return {colour::kAccent, colour::kAccentDark, colour::kWhite};
  if (hovered) return {colour::kAccentWash, colour::kAccent, colour::kAccentDark};
  return {colour::kBorder, colour::kBorderStrong, colour::kText};
}

// Lays out and draws one framed button; shared by the kit buttons, the stock button and the guest
// corner button.
Response framed_button(std::string_view text, ImFont* f, ImVec2 padding, ImVec2 min_size, float rounding, bool enabled,
                       const std::optional<StateColours>& fixed, bool has_stroke = true) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (w->SkipItems) return {};
  const ImGuiID id = text.empty() ? w->GetID("##empty-button") : w->GetID(text.data(), text.data() + text.size());
  const char* text_end = ImGui::FindRenderedTextEnd(text.data(), text.data() + text.size());
  DisplayText shown(text.substr(0, static_cast<std::size_t>(text_end - text.data())));
  ImVec2 ts = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, shown.begin(), shown.end());
  ImVec2 size(ImMax(min_size.x, ts.x + padding.x * 2), ImMax(min_size.y, ts.y + padding.y * 2));
  ImRect bb(w->DC.CursorPos, w->DC.CursorPos + size);
  ImGui::BeginDisabled(!enabled);
  ImGui::ItemSize(size, 0);
  Response r;
  if (ImGui::ItemAdd(bb, id)) {
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    StateColours c = fixed ? *fixed : state_colours(hovered, held);
    ImDrawList* dl = w->DrawList;
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(c.fill), rounding);
    if (has_stroke) dl->AddRect(bb.Min, bb.Max, ImGui::GetColorU32(c.stroke), rounding, 0, 1.0f);
    ImVec2 pos(IM_FLOOR(bb.Min.x + (size.x - ts.x) * 0.5f), IM_FLOOR(bb.Min.y + (size.y - ts.y) * 0.5f));
    dl->AddText(f, f->FontSize, pos, ImGui::GetColorU32(c.text), shown.begin(), shown.end());
    r.clicked = pressed && enabled;
    r.hovered = hovered;
  }
  r.min = bb.Min;
  r.max = bb.Max;
  ImGui::EndDisabled();
  probe::record(probe::Item::Kind::Button, shown.view(), bb.Min, bb.Max, enabled);
  return r;
}

// ---- frames ----
struct FrameCtx {
  ImDrawListSplitter splitter;
  FrameLook look;
  ImVec2 start;
  float width = 0;
  float saved_work = 0, saved_region = 0;
};
std::vector<std::unique_ptr<FrameCtx>>& frame_pool() {
  static std::vector<std::unique_ptr<FrameCtx>> pool;
  return pool;
}
std::size_t& frame_depth() {
  static std::size_t depth = 0;
  return depth;
}

struct WidthCtx {
  float work, region;
};
std::vector<WidthCtx>& width_stack() {
  static std::vector<WidthCtx> s;
  return s;
}

}  // namespace

// ---- text ----

Response last_item_bounds() {
  Response r;
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  return r;
}

Response label(std::string_view text, const TextLook& look) {
  DisplayText shown(text);
  ImGui::PushFont(font(look.size, look.bold));
  ImGui::PushStyleColor(ImGuiCol_Text, look.colour.value_or(colour::kText));
  if (look.wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.begin(), shown.end());
  if (look.wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  Response r = last_item();
  probe::record(probe::Item::Kind::Label, text, r.min, r.max);
  return r;
}

ImVec2 text_size(std::string_view text, float size, bool bold, float wrap_width) {
  DisplayText shown(text);
  ImFont* f = font(size, bold);
  return f->CalcTextSizeA(f->FontSize, FLT_MAX, wrap_width, shown.begin(), shown.end());
}

Response centered_label(std::string_view text, const TextLook& look) {
  float avail = ImGui::GetContentRegionAvail().x;
  ImVec2 ts = text_size(text, look.size, look.bold, look.wrap ? avail : -1.0f);
  float x0 = ImGui::GetCursorPosX();
  if (ts.x < avail) ImGui::SetCursorPosX(x0 + IM_FLOOR((avail - ts.x) * 0.5f));
  if (!look.wrap || ts.x < avail) {
    TextLook l = look;
    l.wrap = false;
    return label(text, l);
  }
  return label(text, look);
}

void space(float height) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorPos.y += height;
  w->DC.CursorMaxPos.y = ImMax(w->DC.CursorMaxPos.y, w->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void page_heading(std::string_view title, std::string_view subtitle) {
  label(title, {.size = 24, .bold = true, .colour = colour::kText});
  if (!subtitle.empty()) {
    space(1);
    label(subtitle, {.size = 13, .colour = colour::kSecondary});
  }
  space(16);
}

Response caption(std::string_view text) { return label(text, {.size = 13, .colour = colour::kSecondary}); }
Response caption_owned(const std::string& text) { return caption(text); }
Response caption_string(const std::string& text) { return caption(text); }

// ---- kit buttons ----

Button button(std::string_view text) { return Button{.text = std::string(text)}; }
Button button_owned(std::string text) { return Button{.text = std::move(text)}; }
Button button_string(const std::string& text) { return Button{.text = text}; }

Button primary_button(std::string_view text) {
  return Button{
      .text = std::string(text), .fill = colour::kAccent, .stroke = std::nullopt, .text_colour = colour::kWhite};
}

Button danger_button(std::string_view text) {
  return Button{.text = std::string(text),
                .fill = colour::kDangerFill,
                .stroke = colour::kDangerBorder,
                .text_colour = colour::kDanger};
}

Response add(const Button& b, bool enabled) {
  StateColours fixed{b.fill, b.stroke.value_or(b.fill), b.text_colour};
  return framed_button(b.text, font(b.text_size), ImVec2(14, 8.5f), b.min_size, b.rounding, enabled, fixed,
                       b.stroke.has_value());
}

Response add_button(std::string_view text) { return add(button(text), true); }
Response add_button_enabled(bool enabled, std::string_view text) { return add(button(text), enabled); }
Response add_primary_button_enabled(bool enabled, std::string_view text) { return add(primary_button(text), enabled); }

Response stock_button(std::string_view text, bool enabled) {
  return framed_button(text, font(kButtonSize), ImVec2(14, 8.5f), ImVec2(44, 34), 6, enabled, std::nullopt);
}

FloatingResponse floating_corner_button(const FloatingArea& area, bool enabled, std::string_view text) {
  FloatingResponse out;
  ImGui::SetNextWindowPos(area.pos, ImGuiCond_Always, area.pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(area.id.c_str(), nullptr, flags)) {
    // The guest corner button: 10 pt, at least 96 × 34, corners 17, the theme's widget states.
    Response b = framed_button(text, font(10), ImVec2(14, 8.5f), ImVec2(96, 34), 17, enabled, std::nullopt);
    out.clicked = b.clicked;
    out.area.hovered = ImGui::IsWindowHovered();
    out.area.min = ImGui::GetWindowPos();
    out.area.max = out.area.min + ImGui::GetWindowSize();
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  return out;
}

std::optional<std::string> open_in_shell(const std::string& target) {
  auto r = core::open_with_shell(target);
  if (r) return std::nullopt;
  return r.error().text;
}

// ---- stock widgets ----

void state_stroke(ImVec2 min, ImVec2 max, float rounding) {
  ImU32 c = 0;
  if (ImGui::IsItemActive())
    c = colour::kAccentDark;
  else if (ImGui::IsItemHovered())
    c = colour::kAccent;
  if (c) ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(c), rounding, 0, 1.0f);
}

bool text_field(const char* id, std::string& value, std::string_view hint, float width, bool masked) {
  ImFont* f = font(kBodySize);
  ImGui::PushFont(f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, ImMax(4.0f, (34 - f->FontSize) * 0.5f)));
  ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
  std::string hint_text(hint);
  ImGuiInputTextFlags flags = masked ? ImGuiInputTextFlags_Password : 0;
  bool changed = ImGui::InputTextWithHint(id, hint_text.c_str(), &value, flags);
  ImGui::PopStyleVar();
  ImGui::PopFont();
  state_stroke(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  probe::record(probe::Item::Kind::TextField, id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  return changed;
}

bool checkbox(const char* text, bool& value) {
  DisplayText shown(text);
  std::string shown_label(shown.view());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
  bool changed = ImGui::Checkbox(shown_label.c_str(), &value);
  ImGui::PopStyleVar();
  ImVec2 min = ImGui::GetItemRectMin();
  float side = ImGui::GetFontSize() + 6;
  state_stroke(min, ImVec2(min.x + side, min.y + side));
  return changed;
}

bool inline_radio(const char* label, bool on) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float w = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
  const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + w;
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
  const bool pressed = ImGui::RadioButton(label, on);
  probe::record(
      probe::Item{probe::Item::Kind::Control, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true, on});
  return pressed;
}

namespace {
// Tints the rail of the slider just drawn (`frame_w` wide) from its start to the handle's centre.
void trailing_fill(float t, float frame_w) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max(min.x + frame_w, ImGui::GetItemRectMax().y);
  const float pad = 2.0f, grab = ImGui::GetStyle().GrabMinSize;
  const float x = min.x + pad + grab * 0.5f + ImClamp(t, 0.0f, 1.0f) * (frame_w - 2 * pad - grab);
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour::kAccent);
  c.w = 0.22f;
  ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(x, max.y), ImGui::GetColorU32(c),
                                            ImGui::GetStyle().FrameRounding);
  state_stroke(min, max);
}

// The label's shown part: up to a "##".
std::string_view shown_label(const char* text) {
  std::string_view s(text);
  return s.substr(0, s.find("##"));
}

// The rail's width: `width`, less what the label after it would push past the column's edge.
float rail_width(const char* text, float width) {
  const std::string_view label = shown_label(text);
  if (label.empty()) return width;
  const float label_w =
      ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + ImGui::GetStyle().ItemInnerSpacing.x;
  return std::max(std::min(width, ImGui::GetContentRegionAvail().x - label_w), 80.0f);
}

// A slider whose number stands inside its rail on the side away from the handle: ImGui draws it in
// the middle of the rail, where the handle covers it whenever the value is near the middle of the
// range. The slider is ImGui's own (its id, its rounding to the format, its size and its label stay
// as they are); only its number is drawn elsewhere. `t` is the value's place in the range, `steps`
// the number of whole steps of an integer range (its handle is one step wide when that is wider than
// the smallest handle), else 0.
void place_number(const char* text, float frame_w, float t, float steps, const char* number) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 min = ImGui::GetItemRectMin();
  const float frame_h = ImGui::GetFrameHeight(), pad = 2.0f;
  // The label after the rail, where ImGui puts it.
  const std::string_view label = shown_label(text);
  const ImVec2 label_at(min.x + frame_w + style.ItemInnerSpacing.x, min.y + style.FramePadding.y);
  ImGui::RenderText(label_at, label.data(), label.data() + label.size(), false);
  if (!label.empty()) {
    const ImVec2 label_size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    probe::record(probe::Item::Kind::Label, label, label_at,
                  ImVec2(label_at.x + label_size.x, label_at.y + label_size.y));
  }
  // The handle as ImGui places it, and the number on the other side of the rail's middle.
  const float slider_w = frame_w - 2 * pad;
  const float grab = std::min(std::max(steps > 0 ? slider_w / (steps + 1) : 0.0f, style.GrabMinSize), slider_w);
  const float centre = min.x + pad + grab * 0.5f + ImClamp(t, 0.0f, 1.0f) * (slider_w - grab);
  const ImVec2 size = ImGui::CalcTextSize(number);
  const float x =
      centre < min.x + frame_w * 0.5f ? min.x + frame_w - style.FramePadding.x - size.x : min.x + style.FramePadding.x;
  ImGui::GetWindowDrawList()->AddText(ImVec2(x, min.y + (frame_h - size.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text),
                                      number);
  probe::record(probe::Item::Kind::Label, number, ImVec2(x, min.y), ImVec2(x + size.x, min.y + frame_h));
  // The rail under its label, for a finder of the slider itself.
  if (!label.empty()) probe::record(probe::Item::Kind::Control, label, min, ImVec2(min.x + frame_w, min.y + frame_h));
}

// ImGui's own text of the slider (its number and label) is drawn clear; place_number draws both.
struct HiddenSliderText {
  HiddenSliderText() { ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0)); }
  ~HiddenSliderText() { ImGui::PopStyleColor(); }
  HiddenSliderText(const HiddenSliderText&) = delete;
  HiddenSliderText& operator=(const HiddenSliderText&) = delete;
};

// Both sliders: ImGui's slider of `type` with its text hidden, the rail's tint, and the number and
// label drawn where they can be read. `steps`: the whole steps of an integer range, else 0.
template <class T>
bool labelled_slider(const char* text, ImGuiDataType type, T& value, T min, T max, const char* format, float width,
                     float steps) {
  const float frame_w = rail_width(text, width);
  ImGui::SetNextItemWidth(frame_w);
  bool changed = false;
  {
    HiddenSliderText hidden;
    changed = ImGui::SliderScalar(text, type, &value, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
  }
  const float t = max > min ? static_cast<float>(value - min) / static_cast<float>(max - min) : 0.0f;
  trailing_fill(t, frame_w);
  char number[64];
  ImGui::DataTypeFormatString(number, sizeof number, type, &value, format);
  place_number(text, frame_w, t, steps, number);
  return changed;
}

}  // namespace

bool slider_float(const char* text, float& value, float min, float max, const char* format, float width) {
  return labelled_slider(text, ImGuiDataType_Float, value, min, max, format, width, 0);
}

bool slider_int(const char* text, int& value, int min, int max, const char* format, float width) {
  return labelled_slider(text, ImGuiDataType_S32, value, min, max, format, width, static_cast<float>(max - min));
}

// ---- containers ----

void begin_frame(const FrameLook& look) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  auto& pool = frame_pool();
  std::size_t& depth = frame_depth();
  if (pool.size() <= depth) pool.push_back(std::make_unique<FrameCtx>());
  FrameCtx& c = *pool[depth++];
  c.look = look;
  c.start = w->DC.CursorPos;
  c.width = look.width > 0 ? look.width : ImGui::GetContentRegionAvail().x;
  c.saved_work = w->WorkRect.Max.x;
  c.saved_region = w->ContentRegionRect.Max.x;
  c.splitter.Split(w->DrawList, 2);
  c.splitter.SetCurrentChannel(w->DrawList, 1);
  ImGui::BeginGroup();
  ImGui::Indent(look.left);
  w->DC.CursorPos.y = c.start.y + look.top;
  w->DC.CursorMaxPos = ImMax(w->DC.CursorMaxPos, w->DC.CursorPos);
  const float inner_right = c.start.x + c.width - look.right;
  w->WorkRect.Max.x = inner_right;
  w->ContentRegionRect.Max.x = inner_right;
}

Response end_frame() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  std::size_t& depth = frame_depth();
  IM_ASSERT(depth > 0);
  FrameCtx& c = *frame_pool()[--depth];
  const float bottom = w->DC.CursorMaxPos.y + c.look.bottom;
  ImGui::Unindent(c.look.left);
  w->WorkRect.Max.x = c.saved_work;
  w->ContentRegionRect.Max.x = c.saved_region;
  ImVec2 max(c.start.x + c.width, bottom);
  ImGui::SetCursorScreenPos(ImVec2(c.start.x, bottom));
  w->DC.CursorMaxPos.x = ImMax(w->DC.CursorMaxPos.x, max.x);
  ImGui::EndGroup();
  c.splitter.SetCurrentChannel(w->DrawList, 0);
  ImDrawList* dl = w->DrawList;
  dl->AddRectFilled(c.start, max, ImGui::GetColorU32(c.look.fill), c.look.rounding);
  if (c.look.stroke) dl->AddRect(c.start, max, ImGui::GetColorU32(*c.look.stroke), c.look.rounding, 0, 1.0f);
  c.splitter.Merge(dl);
  Response r;
  r.min = c.start;
  r.max = max;
  r.hovered = ImGui::IsMouseHoveringRect(c.start, max) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  return r;
}

void push_content_width(float width) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  width_stack().push_back({w->WorkRect.Max.x, w->ContentRegionRect.Max.x});
  float right = ImMin(w->ContentRegionRect.Max.x, w->DC.CursorPos.x + width);
  w->WorkRect.Max.x = ImMin(w->WorkRect.Max.x, right);
  w->ContentRegionRect.Max.x = right;
}

void pop_content_width() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  auto& s = width_stack();
  IM_ASSERT(!s.empty());
  w->WorkRect.Max.x = s.back().work;
  w->ContentRegionRect.Max.x = s.back().region;
  s.pop_back();
}

namespace {
constexpr float kScrollReserve = 6, kScrollThin = 6, kScrollWide = 8;
}

void begin_scroll_area(ImGuiID id, float height) {
  ImGui::BeginChild(id, ImVec2(0, height > 0 ? height : 0), false, ImGuiWindowFlags_NoScrollbar);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->WorkRect.Max.x -= kScrollReserve;
  w->ContentRegionRect.Max.x -= kScrollReserve;
}

void end_scroll_area() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float scroll_max = ImGui::GetScrollMaxY();
  if (scroll_max > 0) {
    const ImRect outer = w->Rect();
    const float view_h = outer.GetHeight();
    const float content_h = view_h + scroll_max;
    const float handle_h = ImMax(24.0f, view_h * view_h / content_h);
    const float travel = ImMax(1.0f, view_h - handle_h);
    const ImGuiID id = w->GetID("##floating-scroll");
    const ImRect hit(ImVec2(outer.Max.x - kScrollWide, outer.Min.y), outer.Max);
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    bool hovered = false, held = false;
    if (ImGui::ItemAdd(hit, id, nullptr)) {
      bool pressed = ImGui::ButtonBehavior(hit, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
      float handle_y = outer.Min.y + ImGui::GetScrollY() / scroll_max * travel;
      const float my = ImGui::GetIO().MousePos.y;
      if (pressed && (my < handle_y || my > handle_y + handle_h))
        ImGui::SetScrollY(ImClamp((my - outer.Min.y - handle_h * 0.5f) / travel * scroll_max, 0.0f, scroll_max));
      else if (held)
        ImGui::SetScrollY(
            ImClamp(ImGui::GetScrollY() + ImGui::GetIO().MouseDelta.y / travel * scroll_max, 0.0f, scroll_max));
    }
    ImGui::PopItemFlag();
    const bool wide = hovered || held;
    const float bar_w = wide ? kScrollWide : kScrollThin;
    const float y = outer.Min.y + ImGui::GetScrollY() / scroll_max * travel;
    ImDrawList* dl = w->DrawList;
    dl->PushClipRect(outer.Min, outer.Max, false);
    ImVec4 fg = ImGui::ColorConvertU32ToFloat4(colour::kText);
    ImVec4 bg = fg, handle = fg;
    bg.w = wide ? 0.35f : 0.25f;
    handle.w = wide ? 0.8f : 0.55f;
    ImVec2 track_min(outer.Max.x - bar_w - 1, outer.Min.y + 1), track_max(outer.Max.x - 1, outer.Max.y - 1);
    dl->AddRectFilled(track_min, track_max, ImGui::GetColorU32(bg), bar_w * 0.5f);
    dl->AddRectFilled(ImVec2(track_min.x, ImMax(track_min.y, y)), ImVec2(track_max.x, ImMin(track_max.y, y + handle_h)),
                      ImGui::GetColorU32(handle), bar_w * 0.5f);
    dl->PopClipRect();
  }
  ImGui::EndChild();
}

bool begin_modal(const char* id, float width, bool& close_request) {
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float outer = width + style.WindowPadding.x * 2;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0), ImVec2(outer, FLT_MAX));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  if (!ImGui::BeginPopupModal(id, nullptr, flags)) return false;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close_request = true;
  if (!w->Appearing && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !w->Rect().Contains(ImGui::GetIO().MousePos))
    close_request = true;
  return true;
}

void end_modal(bool close) {
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

bool collapsing_header(std::string_view text, std::string_view id, bool default_open) {
  const bool open_now = remembered_open_state(id).value_or(default_open);
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::SetNextItemOpen(open_now, ImGuiCond_Always);
  // A stock header: the theme's button text style and text colour.
  ImGui::PushFont(font(kButtonSize));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 6));
  DisplayText shown(text);
  std::string shown_label(shown.view());
  const bool open = ImGui::TreeNodeEx(
      "##header",
      ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_FramePadding, "%s",
      shown_label.c_str());
  if (ImGui::IsItemToggledOpen()) remember_open_state(id, open);
  probe::record(probe::Item::Kind::Header, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), open);
  ImGui::PopStyleVar();
  ImGui::PopFont();
  ImGui::PopID();
  return open;
}

namespace probe {
namespace {
Observer* g_observer = nullptr;
}  // namespace
void set_observer(Observer* observer) { g_observer = observer; }
bool observed() { return g_observer != nullptr; }
void record(const Item& item) {
  if (g_observer) g_observer->drawn(item);
}
}  // namespace probe

}  // namespace ui

namespace guest {

ui::Response centered_title(std::string_view title) {
  ImGui::BeginGroup();
  ui::space(12);
  ui::centered_label(title, {.size = 30, .bold = true});
  ui::space(16);
  ImGui::EndGroup();
  return ui::last_item_bounds();
}

}  // namespace guest
