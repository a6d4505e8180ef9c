#include "views/guest_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace guest {

namespace {

constexpr ImU32 kSurface = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBorder = IM_COL32(203, 213, 225, 255);
constexpr ImU32 kText = IM_COL32(23, 32, 51, 255);

void text_centered_in(ImDrawList* dl, ImVec2 mn, ImVec2 mx, std::string_view text, float size, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  dl->AddText(font, size, ImVec2((mn.x + mx.x - ts.x) / 2, (mn.y + mx.y - ts.y) / 2), colour, text.data(),
              text.data() + text.size());
}

// A button of exactly `size` at the cursor, drawn by hand so its look does not depend on the style.
bool plain_button(std::string_view text, ImVec2 size, ImU32 fill, ImU32 stroke, ImU32 text_colour, float rounding,
                  float text_size, bool enabled) {
  std::string id(text);
  ImVec2 mn = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  bool hovered = ImGui::IsItemHovered();
  if (!enabled) ImGui::EndDisabled();
  ImVec2 mx(mn.x + size.x, mn.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float alpha = enabled ? 1.0f : 0.45f;
  auto fade = [&](ImU32 c) {
    ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    v.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(v);
  };
  dl->AddRectFilled(mn, mx, fade(fill), rounding);
  if (stroke) dl->AddRect(mn, mx, fade(hovered && enabled ? IM_COL32(124, 58, 237, 255) : stroke), rounding, 0, 1);
  text_centered_in(dl, mn, mx, text, text_size, fade(text_colour));
  return enabled && clicked;
}

}  // namespace

CornerButton corner_button(std::string_view text) { return CornerButton{text}; }

bool floating_corner_button(const char* id, ImVec2 pos, ImVec2 pivot, const CornerButton& button, bool enabled) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + pos.x, vp->Pos.y + pos.y), ImGuiCond_Always, pivot);
  ImGui::SetNextWindowBgAlpha(0);
  bool clicked = false;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  if (ImGui::Begin(id, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
    ImFont* font = ImGui::GetFont();
    float w = std::max(96.0f, font->CalcTextSizeA(10, FLT_MAX, 0, button.text.data(),
                                                  button.text.data() + button.text.size()).x + 24);
    clicked = plain_button(button.text, ImVec2(w, 34), kSurface, kBorder, kText, 17, 10, enabled);
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  return clicked;
}

bool centered_column(const char* id, ImVec2 min, ImVec2 max, std::string_view text, ImU32 fill, ImU32 text_colour,
                     float rounding, float text_size, bool enabled) {
  ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(id);
  bool clicked = plain_button(text, ImVec2(max.x - min.x, max.y - min.y), fill, 0, text_colour, rounding, text_size, enabled);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(keep);
  return clicked;
}

bool action_button(std::string_view text, float width, float height, bool enabled) {
  ImGui::PushID(static_cast<int>(ImGui::GetCursorScreenPos().y));
  bool clicked = plain_button(text, ImVec2(width, height), kSurface, kBorder, kText, 8, 15, enabled);
  ImGui::PopID();
  return clicked;
}

void fitted_picture(const platform::Texture* texture) {
  if (!texture || !*texture || texture->width() <= 0 || texture->height() <= 0) return;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  float s = std::min(avail.x / texture->width(), avail.y / texture->height());
  if (s <= 0) return;
  ImVec2 size(texture->width() * s, texture->height() * s);
  ImVec2 c = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(c.x + (avail.x - size.x) / 2, c.y + (avail.y - size.y) / 2));
  ImGui::Image(texture->id(), size);
}

void screen_title(std::string_view text) {
  ImGui::Dummy(ImVec2(0, 12));
  ImFont* font = ImGui::GetFont();
  ImVec2 ts = font->CalcTextSizeA(30, FLT_MAX, 0, text.data(), text.data() + text.size());
  ImVec2 c = ImGui::GetCursorScreenPos();
  float avail = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddText(font, 30, ImVec2(c.x + (avail - ts.x) / 2, c.y), kText, text.data(),
                                      text.data() + text.size());
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), ts.y));
  ImGui::Dummy(ImVec2(0, 16));
}

