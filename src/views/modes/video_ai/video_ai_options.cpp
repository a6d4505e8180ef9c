// The Video AI page's option lists.
#include "views/modes/video_ai/video_ai_options.h"

namespace settings_ui {

using SV = Option<std::string_view>;

namespace {

// In each pair the first string is the settings value and the second its label; the page compares
// against "speech" to decide whether the voice fields show.
constexpr SV kVideoAiAudio[] = {{"original", "Original audio"}, {"speech", "Text to speech + Lip Sync"}};
constexpr SV kVideoAiVoice[] = {{"thai-male", "Thai · Male"},
                                {"thai-female", "Thai · Female"},
                                {"english-male", "English · Male"},
                                {"english-female", "English · Female"}};

}  // namespace

bool video_ai_audio_options(std::string& field) { return plain_option_list<std::string_view>(kVideoAiAudio, field); }
// Lets the page turn a stored voice into its label; the span points at static storage, so it stays
// valid.
std::span<const SV> video_ai_voice_option_table() { return kVideoAiVoice; }
bool video_ai_voice_options(std::string& field) { return plain_option_list<std::string_view>(kVideoAiVoice, field); }

}  // namespace settings_ui
