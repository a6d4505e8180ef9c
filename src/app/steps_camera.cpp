// Construction and per-frame steps of cameras and live view.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void construct_cameras(App&) {}
void poll_cameras_rx(App&, Frame&) {}
void poll_insta360_rx(App&, Frame&) {}
void frame_drop_camera_test_texture(App&, Frame&) {}
void poll_camera_test_rx(App&, Frame&) {}
void poll_camera_settings_session(App&, Frame&) {}
void frame_live_view_housekeeping(App&, Frame&) {}
void frame_video_preview(App&, Frame&) {}

}  // namespace app
