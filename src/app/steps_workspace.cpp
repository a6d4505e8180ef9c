// Construction and per-frame steps of the workspace frame: the theme, the update-required and
// sign-in screens, and the signed-in workspace (top bar, sidebar, page area). The workspace draws
// from a view of App and hands back requests; what belongs to other areas is carried out by the
// small functions at the end of this file, which those areas fill in as they land.
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/steps.h"
#include "core.h"
#include "kiosk.h"
#include "platform/window.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "views/workspace.h"

namespace app {

namespace {

platform::ViewportCommand to_viewport(const WindowCommand& c) {
  switch (c.kind) {
    case WindowCommand::Kind::Close: return platform::ViewportCommand::close();
    case WindowCommand::Kind::Fullscreen: return platform::ViewportCommand::fullscreen(c.on);
    case WindowCommand::Kind::Decorations: return platform::ViewportCommand::decorations(c.on);
    case WindowCommand::Kind::CursorVisible: return platform::ViewportCommand::cursor_visible(c.on);
  }
  return platform::ViewportCommand::close();
}

// ---- what the workspace reads of the account area ----
// ACCOUNT AREA: fill in from the account session once it lands (session present, account id,
// online flag, account summary, content version, cached Events, active Event id, job slots busy).
// Until then preview mode stands for a signed-in sample account and nobody is signed in otherwise.
void fill_account_view(App& app, WorkspaceView& view) { view.signed_in = app.shell.preview_mode; }

// BOOTH AREA: the booth session's Event id and Horoscope result state, once the booth page lands.
void fill_booth_view(App&, WorkspaceView&) {}

// ACCOUNT AREA: carries out the sign-in, refresh and sign-out requests (app::start_email_sign_in,
// app::start_google_sign_in, app::start_desktop_sync, and the account part of sign-out: AI run
// stop flag, auth::sign_out with "Could not clear saved session: {error}", forgetting the session,
// dropping the account's job results, per-account defaults, video preview, booth session).
void apply_account_requests(App&, Frame&, WorkspaceRequests&) {}

// TEMPLATES, BOOTH, HISTORY, FACE SWAP, HOROSCOPE AREAS: preparing the Event for the booth
// (app::start_cloud_templates), the Horoscope Result upload hand-off, releasing preview images.
void apply_other_area_requests(App&, Frame&, WorkspaceRequests&) {}

// SETTINGS AREAS: after a reset the timing, screen, live view, sound, effects, AI, Horoscope and
// Video AI settings in memory go back to their defaults (each area's own default constructor), the
// camera test state and Insta360 controls too, and the in-app video preview stops.
void apply_settings_reset(App&, Frame&) {}

WorkspaceView workspace_view(App& app) {
  WorkspaceView view{app.shell.page_id, app.shell.status};
  view.preview_mode = app.shell.preview_mode;
  view.update_notice = app.update.update_status;
  fill_account_view(app, view);
  fill_booth_view(app, view);
  return view;
}

void apply_workspace_requests(App& app, Frame& frame, WorkspaceRequests& out) {
  apply_account_requests(app, frame, out);
  apply_other_area_requests(app, frame, out);
  if (out.reset_settings_in_memory) apply_settings_reset(app, frame);
  for (const auto& c : out.commands) frame.send(to_viewport(c));
  if (out.repaint) frame.request_repaint_after(std::chrono::milliseconds(16));
}

void run_workspace_frame(App& app, Frame& frame, WorkspaceView& view) {
  WorkspaceRequests out;
  draw_workspace_frame(app.workspace, view, out);
  apply_workspace_requests(app, frame, out);
}

}  // namespace

bool is_operator_page_id(std::string_view page_id) { return ui::settings_page_row(page_id) != nullptr; }

void install_theme_and_fonts() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  ui::apply_theme(ctx);
  // The toolkit keeps its memory (the sidebar groups' open state) between runs in the data folder.
  static std::string ini_path;
  if (auto dir = core::app_data_dir()) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    ini_path = (*dir / "gui-state.ini").string();
    ImGui::GetIO().IniFilename = ini_path.c_str();
  }
  kiosk::set_wake_hook(platform::wake_gui);
}

void draw_update_required_screen(App& app, Frame& frame, const std::string& current, const std::string& required) {
  WorkspaceView view = workspace_view(app);
  view.update_required = std::make_pair(current, required);
  run_workspace_frame(app, frame, view);
}

void frame_sign_in_screen(App& app, Frame& frame) {
  WorkspaceView view = workspace_view(app);
  if (view.signed_in) return;
  run_workspace_frame(app, frame, view);
  frame.end();
}

void frame_screen_saver_and_panels(App& app, Frame& frame) {
  WorkspaceView view = workspace_view(app);
  run_workspace_frame(app, frame, view);
}

}  // namespace app