void message_card(std::string_view title, std::string_view text, CardTone tone) {
  ImU32 fill = tone == CardTone::Danger ? IM_COL32(254, 242, 242, 255) : IM_COL32(255, 251, 235, 255);
  ImU32 accent = tone == CardTone::Danger ? IM_COL32(185, 28, 28, 255) : IM_COL32(180, 83, 9, 255);
  ImVec2 mn = ImGui::GetCursorScreenPos();
  float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(mn.x + 16, mn.y + 16));
  ImGui::PushTextWrapPos(mn.x + w - 16 - ImGui::GetWindowPos().x);
  ImGui::PushStyleColor(ImGuiCol_Text, accent);
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  ImGui::PopStyleColor();
  ImGui::PushStyleColor(ImGuiCol_Text, kText);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  float bottom = ImGui::GetCursorScreenPos().y + 8;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(mn, ImVec2(mn.x + w, bottom), fill, 12);
  dl->AddRect(mn, ImVec2(mn.x + w, bottom), accent, 12);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(mn);
  ImGui::Dummy(ImVec2(w, bottom - mn.y));
}

TwoAreas split_areas(ImVec2 o, float w, float h, bool actions_first) {
  h = std::max(h, 1.0f);
  float g = std::clamp(0.04f * w, 16.0f, 80.0f);
  TwoAreas t;
  Rect first, second;
  if (w >= h) {
    float cw = (w - g) / 2;
    first = {o, ImVec2(o.x + cw, o.y + h)};
    second = {ImVec2(o.x + cw + g, o.y), ImVec2(o.x + 2 * cw + g, o.y + h)};
  } else {
    float rh = std::max(h - g, 2.0f) / 2;
    first = {o, ImVec2(o.x + w, o.y + rh)};
    second = {ImVec2(o.x, o.y + rh + g), ImVec2(o.x + w, o.y + 2 * rh + g)};
  }
  t.media = actions_first ? second : first;
  t.actions = actions_first ? first : second;
  return t;
}

ResultAreas result_areas(ImVec2 o, float d, float h, bool actions_first) {
  ResultAreas r;
  r.margin = d <= 500 ? 8.0f : 24.0f;
  float wi = d - 2 * r.margin;
  float a = d > 600 ? std::min(320.0f, std::max(160.0f, 0.23f * wi)) : std::min(160.0f, std::max(116.0f, 0.32f * wi));
  float mw = std::max(wi - a - r.margin, 1.0f);
  h = std::max(h, 1.0f);
  float x0 = o.x + r.margin;
  Rect left, right;
  if (actions_first) {
    r.areas.actions = {ImVec2(x0, o.y), ImVec2(x0 + a, o.y + h)};
    r.areas.media = {ImVec2(x0 + a + r.margin, o.y), ImVec2(x0 + a + r.margin + mw, o.y + h)};
  } else {
    r.areas.media = {ImVec2(x0, o.y), ImVec2(x0 + mw, o.y + h)};
    r.areas.actions = {ImVec2(x0 + mw + r.margin, o.y), ImVec2(x0 + mw + r.margin + a, o.y + h)};
  }
  return r;
}

namespace {
void run_areas(const TwoAreas& t, const AreaContent& content) {
  ImGui::SetCursorScreenPos(t.media.min);
  ImGui::BeginChild("guest-media", ImVec2(t.media.width(), t.media.height()), false, ImGuiWindowFlags_NoScrollbar);
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(t.actions.min);
  ImGui::BeginChild("guest-actions", ImVec2(t.actions.width(), t.actions.height()), false);
  ImGui::BeginChild("guest-action-scroll", ImVec2(0, t.actions.height()), false);
  content(t.media, t.actions);
  ImGui::EndChild();
  ImGui::EndChild();
}
}  // namespace

void split_layout(bool actions_first, const AreaContent& content) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  TwoAreas t = split_areas(o, avail.x, avail.y, actions_first);
  run_areas(t, content);
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(avail.x, std::max(avail.y, 1.0f)));
}

void result_layout(bool actions_first, const AreaContent& content) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ResultAreas r = result_areas(o, avail.x, avail.y, actions_first);
  run_areas(r.areas, content);
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(avail.x, std::max(avail.y, 1.0f)));
}

}  // namespace guest
