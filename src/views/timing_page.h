#pragma once
// The Timing settings page (capture pacing, countdown, video and result time-outs) over the timing
// record, and the two buttons of a custom countdown clip row on the Sound page. The sliders and
// lists edit the record in place; saving it, playing a clip and the file dialog go out as actions.
#include <optional>
#include <string>
#include <variant>

#include "booth/timing.h"

namespace views::timing {

// What the Timing page shows besides the record: the main status line.
struct TimingPageView {
  const std::string& status;
};

// A control changed the record in this frame: it is to be saved.
struct SaveTimingChange {};
using TimingAction = std::variant<SaveTimingChange>;

// The page for the page id "timing": heading, the two cards over `timing`, the status line.
std::optional<TimingAction> draw_timing_page(const TimingPageView& view, settings_ui::TimingPreferences& timing);

// The two cards over the record; true when a control changed a value in this frame.
bool show_timing_editor(settings_ui::TimingPreferences& t);
void draw_capture_timing_section(settings_ui::TimingPreferences& t, bool& changed);
void draw_result_timing_section(settings_ui::TimingPreferences& t, bool& changed);

// One custom countdown clip row: clip `n` (1 to 3), whether its MP3 is imported, preview mode.
struct CustomClipRowView {
  int n = 1;
  bool clip_exists = false;
  bool preview_mode = false;
};
struct PreviewCustomClip {  // "▶ Preview"
  int n = 1;
};
struct ChooseCustomClip {  // "Choose MP3": the file dialog, then the import
  int n = 1;
};
using CustomClipAction = std::variant<PreviewCustomClip, ChooseCustomClip>;

// The row's two buttons: "▶ Preview" while the clip exists, "Choose MP3" outside preview mode.
std::optional<CustomClipAction> draw_custom_clip_row_actions(const CustomClipRowView& view);

}  // namespace views::timing
