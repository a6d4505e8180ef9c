#pragma once
// The guest's Face Swap choices: the type ("CHOOSE FACE SWAP TYPE": Male, Female, Couple), then the
// Style of that type ("CHOOSE FACE SWAP STYLE"); each returns the tap.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace views::guest_choice {

// Columns of the Face Swap Style grid: clamp(floor(width / 200), 1, 5).
int face_swap_style_columns(float width);

// ---- Face Swap type ("CHOOSE FACE SWAP TYPE": Male, Female, Couple) ----
struct FaceSwapTypeChosen {
  std::string type;  // "male", "female" or "couple"
};
std::optional<FaceSwapTypeChosen> draw_face_swap_type_choice();

// ---- Face Swap Style ("CHOOSE FACE SWAP STYLE") ----
struct FaceSwapStyleChoice {
  std::string id;
  std::string name;
  const platform::Texture* picture = nullptr;  // the Style's thumbnail once it has arrived
};
struct FaceSwapStyleChoiceView {
  std::vector<FaceSwapStyleChoice> styles;  // the Styles of the chosen type, in catalog order
  bool online = false;                      // picks the text shown when there is no Style
};
struct FaceSwapStyleChosen {
  std::size_t index = 0;  // into `styles`
};
std::optional<FaceSwapStyleChosen> draw_face_swap_style_choice(const FaceSwapStyleChoiceView& view);

}  // namespace views::guest_choice
