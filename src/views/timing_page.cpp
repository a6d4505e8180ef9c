#include "views/timing_page.h"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <type_traits>

#include "views/guest_widgets.h"

namespace views::timing {

namespace {

bool slider(const char* label, std::uint32_t& value, int lo, int hi) {
  int v = static_cast<int>(value);
  ImGui::SetNextItemWidth(-1);
  bool changed = ImGui::SliderInt(label, &v, lo, hi, "%d", ImGuiSliderFlags_AlwaysClamp);
  if (changed) value = static_cast<std::uint32_t>(std::clamp(v, lo, hi));
  return changed;
}

template <class T, std::size_t N>
bool combo(const char* id, const char* closed_prefix, T& value, const T (&options)[N]) {
  bool changed = false;
  std::string preview;
  if constexpr (std::is_same_v<T, std::string>)
    preview = std::string(closed_prefix) + value;
  else
    preview = std::string(closed_prefix) + std::to_string(value);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo(id, preview.c_str())) {
    for (const T& o : options) {
      std::string text;
      if constexpr (std::is_same_v<T, std::string>)
        text = o;
      else
        text = std::to_string(o);
      if (ImGui::Selectable(text.c_str(), o == value) && !(o == value)) {
        value = o;
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

void card(const char* title, const char* caption, float width, const std::function<void()>& body) {
  ImGui::BeginChild(title, ImVec2(width, 0), true,
                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::TextUnformatted(title);
  if (caption) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s", caption);
  }
  ImGui::Dummy(ImVec2(0, 8));
  body();
  ImGui::EndChild();
}

}  // namespace

void draw_capture_timing_section(settings_ui::TimingPreferences& t, bool& changed) {
  ImGui::TextUnformatted("Get Ready Delay");
  changed |= slider("##get-ready", t.getReadyDelaySec, 0, 10);
  ImGui::TextUnformatted("Countdown Timer");
  changed |= slider("##countdown", t.countdownTimerSec, 0, 7);
  ImGui::TextUnformatted("Between Photos");
  changed |= slider("##between", t.betweenPhotosSec, 0, 10);
  ImGui::TextUnformatted("After Last Photo");
  changed |= slider("##after-last", t.afterLastPhotoSec, 0, 10);
}

void draw_result_timing_section(settings_ui::TimingPreferences& t, bool& changed) {
  static const std::uint32_t kFps[] = {24, 30, 60};
  static const std::string kModes[] = {"auto", "next", "shutter"};
  ImGui::TextUnformatted("Retake Delay");
  changed |= slider("##retake", t.retakeDelaySec, 0, 5);
  ImGui::TextUnformatted("Result Timeout");
  changed |= slider("##result-timeout", t.resultIdleTimeoutSec, 0, 30);
  ImGui::TextUnformatted("Video Record");
  changed |= slider("##video-record", t.videoRecordDurationSec, 1, 10);
  changed |= combo("##timing-video-fps", "Video FPS \u00b7 ", t.videoRecordFps, kFps);
  changed |= combo("##timing-next-photo-mode", "Next Photo Mode \u00b7 ", t.nextPhotoMode, kModes);
}

bool show_timing_editor(settings_ui::TimingPreferences& t) {
  bool changed = false;
  float avail = ImGui::GetContentRegionAvail().x;
  float col = (avail - 12) / 2;
  card("Capture", "seconds", col, [&] { draw_capture_timing_section(t, changed); });
  ImGui::SameLine(0, 12);
  card("Result & video", nullptr, col, [&] { draw_result_timing_section(t, changed); });
  return changed;
}

std::optional<TimingAction> draw_timing_page(const TimingPageView& view, settings_ui::TimingPreferences& timing) {
  std::optional<TimingAction> action;
  ImGui::TextUnformatted("Timing");
  ImGui::TextDisabled("Countdowns, capture pacing and idle timeout for this machine");
  ImGui::Dummy(ImVec2(0, 16));
  if (show_timing_editor(timing)) action = SaveTimingChange{};
  if (!view.status.empty()) ImGui::TextWrapped("%s", view.status.c_str());
  return action;
}

std::optional<CustomClipAction> draw_custom_clip_row_actions(const CustomClipRowView& view) {
  std::optional<CustomClipAction> action;
  ImGui::PushID(view.n);
  if (guest::action_button("\u25b6 Preview", 110, 30, view.clip_exists)) action = PreviewCustomClip{view.n};
  ImGui::SameLine();
  if (guest::action_button("Choose MP3", 110, 30, !view.preview_mode)) action = ChooseCustomClip{view.n};
  ImGui::PopID();
  return action;
}

}  // namespace views::timing
