#pragma once
// The Video AI settings page ("reviewAi") of the active Event: the "Source video" card with its
// Import / Replace and Remove buttons, the "Audio" card (audio source, voice, speech and its
// character count), and "Save Video AI settings", enabled only for settings that pass validation.
// The page edits its copy of the settings in place and returns what the operator asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "video_ai/video_ai_settings.h"

namespace settings_ui {

enum class VideoAiPageAction : std::uint8_t { Save = 0, Import = 1, Remove = 2, None = 255 };

// "Source video selected" or "No video selected", then the format captions.
void draw_video_ai_source_section(const video_ai::VideoAiSettings& settings);
// The audio source, and in speech mode the voice, the speech field and its count.
void draw_video_ai_audio_section(video_ai::VideoAiSettings& settings);
// "Import MP4" / "Replace MP4" and "Remove video".
VideoAiPageAction draw_video_ai_source_buttons(const video_ai::VideoAiSettings& settings, bool busy);
// "<n> / 160 characters", n counted in Unicode scalar values.
std::string speech_count_text(std::string_view speech);

VideoAiPageAction draw_video_ai_page(video_ai::VideoAiSettings& settings, bool has_active_event, bool busy,
                                     std::string_view status);

}  // namespace settings_ui
