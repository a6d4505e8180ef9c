#pragma once
// The capture screen (booth phase Capture): photo previews, the pause before each shot, the countdown
// with its spoken numbers, RETAKE and the take-photo button. The frame's logic is split into steps
// that the drawing calls in order; `capture_logic_frame` runs the same steps without drawing (tests).
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "camera/live_view.h"
#include "views/guest_widgets.h"

namespace app {

capture_pacing::TimingPreferences pacing_timing(const settings_ui::TimingPreferences& t);

// Step 1: preview textures follow the captures (cut after a retake, one per new photo when shown).
void capture_sync_previews(App& app);
// "RECORD VIDEO" or "PHOTO n / m".
std::string capture_title(const guest::BoothSession& s);
bool capture_retake_allowed(const App& app);
// Step 7: makes the get-ready pause when there is none; the seconds left of the pause (0 when over).
std::uint64_t capture_pacing_step(App& app, Frame& frame, Instant now);
// Step 8: RETAKE pressed.
void capture_apply_retake(App& app, Instant now);
// Steps 9 to 11: the take-photo button's text, and whether it is drawn this frame.
std::string capture_button_text(const App& app);
bool capture_take_button_visible(const App& app, Instant now);
// Steps 12 to 14: trigger (auto start or the button), countdown ticks with their voice, the shot.
// Returns the number to show in the countdown circle, if any.
std::optional<int> capture_trigger_and_countdown(App& app, Frame& frame, Instant now, bool take_pressed);
// The shot: stops the preview first when it runs, else asks for the capture at once.
void capture_take_shot(App& app);

struct CaptureLogicResult {
  std::uint64_t get_ready_seconds = 0;
  bool take_button = false;
  std::optional<int> countdown_number;
};
// One frame of the screen's logic without drawing: the steps in the drawing's order.
CaptureLogicResult capture_logic_frame(App& app, Frame& frame, Instant now, bool retake_pressed, bool take_pressed);

// The phase's screen (drawn by the booth page).
void run_capture_screen(App& app, Frame& frame);

}  // namespace app

namespace guest {

struct LiveViewState {
  const platform::Texture* frame = nullptr;
  std::optional<std::string> error;
  bool starting = false;
};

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

// The face guide oval's box inside a picture of width × height (relative to its top-left corner);
// an empty box for a non-positive or non-finite size or aspect. Scale is held to 0.6..1.6 and the
// offset to -0.3..0.3 (non-finite: 1 and 0).
Rect face_guide_oval_rect(float width, float height, float aspect, float scale, float offset_y);
// The dashed outline of the oval in `box`: the chords between 73 points around it, every third one
// (end index i with i mod 3 = 2) left out.
std::vector<std::pair<ImVec2, ImVec2>> face_guide_chords(const Rect& box);

bool draw_capture_previews(const live_view::LiveViewSettings& s, const LiveViewState& live,
                           const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                           const std::optional<FaceGuide>& face_guide, bool retake_allowed);
std::optional<Rect> draw_live_view(const LiveViewState& live, float budget, const live_view::LiveViewSettings& s,
                                   const std::vector<std::optional<platform::Texture>>& previews, bool mirror,
                                   const std::optional<FaceGuide>& face_guide);
void draw_preview_strip(std::uint32_t opacity, const std::vector<std::optional<platform::Texture>>& previews,
                        float cell);
bool draw_retake_button();
bool draw_take_photo_button(ImVec2 win_min, ImVec2 win_max, const std::string& text,
                            const live_view::LiveViewSettings& s, bool enabled);

}  // namespace guest
