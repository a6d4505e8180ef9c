/*
 * Draws each choice anew every frame and returns a value only in the frame of a tap. Nothing is
 * remembered here, so the caller keeps the chosen type and hands the matching Styles to the second
 * choice.
 */
#include "views/modes/face_swap/face_swap_choice.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/widgets.h"
#include "views/guest_choice.h"
#include "views/guest_widgets.h"

namespace views::guest_choice {

// A width of 650 gives 3 columns; 150 floors to 0 and is raised to 1, so the grid never gets zero
// columns.
int face_swap_style_columns(float width) { return std::clamp(static_cast<int>(std::floor(width / 200.0f)), 1, 5); }

std::optional<FaceSwapTypeChosen> draw_face_swap_type_choice() {
  guest::centered_title("CHOOSE FACE SWAP TYPE");
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"Male", "male"}, {"Female", "female"}, {"Couple", "couple"}};
  std::optional<FaceSwapTypeChosen> chosen;
  float avail = ImGui::GetContentRegionAvail().x;
  // Three buttons and two gaps fill the width: 624 available gives (624 - 24) / 3 = 200 each.
  float gap = 12, w = (avail - 2 * gap) / 3;
  ImVec2 o = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 3; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(o.x + static_cast<float>(i) * (w + gap), o.y));
    ImGui::PushID(i);
    if (guest::action_button(kTypes[i].first, w, 54, true)) chosen = FaceSwapTypeChosen{kTypes[i].second};
    ImGui::PopID();
  }
  // The buttons were placed by absolute position, so the cursor is set under their 54 px row
  // before the Dummy adds 8 px of space.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 54));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 8));
  return chosen;
}

std::optional<FaceSwapStyleChosen> draw_face_swap_style_choice(const FaceSwapStyleChoiceView& view) {
  guest::centered_title("CHOOSE FACE SWAP STYLE");
  const auto& styles = view.styles;
  if (styles.empty()) {
    ui::label(view.online ? "No Styles in this type" : "Connect to load Face Swap Styles");
    return std::nullopt;
  }
  int columns = face_swap_style_columns(ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].id.c_str(), w, styles[i].picture, styles[i].name);
  });
  if (!hit) return std::nullopt;
  return FaceSwapStyleChosen{*hit};
}

}  // namespace views::guest_choice
