/*
 * Places and draws the pieces guest screens are built from, with the geometry worked out apart
 * from the drawing. split_layout and result_layout take the region left in the current window,
 * have split_areas or result_areas cut it into a media and an actions rectangle, and pass both to
 * run_areas, which calls the caller's content. ImGui's cursor is the shared state: helpers move it
 * to place things, and the layouts end by claiming their whole region so that later items follow
 * below.
 */
#include "views/guest_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/cards.h"

namespace guest {

// Call it while the page's window is current, as page_area reads that window for the left edge.
// With `right`, a 1000 wide viewport at x 0 and an offset of 20, the position is 980 and the pivot
// of 1 puts the area's right edge there.
ui::FloatingArea corner_area(std::string id, ImVec2 offset, bool right) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The left corner is the page's own: on the booth page the sidebar holds the window's left edge.
  const float left = page_area().min.x;
  ui::FloatingArea a;
  a.id = std::move(id);
  a.pos = ImVec2(right ? vp->Pos.x + vp->Size.x - offset.x : left + offset.x, vp->Pos.y + offset.y);
  a.pivot = ImVec2(right ? 1.0f : 0.0f, 0.0f);
  return a;
}

void put_cursor_back(ImVec2 pos) {
  // Unlike SetCursorScreenPos, this leaves the extent of the window's content alone.
  ImGui::GetCurrentWindow()->DC.CursorPos = pos;
}

bool centered_column(const char* id, ImVec2 min, ImVec2 max, ui::Button button, bool enabled) {
  ImVec2 keep = ImGui::GetCursorScreenPos();
  // BeginChild reads a size of 0 as the rest of the region and a negative one as a distance from
  // its far edge, so an empty or inverted rectangle becomes 1 point.
  ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  bool clicked = false;
  if (ImGui::BeginChild(
          id, size, false,
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
    button.min_size = size;
    clicked = ui::add(button, enabled).clicked;
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  put_cursor_back(keep);
  return clicked;
}

bool action_button(std::string_view text, float width, float height, bool enabled) {
  // Scopes the button's ID by its whole-number screen y, so that equal texts at different heights
  // don't share one ID.
  ImGui::PushID(static_cast<int>(ImGui::GetCursorScreenPos().y));
  ui::Button b = ui::button(text);
  b.min_size = ImVec2(width, height);
  bool clicked = ui::add(b, enabled).clicked;
  ImGui::PopID();
  return clicked;
}

void fitted_picture(const platform::Texture* texture) {
  if (!texture || !*texture || texture->width() <= 0 || texture->height() <= 0) return;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  if (avail.x <= 0 || avail.y <= 0) return;
  ImVec2 c = ImGui::GetCursorScreenPos();
  auto [a, b] = ui::fit_rect(c, ImVec2(c.x + avail.x, c.y + avail.y),
                             ImVec2(static_cast<float>(texture->width()), static_cast<float>(texture->height())));
  ImGui::SetCursorScreenPos(a);
  ImGui::Image(texture->id(), ImVec2(b.x - a.x, b.y - a.y));
}

// The halves are equal, with a gap of 4% of the width held to 16..80. At 1000 × 600 the gap is 40
// and the halves span 0..480 and 520..1000 across; at 600 × 1000 it is 24 and they span 0..488 and
// 512..1000 downwards. A square counts as landscape.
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
  // The actions column is a share of the inner width, held to 160..320 when d is above 600 and to
  // 116..160 otherwise. For d = 1000 the margin is 24, the inner width 952 and the column about
  // 219, leaving about 709 for the media.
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

Rect page_area() {
  if (ImGui::GetCurrentContext()->CurrentWindow) {
    const ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return {vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y)};
}

namespace {
// `footer`, when given, is drawn under the scrolling part of the actions area, `footer_height` high,
// so that it stays on screen however long the rest grows.
void run_areas(const TwoAreas& t, const MediaContent& media, const ActionsContent& actions,
               const ActionsContent& footer = {}, float footer_height = 0) {
  // Runs before either child opens, so the content draws into the page window's own draw list and
  // is clipped by that window.
  if (media) media(t.media);
  ImGui::SetCursorScreenPos(t.media.min);
  // The placeholder takes no input, so that what the media content drew (the drawing surface of the
  // result picture) gets the pointer.
  ImGui::BeginChild("guest-media", ImVec2(t.media.width(), t.media.height()), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoInputs);
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(t.actions.min);
  ImGui::BeginChild("guest-actions", ImVec2(t.actions.width(), t.actions.height()), false,
                    footer ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0);
  // Leaves at least 1 point for the scrolling part, since a child height of 0 would mean the whole
  // rest. With 400 points and a 130 footer, the upper child gets 270 and the footer starts 130
  // above the bottom.
  const float pinned = footer ? std::clamp(footer_height, 0.0f, t.actions.height() - 1) : 0.0f;
  ImGui::BeginChild("guest-action-scroll", ImVec2(0, t.actions.height() - pinned), false);
  if (actions) actions();
  ImGui::EndChild();
  if (footer) {
    ImGui::SetCursorScreenPos(ImVec2(t.actions.min.x, t.actions.max.y - pinned));
    ImGui::BeginChild("guest-action-footer", ImVec2(0, pinned), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    footer();
    ImGui::EndChild();
  }
  ImGui::EndChild();
}
}  // namespace

// Adds to the draw list only: no ImGui item is submitted, so the cursor stays put and the picture
// takes no clicks.
void draw_media_image(const Rect& media, const platform::Texture* t) {
  if (!t || !*t || t->width() <= 0 || t->height() <= 0 || media.width() <= 0 || media.height() <= 0) return;
  auto [a, b] =
      ui::fit_rect(media.min, media.max, ImVec2(static_cast<float>(t->width()), static_cast<float>(t->height())));
  ImGui::GetWindowDrawList()->AddImage(t->id(), a, b);
}

void split_layout(bool actions_first, const MediaContent& media, const ActionsContent& actions) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  TwoAreas t = split_areas(o, avail.x, avail.y, actions_first);
  run_areas(t, media, actions);
  // The children left the cursor below whichever came last; one dummy from the origin covers both
  // areas, so the next item starts under them in either order.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(avail.x, std::max(avail.y, 1.0f)));
}

void result_layout(bool actions_first, const MediaContent& media, const ActionsContent& actions, float reserve_bottom,
                   const ActionsContent& footer, float footer_height) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail.y = std::max(avail.y - reserve_bottom, 1.0f);
  ResultAreas r = result_areas(o, avail.x, avail.y, actions_first);
  run_areas(r.areas, media, actions, footer, footer_height);
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(avail.x, avail.y));
}

// One spacing on top, then each button and label with a spacing after it: two buttons and one 14
// high label with a spacing of 8 need 8 + 2 × 62 + 22 = 154.
float action_buttons_height(int buttons, int lines) {
  const ImGuiStyle& style = ImGui::GetStyle();
  return style.ItemSpacing.y + static_cast<float>(buttons) * (54 + style.ItemSpacing.y) +
         static_cast<float>(lines) * (ImGui::GetTextLineHeight() + style.ItemSpacing.y);
}

bool section_header(const char* title) {
  const bool open = ImGui::CollapsingHeader(title);
  // A section just opened at the foot of a scrolling column brings its contents into view.
  if (ImGui::IsItemToggledOpen() && open)
    ImGui::SetScrollFromPosY(ImGui::GetItemRectMin().y - ImGui::GetWindowPos().y - ImGui::GetStyle().ItemSpacing.y);
  ui::probe::record(ui::probe::Item::Kind::Header, title, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), open);
  return open;
}

}  // namespace guest
