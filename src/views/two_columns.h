#pragma once
// Two equal columns side by side, each (available width − spacing) / 2 wide.
#include <imgui.h>

#include "ui/widgets.h"

namespace views {

template <class Left, class Right>
void two_columns(Left&& left, Right&& right) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float width = (ImGui::GetContentRegionAvail().x - spacing) / 2;
  ui::push_content_width(width);
  ImGui::BeginGroup();
  left();
  ImGui::EndGroup();
  ui::pop_content_width();
  ImGui::SameLine(0, spacing);
  ui::push_content_width(width);
  ImGui::BeginGroup();
  right();
  ImGui::EndGroup();
  ui::pop_content_width();
}

}  // namespace views
