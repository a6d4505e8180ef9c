/*
 * Draws the Sound settings page and reports what the user did as at most one action per frame.
 * draw_sound_page starts with an empty optional and passes it by reference through the two
 * columns, the clip rows and the countdown test. A control that fires overwrites it, so the last
 * one drawn wins. The view is only read here, and a change takes effect through the returned
 * action alone.
 */
#include "views/sound_page.h"

#include <imgui.h>

#include <type_traits>

#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/timing_page.h"
#include "views/two_columns.h"

namespace views::sound_page {

// The tone hangs on the wording alone, by a case-sensitive prefix, so rewording a status message
// can change its colour.
ui::Tone sound_status_tone(std::string_view status) {
  return status.starts_with("Could not") || status.starts_with("Select") ? ui::Tone::Danger : ui::Tone::Accent;
}

void draw_sound_preset_section(const SoundPageView& view, std::optional<SoundAction>& action) {
  // The checkbox writes to its argument, so it gets a copy; the settings themselves stay as they
  // are.
  bool enabled = view.settings.enabled;
  if (ui::checkbox("Enable countdown sound", enabled)) action = SetSoundEnabled{enabled};
  ui::space(6);
  for (const auto& p : sound::presets()) {
    // Selectable needs a terminated C string, which a string_view does not promise.
    const std::string label(p.label);
    if (ImGui::Selectable(label.c_str(), view.settings.preset == p.id)) action = ChooseSoundPreset{std::string(p.id)};
    // Reads the rectangle of the last item, so it has to follow the Selectable directly.
    ui::probe::record(ui::probe::Item::Kind::Button, p.label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  if (view.settings.preset != "custom") {
    ui::space(8);
    if (ui::add_button("Preview voice (3)").clicked) action = PreviewVoice{};
  }
  ui::caption("Each Event still decides whether the countdown voice plays.");
}

void draw_custom_sound_clip_row(const SoundPageView& view, int n, std::optional<SoundAction>& action) {
  // Clip numbers start at 1 and the array at 0: clip 7 sits at index 6. A number outside 1 to 7
  // would read past the array.
  const bool present = view.clip_present[static_cast<std::size_t>(n - 1)];
  // The rows draw the same widgets, and the pushed number keeps their ImGui ids apart.
  ImGui::PushID(n);
  ui::label(std::to_string(n) + ".mp3");
  ImGui::SameLine(80);
  ui::status_pill(present ? "READY" : "NO SOUND", present ? ui::Tone::Success : ui::Tone::Neutral);
  ImGui::SameLine();
  const auto row = timing::draw_custom_clip_row_actions(timing::CustomClipRowView{n, present, view.preview_mode});
  if (row)
    std::visit(
        [&](const auto& a) {
          // Whatever is not a preview becomes ChooseClip, so a further alternative in the row's
          // variant needs its own branch here.
          if constexpr (std::is_same_v<std::decay_t<decltype(a)>, timing::PreviewCustomClip>)
            action = PreviewClip{a.n};
          else
            action = ChooseClip{a.n};
        },
        *row);
  ImGui::PopID();
}

void draw_custom_sound_clips_section(const SoundPageView& view, std::optional<SoundAction>& action) {
  if (view.settings.preset != "custom") {
    ui::info_card("Custom clips are off", "Select Custom MP3 to use your own countdown sounds.");
    return;
  }
  ui::caption("Empty numbers stay silent.");
  ui::space(6);
  for (int n = 1; n <= 7; ++n) draw_custom_sound_clip_row(view, n, action);
}

void draw_countdown_test_section(const SoundPageView& view, std::optional<SoundAction>& action) {
  if (ui::add_button("Test active Event countdown").clicked) action = TestCountdown{};
  // The finished state is tested first, so it wins if a number is still set.
  if (view.countdown_complete) {
    ui::status_pill("COUNTDOWN COMPLETE", ui::Tone::Success);
  } else if (view.countdown_shown) {
    ui::TextLook look;
    look.size = 52;
    look.colour = IM_COL32(37, 99, 235, 255);
    ui::label(std::to_string(*view.countdown_shown), look);
  }
}

void draw_sound_columns(const SoundPageView& view, std::optional<SoundAction>& action) {
  two_columns(
      [&] {
        ui::section_card("Countdown voice", std::string_view("this computer"),
                         [&] { draw_sound_preset_section(view, action); });
        ui::space(8);
      },
      [&] {
        ui::section_card("Custom MP3", std::string_view("numbers 1\u20137"),
                         [&] { draw_custom_sound_clips_section(view, action); });
        ui::space(8);
      });
}

std::optional<SoundAction> draw_sound_page(const SoundPageView& view) {
  std::optional<SoundAction> action;
  ui::settings_page_heading("sound");
  draw_sound_columns(view, action);
  ui::space(10);
  ui::section_card("Test countdown", std::string_view(view.has_active_event ? "uses active Event" : "no active Event"),
                   [&] { draw_countdown_test_section(view, action); });
  ui::space(8);
  if (!view.status.empty()) {
    ui::space(6);
    ui::notice_line(view.status, sound_status_tone(view.status));
  }
  return action;
}

}  // namespace views::sound_page
