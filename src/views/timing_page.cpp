/*
 * Edits the timing record in place with sliders and drop-downs, and reports whether a value really
 * changed in this frame. The two widget helpers compare the new value with the stored one, the
 * section functions collect their results in one flag, and show_timing_editor returns it.
 * draw_timing_page turns that flag into a save action, by which time the record already holds the
 * new value. The clip row at the end is separate: it changes nothing and only returns which button
 * was pressed.
 */
#include "views/timing_page.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"
#include "views/two_columns.h"

namespace views::timing {

namespace {

// A whole-number slider under its label, across its card, with its number beside it: a whole-number
// slider's handle is as wide as one step of the rail, so a number inside would be under it. Its box
// is recorded for the kit's probes under the label.
bool slider(const char* label, const char* id, std::uint32_t& value, int lo, int hi) {
  ui::label(label);
  int v = static_cast<int>(value);
  // The same width for every rail's number (none has more than two digits), so the rails line up.
  const float number_w = ui::text_size("00", ui::kBodySize).x + 8;
  // A negative width ends the slider that far from the right edge, which leaves room for the
  // spacing and the number drawn after it.
  ImGui::SetNextItemWidth(-(number_w + ImGui::GetStyle().ItemSpacing.x));
  bool changed = ImGui::SliderInt(id, &v, lo, hi, "", ImGuiSliderFlags_AlwaysClamp);
  ui::probe::record(ui::probe::Item::Kind::Text, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine();
  ui::label(std::to_string(std::clamp(v, lo, hi)));
  // ImGui may report an edit that lands on the same number; comparing with the record avoids a
  // needless save. A stored value out of range, such as 15 on a 0 to 10 rail, shows as 10 but
  // stays in the record until the slider is used.
  if (changed && static_cast<std::uint32_t>(std::clamp(v, lo, hi)) != value) {
    value = static_cast<std::uint32_t>(std::clamp(v, lo, hi));
    return true;
  }
  return false;
}

// A drop-down over a fixed array, for texts and numbers alike; true only when a different option
// is picked. The closed text comes from the value itself, so a stored value that is not among the
// options is still shown, with no row highlighted.
template <class T, std::size_t N>
bool combo(const char* id, const char* closed_prefix, T& value, const T (&options)[N]) {
  bool changed = false;
  std::string preview;
  // Chosen at compile time because std::to_string does not accept a std::string, so an ordinary if
  // would not compile.
  if constexpr (std::is_same_v<T, std::string>)
    preview = std::string(closed_prefix) + value;
  else
    preview = std::string(closed_prefix) + std::to_string(value);
  ImGui::SetNextItemWidth(-1);
  const bool open = ImGui::BeginCombo(id, preview.c_str());
  ui::probe::record(ui::probe::Item::Kind::Text, preview, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (open) {
    for (const T& o : options) {
      std::string text;
      if constexpr (std::is_same_v<T, std::string>)
        text = o;
      else
        text = std::to_string(o);
      const bool picked = ImGui::Selectable(text.c_str(), o == value);
      ui::probe::record(ui::probe::Item::Kind::Text, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      if (picked && !(o == value)) {
        value = o;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

}  // namespace

void draw_capture_timing_section(settings_ui::TimingPreferences& t, bool& changed) {
  // The |= always evaluates its right side, so every slider is drawn; a short-circuiting || would
  // leave out those after the first change.
  changed |= slider("Get Ready Delay", "##get-ready", t.getReadyDelaySec, 0, 10);
  changed |= slider("Countdown Timer", "##countdown", t.countdownTimerSec, 0, 7);
  changed |= slider("Between Photos", "##between", t.betweenPhotosSec, 0, 10);
  changed |= slider("After Last Photo", "##after-last", t.afterLastPhotoSec, 0, 10);
}

void draw_result_timing_section(settings_ui::TimingPreferences& t, bool& changed) {
  static const std::uint32_t kFps[] = {24, 30, 60};
  static const std::string kModes[] = {"auto", "next", "shutter"};
  changed |= slider("Retake Delay", "##retake", t.retakeDelaySec, 0, 5);
  changed |= slider("Result Timeout", "##result-timeout", t.resultIdleTimeoutSec, 0, 30);
  // Starts at 1 where the other rails start at 0, so a recording of no length cannot be picked.
  changed |= slider("Video Record", "##video-record", t.videoRecordDurationSec, 1, 10);
  ui::section_separator();
  changed |= combo("##timing-video-fps", "Video FPS \u00b7 ", t.videoRecordFps, kFps);
  changed |= combo("##timing-next-photo-mode", "Next Photo Mode \u00b7 ", t.nextPhotoMode, kModes);
}

bool show_timing_editor(settings_ui::TimingPreferences& t) {
  bool changed = false;
  two_columns(
      [&] {
        ui::section_card("Capture", std::string_view("seconds"), [&] { draw_capture_timing_section(t, changed); });
        ui::space(8);
      },
      [&] {
        ui::section_card("Result & video", std::nullopt, [&] { draw_result_timing_section(t, changed); });
        ui::space(8);
      });
  return changed;
}

std::optional<TimingAction> draw_timing_page(const TimingPageView& view, settings_ui::TimingPreferences& timing) {
  std::optional<TimingAction> action;
  ui::settings_page_heading("timing");
  if (show_timing_editor(timing)) action = SaveTimingChange{};
  if (!view.status.empty()) ui::label(view.status);
  return action;
}

std::optional<CustomClipAction> draw_custom_clip_row_actions(const CustomClipRowView& view) {
  std::optional<CustomClipAction> action;
  // The button labels are the same in each row, so the clip number keeps their ImGui ids apart.
  ImGui::PushID(view.n);
  if (guest::action_button("\u25b6 Preview", 110, 30, view.clip_exists)) action = PreviewCustomClip{view.n};
  ImGui::SameLine();
  if (guest::action_button("Choose MP3", 110, 30, !view.preview_mode)) action = ChooseCustomClip{view.n};
  ImGui::PopID();
  return action;
}

}  // namespace views::timing
