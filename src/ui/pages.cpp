/*
 * Answers questions about the compile-time settings table and draws one sidebar row. Lookup,
 * grouping and headings read SETTINGS_PAGES directly, so a returned row pointer stays valid for
 * the whole run. A group is only a start index and a count into that table, which
 * group_open_by_default walks to find the current page.
 */
#include "ui/pages.h"

#include "imgui_internal.h"
#include "ui/thai.h"

namespace ui {

const SettingsPageRow* settings_page_row(std::string_view id) {
  for (const auto& row : SETTINGS_PAGES)
    if (row.id.size() == id.size() && row.id == id) return &row;
  return nullptr;
}

std::string_view group_header_label(std::string_view group) {
  if (group == "Business") return "BUSINESS";
  if (group == "Booth Setup") return "BOOTH SETUP";
  if (group == "Mode") return "MODES";
  if (group == "AI & Effects") return "EFFECTS";
  if (group == "Device") return "DEVICES";
  if (group == "Operations") return "OPERATIONS";
  return group;
}

std::array<PageGroup, 6> settings_page_groups() {
  std::array<PageGroup, 6> out{};
  std::size_t n = 0, i = 0;
  // Each run of equal group texts takes one slot, so a group's rows have to stay adjacent in the
  // table. Business gives first 0, count 2, and Booth Setup first 2, count 5.
  while (i < SETTINGS_PAGES.size() && n < out.size()) {
    PageGroup g{SETTINGS_PAGES[i].group, i, 0};
    while (i < SETTINGS_PAGES.size() && SETTINGS_PAGES[i].group == g.group) {
      ++g.count;
      ++i;
    }
    out[n++] = g;
  }
  return out;
}

bool group_open_by_default(const PageGroup& group, std::string_view page_id) {
  if (group.group == "Business" || group.group == "Booth Setup") return true;
  for (std::size_t i = group.first; i < group.first + group.count; ++i)
    if (SETTINGS_PAGES[i].id == page_id) return true;
  return false;
}

void settings_page_heading(std::string_view page_id) {
  if (const SettingsPageRow* row = settings_page_row(page_id)) page_heading(row->title, row->description);
}

Response nav_item(bool selected, std::string_view title) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  Response r;
  if (w->SkipItems) return r;
  // The title is also the widget's identity, so titles must differ within one ID scope.
  const ImGuiID id = w->GetID(title.data(), title.data() + title.size());
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 34);
  const ImRect bb(w->DC.CursorPos, w->DC.CursorPos + size);
  // The layout advances before the clipping test, so a clipped row still takes its 34 units and
  // returns its rectangle, without hover or click.
  ImGui::ItemSize(size, 0);
  r.min = bb.Min;
  r.max = bb.Max;
  probe::record(probe::Item::Kind::NavItem, title, bb.Min, bb.Max, selected);
  if (!ImGui::ItemAdd(bb, id)) return r;
  bool hovered = false, held = false;
  r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  r.hovered = hovered;
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = w->DrawList;
  if (selected || hovered) dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(colour::kAccentWash), 8);
  // The bar is 3 wide and 18 high: 34 less 8 at either end.
  if (selected)
    dl->AddRectFilled(ImVec2(bb.Min.x + 1, bb.Min.y + 8), ImVec2(bb.Min.x + 4, bb.Max.y - 8),
                      ImGui::GetColorU32(colour::kAccent), 2);
  DisplayText shown(title);
  ImFont* f = font(14);
  ImVec2 ts = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, shown.begin(), shown.end());
  dl->AddText(f, f->FontSize, ImVec2(bb.Min.x + 15, IM_FLOOR(bb.GetCenter().y - ts.y * 0.5f)),
              ImGui::GetColorU32(selected ? colour::kText : colour::kSecondary), shown.begin(), shown.end());
  return r;
}

}  // namespace ui
