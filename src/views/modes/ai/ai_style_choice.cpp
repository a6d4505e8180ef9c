/*
 * Draws the guest's grid of style cards and turns the tapped index back into a style id; labels
 * are for display only and never leave the screen.
 */
#include "views/modes/ai/ai_style_choice.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "views/guest_choice.h"
#include "views/guest_widgets.h"
#include "views/modes/ai/ai_style_samples.h"

namespace views::guest_choice {

std::string ai_style_label(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"realistic", "Reference Merge"},     {"anime-portrait", "Anime Portrait"}, {"big-head", "Big Head"},
      {"clean-line-art", "Clean Line Art"}, {"color-sketch", "Color Sketch"},     {"pixar", "Celestial Portrait"},
      {"comic-ink", "Comic Ink"},           {"oil-painting", "Soft 3D Portrait"},
  };
  // Matches the whole id, case included; the table is short enough for a linear search on each
  // card.
  for (const auto& [k, v] : kLabels)
    if (k == id) return std::string(v);
  return std::string(id);
}

std::optional<AiStyleChosen> draw_ai_style_choice(const AiStyleChoiceView& view) {
  guest::centered_title("CHOOSE AI STYLE");
  const auto& styles = view.styles;
  // One column per style up to three: 2 styles give 2, 8 give 3. An empty list gives 1, so the
  // grid is never asked for zero columns.
  int columns = styles.empty() ? 1 : static_cast<int>(std::min<std::size_t>(styles.size(), 3));
  auto hit = column_grid(styles.size(), columns, [&](std::size_t i, float w) {
    return choice_card(styles[i].c_str(), w, guest::ai_style_sample_texture(ImGui::GetCurrentContext(), styles[i]),
                       ai_style_label(styles[i]));
  });
  if (!hit) return std::nullopt;
  return AiStyleChosen{styles[*hit]};
}

}  // namespace views::guest_choice
