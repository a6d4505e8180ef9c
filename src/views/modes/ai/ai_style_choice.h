#pragma once
// The guest's AI style choice ("CHOOSE AI STYLE"): a card per style of the Event, with its sample
// picture; the tapped style.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace views::guest_choice {

// Label of an AI style id on its card (built-in ids have names; any other id is shown as it is).
std::string ai_style_label(std::string_view id);

// ---- AI style ("CHOOSE AI STYLE") ----
struct AiStyleChoiceView {
  std::vector<std::string> styles;  // style ids, in the Event's order
};
struct AiStyleChosen {
  std::string id;
};
std::optional<AiStyleChosen> draw_ai_style_choice(const AiStyleChoiceView& view);

}  // namespace views::guest_choice
