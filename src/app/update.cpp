#include "app/update.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "app/modes/registry.h"
#include "app/steps.h"
#include "core/install.h"

namespace app {

using namespace std::chrono_literals;

void frame_activation_poll(App& app, Frame& frame) {
  const auto& watch = app.frame.activation_watch;
  const auto& last = app.frame.activation_poll_at;
  if (last && frame.now - *last < kActivationPollInterval) {
    // A request that arrived since the last look is taken when the interval is over.
    if (watch && watch->signalled())
      frame.request_repaint_after(
          std::chrono::ceil<std::chrono::milliseconds>(kActivationPollInterval - (frame.now - *last)));
    return;
  }
  // With a watch, the file is looked for only once it has been seen to arrive.
  if (watch && !watch->take_signal()) return;
  app.frame.activation_poll_at = frame.now;
  if (install::consume_activation_request()) {
    frame.send(platform::ViewportCommand::visible(true));
    frame.send(platform::ViewportCommand::focus());
    set_status(app, "Booth brought to the front");
  }
}

void attach_activation_watch(App& app) {
  app.frame.activation_watch = install::watch_activation_requests([] { platform::wake_gui(); });
}

void frame_capture_flash(App& app, Frame& frame) {
  std::optional<Instant> until = std::exchange(app.frame.flash_until, std::nullopt);
  if (!until || app.shell.page_id != "booth" || *until <= frame.now) return;
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(*until - frame.now);
  double seconds = std::chrono::duration<double>(*until - frame.now).count();
  int alpha = std::clamp(static_cast<int>(seconds / 0.12 * 220.0), 0, 255);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::GetForegroundDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                                IM_COL32(255, 255, 255, alpha));
  frame.request_repaint_after(remaining <= 16ms ? remaining : 16ms);
  app.frame.flash_until = until;
}

void update(App& app, Frame& f) {
  App& a = app;
  const bool preview = a.shell.preview_mode;
  // 1
  if (!preview && a.workspace.kiosk.window_flag) frame_kiosk_close_guard(a, f);
  // 2
  poll_sign_in_rx(a, f);
  poll_events_rx(a, f);
  poll_cloud_templates_rx(a, f);
  poll_template_work_rx(a, f);
  poll_printers_rx(a, f);
  poll_cameras_rx(a, f);
  poll_insta360_rx(a, f);
  // 3, 4, 5
  frame_drop_camera_test_texture(a, f);
  poll_camera_test_rx(a, f);
  poll_camera_settings_session(a, f);
  frame_live_view_housekeeping(a, f);
  // 6, 7
  poll_print_submit_rx(a, f);
  poll_print_authorization_rx(a, f);
  if (!preview) frame_print_queue_resume(a, f);
  // 8, 9, 10
  poll_update_rx(a, f);
  if (!preview) frame_job_resumption(a, f);
  frame_activation_poll(a, f);
  // 11
  frame_local_share_guard(a, f);
  frame_public_gallery_guard(a, f);
  // 12, 13, 14, 15
  run_mode_steps(a, f, FramePlace::Exports);
  frame_queue_mode_results(a, f);
  poll_heartbeat_rx(a, f);
  poll_upload_run_rx(a, f);
  if (!preview) frame_upload_restart_or_heartbeat(a, f);
  // 16
  poll_spooler_list_rx(a, f);
  poll_spooler_command_rx(a, f);
  poll_billing_rx(a, f);
  poll_desktop_sync_rx(a, f);
  poll_public_gallery_rx(a, f);
  // 17
  frame_video_preview(a, f);
  // 18
  run_mode_steps(a, f, FramePlace::Catalogs);
  run_mode_steps(a, f, FramePlace::Progress);
  // 19
  frame_windows_queue_refresh(a, f);
  // 20
  poll_capture_rx(a, f);
  poll_compose_result_rx(a, f);
  run_mode_steps(a, f, FramePlace::Clips);
  // 21
  frame_capture_flash(a, f);
  // 22
  run_mode_steps(a, f, FramePlace::CaptureJobs);
  run_mode_steps(a, f, FramePlace::Jobs);
  run_mode_steps(a, f, FramePlace::LateJobs);
  // 23, 24
  run_mode_steps(a, f, FramePlace::ResumeOpenJobs);
  run_mode_steps(a, f, FramePlace::FramePolls);
  // 25: single screens end the frame
  if (a.frame.update_required) {
    auto [current, required] = *a.frame.update_required;
    draw_update_required_screen(a, f, current, required);
    f.end();
    return;
  }
  frame_sign_in_screen(a, f);
  if (f.ended) return;
  // 26
  frame_account_switch(a, f);
  // 27
  frame_focus_refresh(a, f);
  a.frame.window_focused = f.input.focused;
  frame_mode_page_refreshes(a, f);
  frame_billing_page_refreshes(a, f);
  // 28
  frame_screen_saver_and_panels(a, f);
}

}  // namespace app
