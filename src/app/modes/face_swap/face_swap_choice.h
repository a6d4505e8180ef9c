#pragma once
// The Face Swap screens of the booth: the type (phase FaceSwapTypes) and the Style of that type
// (phase Templates), each tap taken through the booth session.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/guest_choice.h"
#include "views/modes/face_swap/face_swap_choice.h"

namespace app {

// The Face Swap Styles of a type, in catalog order.
std::vector<const guest::FaceSwapStyleCard*> styles_of_type(const guest::FaceSwapCatalogView& catalog,
                                                            const std::optional<std::string>& type);
void pick_face_swap_type(App& app, std::string_view type);
void pick_face_swap_style(App& app, const guest::FaceSwapStyleCard& style);
void draw_face_swap_type_choice(App& app);
void draw_face_swap_style_choice(App& app);

}  // namespace app
