// Construction and per-frame steps of the AI, face-swap, Video AI and Horoscope modes.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void construct_modes(App&) {}
void frame_job_resumption(App&, Frame&) {}
void poll_ai_catalog_rx(App&, Frame&) {}
void poll_face_swap_styles_rx(App&, Frame&) {}
void poll_face_swap_settings_rx(App&, Frame&) {}
void drain_ai_progress_rx(App&, Frame&) {}
void poll_ai_processing_rx(App&, Frame&) {}
void poll_face_swap_capture_rx(App&, Frame&) {}
void poll_video_ai_rx(App&, Frame&) {}
void poll_video_ai_gallery_rx(App&, Frame&) {}
void poll_horoscope_job_rx(App&, Frame&) {}
void poll_horoscope_run_rx(App&, Frame&) {}
void poll_card_layout_load_rx(App&, Frame&) {}
void poll_card_layout_save_rx(App&, Frame&) {}
void poll_face_swap_run_rx(App&, Frame&) {}
void poll_horoscope_settings_rx(App&, Frame&) {}
void poll_card_back_rx(App&, Frame&) {}
void frame_resume_open_mode_jobs(App&, Frame&) {}
void poll_face_swap_frame_preview_rx(App&, Frame&) {}
void poll_face_swap_frame_rx(App&, Frame&) {}
void frame_mode_page_refreshes(App&, Frame&) {}

}  // namespace app
