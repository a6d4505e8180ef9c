#pragma once
// The guest screens' shared pieces on top of the UI kit: corner areas, a button placed in a
// rectangle, the large guest action button, a fitted picture, and the two-area layouts of the
// processing and result screens (geometry as pure functions, drawing with a content callback).
#include <imgui.h>

#include <string>
#include <string_view>

#include "platform/window.h"
#include "ui/draw_slot.h"
#include "ui/widgets.h"

namespace guest {

// Where a guest corner button's floating area goes: `offset` from the window's top-left corner
// (top-right when `right`), anchored at that corner of the area.
ui::FloatingArea corner_area(std::string id, ImVec2 offset, bool right);

// Puts the cursor back where it was before an area laid over the screen, without growing the
// window's content (so an overlay never adds a scroll bar).
void put_cursor_back(ImVec2 pos);

// Runs a child area over exactly `min`..`max` with the button filling it (the kit's button, its
// minimum size set to the rectangle); dimmed and inert when not enabled. True in the frame of a click.
bool centered_column(const char* id, ImVec2 min, ImVec2 max, ui::Button button, bool enabled);

// The neutral kit button at exactly width × height in a scope of its own; a disabled one is dimmed
// and never clicks.
bool action_button(std::string_view text, float width, float height, bool enabled);

// The kit's guest title (guest::centered_title) under its older name, for the screens that still use it.
inline ui::Response screen_title(std::string_view text) { return centered_title(text); }

// The texture scaled to fit the available region (aspect kept), centred; nothing without a texture.
void fitted_picture(const platform::Texture* texture);

// ---- two-area layouts ----
struct Rect {
  ImVec2 min{0, 0}, max{0, 0};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};
// The rectangle of the page being drawn (the current window), or the whole window outside one: the
// guest screen's corner buttons and full-page pieces go by it, since on the booth page the sidebar
// holds the window's left edge.
Rect page_area();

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

// The two-area layouts over the available region: `media` draws into the media rectangle on the
// screen's own window (a picture placed inside the actions area would be clipped away by it), then
// `actions` runs inside the scrolling actions area.
using MediaContent = ui::DrawSlot<void(const Rect& media)>;
using ActionsContent = ui::DrawSlot<void()>;
void split_layout(bool actions_first, const MediaContent& media, const ActionsContent& actions);
// The texture scaled to fit the media area, aspect kept and centred; nothing without a usable one.
void draw_media_image(const Rect& media, const platform::Texture* texture);
// `reserve_bottom` points below the two areas are left free (for a status line under the screen);
// `footer` is drawn at the foot of the actions area, `footer_height` high, below the part that scrolls.
void result_layout(bool actions_first, const MediaContent& media, const ActionsContent& actions,
                   float reserve_bottom = 0, const ActionsContent& footer = {}, float footer_height = 0);

// The height of a foot of `buttons` big guest buttons (54 high) and `lines` labels under them, for
// `result_layout`'s footer.
float action_buttons_height(int buttons, int lines = 0);

// A collapsible section of a guest screen, closed until opened; true while it is open.
bool section_header(const char* title);

}  // namespace guest
