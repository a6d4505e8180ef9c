#pragma once
// The guest screens' shared pieces: corner buttons, a button placed in a rectangle, the large guest
// action button, a fitted picture, the screen title, message cards, and the two-area layouts of the
// processing and result screens (geometry as pure functions, drawing with a content callback).
#include <imgui.h>

#include <functional>
#include <string_view>

#include "platform/window.h"

namespace guest {

// Message card tones used by the guest screens.
enum class CardTone { Warning, Danger };

// A corner button's look: text at size 10, at least 96 × 34, corner radius 17.
struct CornerButton {
  std::string_view text;
};
CornerButton corner_button(std::string_view text);

// A floating area anchored at a window corner (pivot 0,0 top-left / 1,0 top-right) holding one corner
// button; true in the frame of a click.
bool floating_corner_button(const char* id, ImVec2 pos, ImVec2 pivot, const CornerButton& button, bool enabled);

// A child area over exactly `rect` with the button filling it; dimmed and inert when not enabled.
bool centered_column(const char* id, ImVec2 min, ImVec2 max, std::string_view text, ImU32 fill, ImU32 text_colour,
                     float rounding, float text_size, bool enabled);

// The neutral guest button at exactly width × height; a disabled one is dimmed and never clicks.
bool action_button(std::string_view text, float width, float height, bool enabled);

// The texture scaled to fit the available region (aspect kept), centred; nothing without a texture.
void fitted_picture(const platform::Texture* texture);

// 12 px, the title at size 30, 16 px; centred horizontally.
void screen_title(std::string_view text);
// A message card with a bold title and a text in the tone's colours, across the available width.
void message_card(std::string_view title, std::string_view text, CardTone tone);

// ---- two-area layouts ----
struct Rect {
  ImVec2 min{0, 0}, max{0, 0};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};
struct TwoAreas {
  Rect media, actions;
};
// Split form (processing screens): side by side when landscape, stacked when portrait.
TwoAreas split_areas(ImVec2 origin, float width, float height, bool actions_first);
// Result form: always side by side; `d` is the available width before the frame's margins.
struct ResultAreas {
  float margin = 0;
  TwoAreas areas;
};
ResultAreas result_areas(ImVec2 origin, float d, float height, bool actions_first);

using AreaContent = std::function<void(const Rect& media, const Rect& actions)>;
void split_layout(bool actions_first, const AreaContent& content);
void result_layout(bool actions_first, const AreaContent& content);

}  // namespace guest
