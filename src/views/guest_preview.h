#pragma once
// Where the operator's small copy of a guest screen goes on a settings page: the guest screen is laid
// out on a 1920 × 1080 design frame and shown scaled down beside the controls, at most 480 high,
// staying 8 points below the top of the visible area once the page scrolls past its place.
#include <optional>

#include "ui/draw_slot.h"

namespace views::guest_preview {

inline constexpr float kDesignWidth = 1920, kDesignHeight = 1080;
inline constexpr float kMaxHeight = 480, kVisibleMargin = 16, kStickyGap = 8;

// The preview's frame on the page.
struct PreviewFrame {
  float scale = 0;
  float width = 0, height = 0;  // allocated in the page layout: the design frame times `scale`
  float top = 0;                // where the frame is drawn (the allocated top, or moved down to stay visible)
};

// `visible_top`/`visible_height`: the page's visible rectangle; `available_width`: the width left in
// the layout; `allocated_top`: where the layout placed the frame. Nothing when the scale is not above
// 0 (the frame takes no room then).
std::optional<PreviewFrame> preview_frame(float visible_top, float visible_height, float available_width,
                                          float allocated_top);

// Whether a frame drawn at `top` with `height` meets the visible band [visible_top, visible_top + visible_height).
bool frame_visible(const PreviewFrame& frame, float visible_top, float visible_height);

// Allocates the preview frame at the cursor and draws `screen` into it: the screen lays itself out
// in a layer of its own over the 1920 × 1080 design frame (background rgb(245,247,251)), whose
// vertices and clip rectangles are then scaled by the frame's scale and moved into the frame,
// clipped to the page's visible rectangle. The layer and its inner areas take no input.
void show_scaled_screen(const char* id, ui::DrawSlot<void()> screen);

// The guest screens' corner buttons in design coordinates, drawn only: "OPERATOR" top right and,
// with `back`, "\u2190 BACK" top left (96 × 34, 16 from the edges).
void draw_corner_buttons(bool back);

}  // namespace views::guest_preview
