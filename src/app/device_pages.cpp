/*
 * Compares the page id with the four device pages, draws the one that matches exactly, and for an
 * unknown id draws nothing and returns false.
 */
#include "app/device_pages.h"

#include "app/camera_page.h"
#include "app/sound_page.h"
#include "app/timing_page.h"

namespace app {

bool draw_device_settings_page(App& app, Frame& frame, const std::string& page_id) {
  if (page_id == "kiosk") {
    draw_kiosk_page(app, frame);
    return true;
  }
  if (page_id == "timing") {
    draw_timing_page(app);
    return true;
  }
  if (page_id == "sound") {
    draw_sound_page(app, frame);
    return true;
  }
  if (page_id == "camera") {
    draw_camera_page(app, frame);
    return true;
  }
  return false;
}

}  // namespace app
