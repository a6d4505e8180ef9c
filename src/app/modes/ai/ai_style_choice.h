#pragma once
// The AI Style screen of the booth (phase AiStyles): the session's Styles drawn, the tap taken
// through the booth session.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/guest_choice.h"
#include "views/modes/ai/ai_style_choice.h"

namespace app {

void pick_ai_style(App& app, std::string_view id);
void draw_ai_style_choice(App& app);

}  // namespace app
