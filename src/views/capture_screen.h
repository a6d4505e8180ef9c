#pragma once
// The capture screen's drawing (booth phase Capture): the title, the live picture with the photo
// previews and its face guide, RETAKE, "Get ready", the take-photo button and the countdown number.
// The page reads a view record and reports what the guest pressed; the screen's logic (pacing,
// countdown, voice, shot) runs in app::capture_tick. The layout numbers are pure functions here.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/live_view.h"
#include "platform/window.h"
#include "views/guest_widgets.h"

namespace guest {

struct LiveViewState {
  const platform::Texture* frame = nullptr;
  std::optional<std::string> error;
  bool starting = false;
};

// The face guide oval drawn over the live picture: its scale and vertical offset.
struct FaceGuideOval {
  float scale = 1.0f;
  float offset_y = 0.0f;
};

// What the capture screen shows in one frame.
struct CaptureView {
  std::string title;  // "PHOTO n / m" or "RECORD VIDEO"
  const live_view::LiveViewSettings& settings;
  // The live picture, the photo previews and RETAKE (not in preview mode).
  bool show_live = true;
  LiveViewState live;
  const std::vector<std::optional<platform::Texture>>& previews;
  bool mirror = false;
  std::optional<FaceGuideOval> face_guide;
  bool retake = false;                  // RETAKE is offered
  bool preparing_camera = false;        // the preview lets go of the camera for the still
  bool camera_not_ready = false;        // tethered: the warning card instead of the pause and the button
  bool camera_missing = false;          // the chosen camera is gone: the card that says so, and nothing else
  std::uint64_t get_ready_seconds = 0;  // "Get ready: n" while above 0
  bool take_button = false;
  std::string take_button_text;
  std::optional<int> countdown_number;  // the number in the countdown circle
};

// What the guest pressed in the frame.
struct CaptureAction {
  bool retake = false;
  bool take_photo = false;
};

// The card shown in place of the live picture while the chosen camera is gone.
inline constexpr std::string_view kCameraMissingTitle = "Camera not available";
inline constexpr std::string_view kCameraMissingText =
    "The booth's camera is not connected, so no photo can be taken now. Tap \u2190 BACK to go back, and ask a "
    "staff member for help.";

// Draws the screen into the current window; the presses of this frame, if any.
std::optional<CaptureAction> draw_capture_screen(const CaptureView& view);

// Layout numbers of the previews around the live picture.
float preview_strip_cell(const live_view::LiveViewSettings& s, float width, std::size_t shown);
float live_height_budget(const live_view::LiveViewSettings& s, float height, float strip_cell, bool retake_allowed);
// Live picture size for a w × h camera frame in a budget, and its centre-crop texture coordinates.
struct LivePicture {
  float width = 0, height = 0;
  ImVec2 uv0{0, 0}, uv1{1, 1};
};
LivePicture live_picture(const live_view::LiveViewSettings& s, int frame_w, int frame_h, float budget, float avail_w,
                         bool mirror);
// Take-photo button rectangle in the window rectangle.
struct TakeButtonGeometry {
  ImVec2 min{0, 0}, max{0, 0};
  float rounding = 12;
  float size_factor = 100;
};
TakeButtonGeometry take_photo_button_geometry(const live_view::LiveViewSettings& s, ImVec2 win_min, ImVec2 win_max);
ImU32 take_photo_button_fill(const live_view::LiveViewSettings& s);

// The dashed outline of the oval in `box`: the chords between 73 points around it, every third one
// (end index i with i mod 3 = 2) left out.
std::vector<std::pair<ImVec2, ImVec2>> face_guide_chords(const Rect& box);

// The pieces of the screen (the demo window draws them too). The previews' drawing returns whether
// RETAKE was pressed; the take-photo button whether it was.
bool draw_capture_previews(const live_view::LiveViewSettings& s, const LiveViewState& live,
                           const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                           const std::optional<FaceGuideOval>& face_guide, bool retake_allowed);
std::optional<Rect> draw_live_view(const LiveViewState& live, float budget, const live_view::LiveViewSettings& s,
                                   const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                                   const std::optional<FaceGuideOval>& face_guide);
void draw_preview_strip(std::uint32_t opacity, const std::vector<std::optional<platform::Texture>>& previews,
                        float cell);
bool draw_retake_button();
bool draw_take_photo_button(ImVec2 win_min, ImVec2 win_max, const std::string& text,
                            const live_view::LiveViewSettings& s, bool enabled);
// The countdown number in its circle at the centre of the page, in front of everything.
void draw_countdown_number(int number);

}  // namespace guest
