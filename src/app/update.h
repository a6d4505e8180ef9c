#pragma once
// The per-frame update: the one operation through which the window loop drives App. Called once
// per frame on the GUI thread inside an ImGui frame; never blocks.
#include "app/app.h"
#include "app/frame.h"

namespace app {

void update(App& app, Frame& frame);

// The activation poll runs at most this often.
inline constexpr std::chrono::milliseconds kActivationPollInterval{500};

// Gives a windowed App its watch for activation requests: a second start wakes the window, and an
// idle window draws nothing to look for one.
void attach_activation_watch(App& app);

}  // namespace app
