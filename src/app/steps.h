#pragma once
// The steps of construction and of the per-frame update, one function each, grouped by the area
// that fills them in (src/app/steps_<area>.cpp). app::new_app and app::update call them in their
// fixed order; never change the order here.
#include <string_view>

#include "app/app.h"
#include "app/frame.h"

namespace ui {
struct BakedFonts;
}

namespace app {

// ---- construction hooks (app::new_app), each falls back to its defaults silently ----
void construct_settings_pages(App& app);  // timing, kiosk (machine document), sound
void construct_cameras(App& app);         // live-view settings, selected camera, webcam settings
void construct_results(App& app);         // default effects settings
// (then each mode's construction, in the registry's order: construct_modes, app/modes/registry.h)
// The welcome screen's and the print settings are read with the other settings records
// (load_settings_records, app/construct.cpp).

// Preview mode (steps_account / steps_templates / steps_workspace).
void preview_sample_account(App& app);    // sample account, Events, active and selected Event
void preview_sample_templates(App& app);  // the three sample Templates and their preview textures
// "photoTemplates" or a mode's "<kind>Templates" (views/modes/mode_views.h): the first sample Event's
// booth settings into the template tabs.
void preview_open_template_tab(App& app, std::string_view kind);
bool is_operator_page_id(std::string_view page_id);
// Outside preview mode: the account restore job (fills sign_in_rx, "Restoring account…").
void start_account_restore(App& app);

// Run by the window's creator before the App is built: the theme, then the start-button fonts.
void install_theme_and_fonts();
// The same fonts baked without a context (start-up bakes them while the window opens), then
// installed with the theme on the current context.
ui::BakedFonts bake_theme_fonts();
void install_theme_and_fonts(ui::BakedFonts fonts);

// ---- per-frame update (app::update), in this order ----
// 1
void frame_kiosk_close_guard(App& app, Frame& frame);  // only outside preview mode, while the kiosk window flag is set
// 2
void poll_sign_in_rx(App& app, Frame& frame);
void poll_events_rx(App& app, Frame& frame);
void poll_cloud_templates_rx(App& app, Frame& frame);
void poll_template_work_rx(App& app, Frame& frame);
void poll_printers_rx(App& app, Frame& frame);
void poll_cameras_rx(App& app, Frame& frame);
void poll_insta360_rx(App& app, Frame& frame);
// 3, 4, 5
void frame_drop_camera_test_texture(App& app, Frame& frame);
void poll_camera_test_rx(App& app, Frame& frame);
void poll_camera_settings_session(App& app, Frame& frame);
void frame_live_view_housekeeping(App& app, Frame& frame);
// 6, 7
void poll_print_submit_rx(App& app, Frame& frame);
void poll_print_authorization_rx(App& app, Frame& frame);
void frame_print_queue_resume(App& app, Frame& frame);  // skipped in preview mode
// 8 (shell)
void poll_update_rx(App& app, Frame& frame);
// 9
void frame_job_resumption(App& app,
                          Frame& frame);  // skipped in preview mode; the modes' jobs_busy and resume_waiting_job
// 10 (shell)
void frame_activation_poll(App& app, Frame& frame);
// 11
void frame_local_share_guard(App& app, Frame& frame);
void frame_public_gallery_guard(App& app, Frame& frame);
// 12 (the modes: FramePlace::Exports), 13, 14, 15
void frame_queue_mode_results(App& app, Frame& frame);  // the modes (FramePlace::QueueResults)
void poll_heartbeat_rx(App& app, Frame& frame);
void poll_upload_run_rx(App& app, Frame& frame);
void frame_upload_restart_or_heartbeat(App& app, Frame& frame);  // skipped in preview mode
// 16
void poll_spooler_list_rx(App& app, Frame& frame);
void poll_spooler_command_rx(App& app, Frame& frame);
void poll_billing_rx(App& app, Frame& frame);
void poll_desktop_sync_rx(App& app, Frame& frame);
void poll_public_gallery_rx(App& app, Frame& frame);
// 17
void frame_video_preview(App& app, Frame& frame);
// 18: the modes (FramePlace::Catalogs, then FramePlace::Progress)
// 19
void frame_windows_queue_refresh(App& app, Frame& frame);
// 20
void poll_capture_rx(App& app, Frame& frame);
void poll_compose_result_rx(App& app, Frame& frame);
// then the modes (FramePlace::Clips)
// 21 (shell)
void frame_capture_flash(App& app, Frame& frame);
// 22: the modes (FramePlace::CaptureJobs, FramePlace::Jobs, FramePlace::LateJobs)
// 23, 24: the modes (FramePlace::ResumeOpenJobs, FramePlace::FramePolls)
// 25: the update-required screen (shell decides, the workspace draws), then the sign-in screen;
// either calls frame.end().
void draw_update_required_screen(App& app, Frame& frame, const std::string& current, const std::string& required);
void frame_sign_in_screen(App& app, Frame& frame);
// 26
void frame_account_switch(App& app, Frame& frame);
// 27 (the shell stores the focus state afterwards)
void frame_focus_refresh(App& app, Frame& frame);
void frame_mode_page_refreshes(App& app, Frame& frame);  // the modes (FramePlace::PageRefreshes, ProcessingRefreshes)
void frame_billing_page_refreshes(App& app, Frame& frame);
// 28
void frame_screen_saver_and_panels(App& app, Frame& frame);

}  // namespace app
