#pragma once
// The device settings pages of this machine: Timing, Sound, Kiosk and Camera.
#include <string>

#include "app/app.h"
#include "app/kiosk_page.h"

namespace app {

// Draws the page when `page_id` is one of "timing", "sound", "kiosk", "camera"; false otherwise.
bool draw_device_settings_page(App& app, Frame& frame, const std::string& page_id);

}  // namespace app
