/*
 * Shows a guest screen as a small copy by letting it lay itself out at full design size and then
 * rewriting the finished draw data. show_scaled_screen gets scale and place from preview_frame,
 * reserves that room, records the screen into a child window, restores the page's layout state and
 * passes the child to scale_layer. The rewriting has to come after the child has ended and before
 * ImGui renders the frame.
 */
#include "views/guest_preview.h"

#include <algorithm>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::guest_preview {

std::optional<PreviewFrame> preview_frame(float visible_top, float visible_height, float available_width,
                                          float allocated_top) {
  // Example: a visible area from 100 with height 700, 600 px of width and an allocated top of 50
  // give a scale of min(0.3125, 0.444), a 600 × 337.5 frame and a top of 108.
  const float max_height = std::min(visible_height - kVisibleMargin, kMaxHeight);
  const float scale = std::min(available_width / kDesignWidth, max_height / kDesignHeight);
  // Written as a negation so that a NaN scale is rejected too.
  if (!(scale > 0)) return std::nullopt;
  PreviewFrame frame;
  frame.scale = scale;
  frame.width = kDesignWidth * scale;
  frame.height = kDesignHeight * scale;
  frame.top = allocated_top + std::max(0.0f, visible_top + kStickyGap - allocated_top);
  return frame;
}

// Both comparisons are strict, so a frame that only touches an edge of the band is not visible.
bool frame_visible(const PreviewFrame& frame, float visible_top, float visible_height) {
  return frame.top < visible_top + visible_height && frame.top + frame.height > visible_top;
}

namespace {

// Moves a layer drawn at `origin` in design coordinates into the frame at `to`, scaled by `scale`,
// with every clip rectangle also limited to `visible`; its inner areas too. The layers are marked
// inert for the next frame's hover test (they lie unscaled over the page when it runs).
void scale_layer(ImGuiWindow* w, ImVec2 origin, ImVec2 to, float scale, const ImVec4& visible) {
  const auto map = [&](ImVec2 p) { return ImVec2(to.x + (p.x - origin.x) * scale, to.y + (p.y - origin.y) * scale); };
  ImDrawList* dl = w->DrawList;
  for (int i = 0; i < dl->VtxBuffer.Size; ++i) dl->VtxBuffer[i].pos = map(dl->VtxBuffer[i].pos);
  for (int i = 0; i < dl->CmdBuffer.Size; ++i) {
    ImVec4& c = dl->CmdBuffer[i].ClipRect;
    const ImVec2 a = map(ImVec2(c.x, c.y)), b = map(ImVec2(c.z, c.w));
    c = ImVec4(std::max(a.x, visible.x), std::max(a.y, visible.y), std::min(b.x, visible.z), std::min(b.y, visible.w));
    // A clip rectangle wholly outside `visible` comes out inverted; it is collapsed to zero size.
    if (c.z < c.x) c.z = c.x;
    if (c.w < c.y) c.w = c.y;
  }
  w->Flags |= ImGuiWindowFlags_NoInputs;
  // Inner areas have draw lists of their own. They are mapped from the same origin, so they stay
  // aligned with the layer.
  for (ImGuiWindow* child : w->DC.ChildWindows)
    if (child->Active) scale_layer(child, origin, to, scale, visible);
}

}  // namespace

void show_scaled_screen(const char* id, ui::DrawSlot<void()> screen) {
  ImGuiWindow* page = ImGui::GetCurrentWindow();
  const ImRect visible = page->InnerClipRect;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  auto frame = preview_frame(visible.Min.y, visible.GetHeight(), ImGui::GetContentRegionAvail().x, at.y);
  if (!frame) return;
  // Reserved before the visibility test, so the page's content height stays the same when the
  // preview is out of view.
  ImGui::Dummy(ImVec2(frame->width, frame->height));
  if (!frame_visible(*frame, visible.Min.y, visible.GetHeight())) return;

  // The layer is laid out where the frame goes, but must leave the page's layout as the allocation left it.
  ImGuiWindowTempData& dc = page->DC;
  // Taken after the Dummy, so it holds the state with only the scaled frame allocated. Without the
  // restore, the 1920 × 1080 child would enlarge the page's content and move the items after it.
  const ImVec2 cursor = dc.CursorPos, prev_line = dc.CursorPosPrevLine, max_pos = dc.CursorMaxPos,
               ideal = dc.IdealMaxPos, curr_size = dc.CurrLineSize, prev_size = dc.PrevLineSize;
  const float curr_base = dc.CurrLineTextBaseOffset, prev_base = dc.PrevLineTextBaseOffset;
  const ImGuiLastItemData last = GImGui->LastItemData;

  const ImVec2 to(at.x, frame->top);
  const ImVec2 design(kDesignWidth, kDesignHeight);
  ImGui::SetCursorScreenPos(to);
  ImGui::PushID(id);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("guest-screen", design, false,
                    ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
  // BeginChild has already read the padding; popping now keeps the zero padding from the screen's
  // own inner areas.
  ImGui::PopStyleVar();
  ImGuiWindow* layer = ImGui::GetCurrentWindow();
  const ImVec2 end(to.x + design.x, to.y + design.y);
  // Not intersected with the page's clip: at full size the layer reaches past the page, and
  // content that fits once scaled would be cut off.
  ImGui::PushClipRect(to, end, false);
  ImGui::GetWindowDrawList()->AddRectFilled(to, end, IM_COL32(245, 247, 251, 255));
  ImGui::PushID("guest-layout");
  screen();
  ImGui::PopID();
  ImGui::GetWindowDrawList()->AddRect(to, end, IM_COL32(226, 232, 240, 255), 0, 0, 3);
  ImGui::PopClipRect();
  ImGui::EndChild();
  ImGui::PopID();

  dc.CursorPos = cursor;
  dc.CursorPosPrevLine = prev_line;
  dc.CursorMaxPos = max_pos;
  dc.IdealMaxPos = ideal;
  dc.CurrLineSize = curr_size;
  dc.PrevLineSize = prev_size;
  dc.CurrLineTextBaseOffset = curr_base;
  dc.PrevLineTextBaseOffset = prev_base;
  GImGui->LastItemData = last;
  // Origin and target are the same point, so the layer shrinks towards its top-left corner: at
  // 0.3125 a point 960 px to the right ends 300 px to the right.
  scale_layer(layer, to, to, frame->scale, ImVec4(visible.Min.x, visible.Min.y, visible.Max.x, visible.Max.y));
}

// Paints into the draw list and submits no items, so the layout is untouched. "OPERATOR" starts at
// 1920 - 112 = 1808 and ends at 1904, leaving 16 at the right.
void draw_corner_buttons(bool back) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  const auto button = [&](float x0, std::string_view text) {
    const ImVec2 a(o.x + x0, o.y + 16), b(o.x + x0 + 96, o.y + 50);
    dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 235), 8);
    dl->AddRect(a, b, ui::colour::kBorderStrong, 8);
    const ImVec2 size = ui::text_size(text, 13, true);
    dl->AddText(ImGui::GetFont(), 13, ImVec2((a.x + b.x - size.x) / 2, (a.y + b.y - size.y) / 2), ui::colour::kText,
                text.data(), text.data() + text.size());
  };
  button(kDesignWidth - 112, "OPERATOR");
  if (back) button(16, "\u2190 BACK");
}

}  // namespace views::guest_preview
