#pragma once
// The Sound settings page: the countdown voice preset and switch, the custom MP3 clips 1–7 and the
// active Event's test countdown. Every control's effect goes out as an action.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "booth/sound.h"
#include "ui/cards.h"

namespace views::sound_page {

struct SoundPageView {
  bool preview_mode = false;
  const std::string& status;  // the main status line
  const sound::SoundSettings& settings;
  std::array<bool, 7> clip_present{};  // custom clip n + 1 is imported (false without a data folder)
  bool has_active_event = false;       // the active Event id is not empty
  // The test countdown: the number on screen while it runs, or "COUNTDOWN COMPLETE" in its last frame.
  std::optional<std::uint32_t> countdown_shown;
  bool countdown_complete = false;
};

struct SetSoundEnabled {  // "Enable countdown sound"
  bool enabled = true;
};
struct ChooseSoundPreset {  // a preset row
  std::string preset;
};
struct PreviewVoice {};  // "Preview voice (3)"
struct PreviewClip {     // "▶ Preview" of clip n
  int n = 1;
};
struct ChooseClip {  // "Choose MP3" of clip n
  int n = 1;
};
struct TestCountdown {};  // "Test active Event countdown"
using SoundAction =
    std::variant<SetSoundEnabled, ChooseSoundPreset, PreviewVoice, PreviewClip, ChooseClip, TestCountdown>;

// The status line's tone: Danger for "Could not …" and "Select …", Accent otherwise.
ui::Tone sound_status_tone(std::string_view status);

// The page for the page id "sound".
std::optional<SoundAction> draw_sound_page(const SoundPageView& view);
void draw_sound_preset_section(const SoundPageView& view, std::optional<SoundAction>& action);
void draw_custom_sound_clips_section(const SoundPageView& view, std::optional<SoundAction>& action);
// One row of "Custom MP3" (number `n`, 1 to 7): its name, READY / NO SOUND, its two buttons.
void draw_custom_sound_clip_row(const SoundPageView& view, int n, std::optional<SoundAction>& action);
// The two equal columns below the heading: "Countdown voice" and "Custom MP3".
void draw_sound_columns(const SoundPageView& view, std::optional<SoundAction>& action);
void draw_countdown_test_section(const SoundPageView& view, std::optional<SoundAction>& action);

}  // namespace views::sound_page
