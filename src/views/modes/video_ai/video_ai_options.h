#pragma once
// The Video AI page's option lists: the audio mode and the text-to-speech voice.
#include <span>
#include <string>
#include <string_view>

#include "views/settings_options.h"

namespace settings_ui {

bool video_ai_audio_options(std::string& field);
std::span<const Option<std::string_view>> video_ai_voice_option_table();
bool video_ai_voice_options(std::string& field);

}  // namespace settings_ui
