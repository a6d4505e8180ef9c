#pragma once
// The presses of a Video AI Result's video card (views/modes/video_ai/video_ai_result_card.h).
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "views/modes/video_ai/video_ai_result_card.h"

namespace app {

// A press of a Video AI Result's video card, reported on the status line ("Opened Video AI Result",
// "Saved video: …", "Opened video folder", or the failure).
void apply_video_ai_card_action(App& app, const std::filesystem::path& video, const guest::VideoAiCardAction& action);
// What the action did, as the status text it shows (nothing: a cancelled dialog).
std::optional<std::string> video_ai_card_action_text(const std::filesystem::path& video,
                                                     const guest::VideoAiCardAction& action);

}  // namespace app
