// Construction and per-frame steps of the workspace frame: the theme, the update-required and
// sign-in screens, and the signed-in workspace (top bar, sidebar, page area). The workspace draws
// from a view of App and hands back requests, which the functions below carry out; the page area
// draws the page of the page table (`kPageRoutes`) for the page id.
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "app/booth_page.h"
#include "app/camera_page.h"
#include "app/effects_pages.h"
#include "app/history_page.h"
#include "app/jobs_account.h"
#include "app/jobs_camera.h"
#include "app/jobs_events.h"
#include "app/jobs_templates.h"
#include "app/kiosk_page.h"
#include "app/machine_reset.h"
#include "app/modes/registry.h"
#include "app/print_queue_page.h"
#include "app/printer_page.h"
#include "app/processing_page.h"
#include "app/screen_page.h"
#include "app/screen_saver.h"
#include "app/sound_page.h"
#include "app/steps.h"
#include "app/templates_page.h"
#include "app/timing_page.h"
#include "app/upload_page.h"
#include "app/workspace_steps.h"
#include "booth/screen.h"
#include "booth/sound.h"
#include "booth/timing.h"
#include "camera/live_view.h"
#include "core/core.h"
#include "core/kiosk.h"
#include "platform/window.h"
#include "store/store.h"
#include "ui/pages.h"
#include "ui/persist.h"
#include "ui/theme.h"
#include "views/welcome.h"
#include "views/workspace.h"

namespace app {

namespace {

platform::ViewportCommand to_viewport(const WindowCommand& c) {
  switch (c.kind) {
    case WindowCommand::Kind::Close:
      return platform::ViewportCommand::close();
    case WindowCommand::Kind::Fullscreen:
      return platform::ViewportCommand::fullscreen(c.on);
    case WindowCommand::Kind::Decorations:
      return platform::ViewportCommand::decorations(c.on);
    case WindowCommand::Kind::CursorVisible:
      return platform::ViewportCommand::cursor_visible(c.on);
  }
  return platform::ViewportCommand::close();
}

}  // namespace

std::optional<AccountSummary> account_summary_from_quota(const nlohmann::json& quota) {
  if (!quota.is_object()) return std::nullopt;
  auto sub = quota.find("subscription");
  auto storage = quota.find("storage");
  auto credits = quota.find("aiCredits");
  if (sub == quota.end() || storage == quota.end() || credits == quota.end()) return std::nullopt;
  if (!sub->is_object() || !storage->is_object() || !credits->is_object()) return std::nullopt;
  AccountSummary s;
  auto number = [](const nlohmann::json& o, const char* key) -> std::optional<double> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto flag = [](const nlohmann::json& o, const char* key) -> std::optional<bool> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  auto days = number(*sub, "daysRemaining");
  auto active = flag(*sub, "active");
  auto left = number(*storage, "remaining");
  auto unlimited = flag(*storage, "unlimited");
  auto remaining = number(*credits, "remaining");
  if (!days || !active || !left || !unlimited || !remaining) return std::nullopt;
  s.days_left = static_cast<std::int64_t>(*days);
  s.subscription_active = *active;
  s.storage_left_gb = *left;
  s.storage_unlimited = *unlimited;
  s.ai_credits = static_cast<std::int64_t>(*remaining);
  return s;
}

void sign_out_account_state(App& app) {
  modes_signed_out(app);  // each mode's running work stops (its saved work resumes later)
  // The saved session goes first; the account is forgotten in memory whatever that gives.
  if (auto done = auth::sign_out(); !done)
    set_status(app, "Could not clear saved session: " + api::api_error_display(done.error()));
  else
    set_status(app, "");
  AccountArea& a = app.account;
  AccountArea fresh;
  fresh.account_epoch = a.account_epoch + 1;  // answers of the old account's jobs are dropped
  fresh.sign_in_email = std::move(a.sign_in_email);
  a = std::move(fresh);
}

namespace {

// ---- what the workspace reads of the account area ----
void fill_account_view(App& app, WorkspaceView& view) {
  const AccountArea& a = app.account;
  // Preview mode stands for a signed-in sample account until the sample account fills the area.
  view.signed_in = signed_in(a) || app.shell.preview_mode;
  view.account_id = a.account_id;
  view.online = a.backend_online;
  view.content_version = a.content_version;
  if (a.quota) view.account_summary = account_summary_from_quota(*a.quota);
  view.active_event_id = a.active_event_id;
  view.cached_events = &a.events;
  view.sign_in_busy = a.sign_in_rx.has_value();
  view.desktop_sync_busy = a.desktop_sync_rx.has_value();
  view.cloud_templates_busy = app.templates.cloud_templates_rx.has_value();
  // EVENTS and TEMPLATES AREAS: the Events and Cloud Templates job slots, once they land.
  view.events_busy = app.events.events_rx.has_value();
}

// The booth session's Event id and the Result job its mode hands on when the booth page is left.
void fill_booth_view(App& app, WorkspaceView& view) {
  const auto& s = app.booth.session;
  if (!s) return;
  BoothSessionView b;
  b.event_id = s->config.event_id;
  if (const ModeHooks* m = session_mode_hooks(app); m && m->booth_hand_off_job)
    b.hand_off_job = m->booth_hand_off_job(app);
  view.booth = std::move(b);
}

// The sign-in, refresh and sign-out requests. Sign-out: the account's own state here; the AI run
// stop flag, the other areas' job results, per-account defaults, the video preview and the booth
// session are theirs to drop (MODES, TEMPLATES, BOOTH AREAS: add them here as they land).
void apply_account_requests(App& app, Frame&, WorkspaceRequests& out) {
  if (out.email_sign_in) {
    app.account.sign_in_email = out.email_sign_in->email;
    app.account.sign_in_password = std::move(out.email_sign_in->password);
    start_email_sign_in(app);
  }
  if (out.google_sign_in) start_google_sign_in(app);
  if (out.refresh) {
    app.account.desktop_sync_at.reset();
    start_desktop_sync(app);
  }
  if (out.sign_out) {
    sign_out_account_state(app);
    app.templates = TemplatesArea{};  // lists, selection, dialogs, previews; the automatic load runs again
  }
}

// Preparing the Event for the booth (app::start_cloud_templates), the booth session's Result
// handed on by its mode, releasing preview images (the History page's, the modes' pages').
void apply_other_area_requests(App& app, Frame&, WorkspaceRequests& out) {
  if (out.hand_off_job)
    if (const ModeHooks* m = session_mode_hooks(app); m && m->hand_off_result)
      m->hand_off_result(app, *out.hand_off_job);
  if (out.prepare_event) start_cloud_templates(app, CloudPrepareEvent{std::move(*out.prepare_event)});
  if (out.release_history_preview) app.events.history_preview.reset();
  if (out.page_picked) modes_page_switched(app, *out.page_picked);
}

// After a reset the timing, screen, live view and sound settings in memory go back to their
// defaults, then each mode's (its settings reset hook), and the in-app video preview stops.
void apply_settings_reset(App& app, Frame&) {
  app.settings.timing = settings_ui::default_timing_preferences();
  app.settings.welcome_screen = screen::default_screen_settings();
  app.shell.screen_tab = "welcome";
  app.settings.live_view_settings = live_view::default_live_view_settings();
  app.settings.sound = sound::default_sound_settings();
  modes_settings_reset(app);
  stop_video_preview(app);
}

WorkspaceView workspace_view(App& app) {
  WorkspaceView view{app.shell.page_id, app.shell.status};
  view.top_bar_status = app.account.operator_status;
  view.preview_mode = app.shell.preview_mode;
  view.update_notice = app.update.update_status;
  view.database_failure = store::open_failure().value_or("");
  fill_account_view(app, view);
  fill_booth_view(app, view);
  return view;
}

// The page switch and the status texts a panel asked for; taken at once, so that the panels and the
// page drawn after it in the same frame see them.
void take_navigation(App& app, WorkspaceRequests& out) {
  if (out.go_to_page) app.shell.page_id = *std::exchange(out.go_to_page, std::nullopt);
  if (out.main_status) set_status(app, *std::exchange(out.main_status, std::nullopt));
  if (out.top_bar_status) app.account.operator_status = *std::exchange(out.top_bar_status, std::nullopt);
}

void apply_workspace_requests(App& app, Frame& frame, WorkspaceRequests& out) {
  apply_workspace_own_requests(app.workspace, app.account.account_id, app.account.active_event_id, out);
  take_navigation(app, out);
  apply_account_requests(app, frame, out);
  apply_other_area_requests(app, frame, out);
  if (out.reset_settings_in_memory) apply_settings_reset(app, frame);
  for (const auto& c : out.commands) frame.send(to_viewport(c));
  if (out.repaint) frame.request_repaint_after(std::chrono::milliseconds(16));
}

// A new account session puts that account's kiosk settings in force (the fallback and its status
// text when they cannot be read).
void take_on_account_kiosk_settings(App& app) {
  const auto& id = app.account.account_id;
  if (!id || !signed_in(app.account) || app.workspace.kiosk_account == id) return;
  app.workspace.kiosk_account = id;
  kiosk::apply_account_kiosk_settings(app.workspace.kiosk, *id);
}

// The operator pages and the booth, one row each: the page area draws the row of the page id. A
// mode's own page (its identity's `page_id`) comes from the modes' list (app/modes/registry.h).
struct PageRoute {
  std::string_view page_id;
  void (*draw)(App& app, Frame& frame, bool operator_lock);
};

constexpr PageRoute kPageRoutes[] = {
    {"booth", [](App& a, Frame& f, bool lock) { draw_booth_page(a, f, lock); }},
    {"upload", [](App& a, Frame& f, bool) { draw_upload_page(a, f); }},
    {"printQueue", [](App& a, Frame& f, bool) { draw_print_queue_page(a, f); }},
    {"windowsQueue", [](App& a, Frame&, bool) { draw_windows_queue_page(a); }},
    {"screen", [](App& a, Frame& f, bool) { draw_screen_page(a, f); }},
    {"templates", [](App& a, Frame&, bool) { draw_templates_page(a); }},
    {"processing", [](App& a, Frame&, bool) { show_processing_page(a); }},
    {"printer", [](App& a, Frame& f, bool) { draw_printer_page(a, f); }},
    {"filters", [](App& a, Frame&, bool) { run_effects_pages(a, "filters"); }},
    {"stickers", [](App& a, Frame&, bool) { run_effects_pages(a, "stickers"); }},
    {"camera", [](App& a, Frame& f, bool) { draw_camera_page(a, f); }},
    {"kiosk", [](App& a, Frame& f, bool) { draw_kiosk_page(a, f); }},
    {"sound", [](App& a, Frame& f, bool) { draw_sound_page(a, f); }},
    {"timing", [](App& a, Frame&, bool) { draw_timing_page(a); }},
    {"events",
     [](App& a, Frame& f, bool) {
       ui::settings_page_heading("events");
       run_events_page(a, f);
     }},
    {"history", [](App& a, Frame&, bool) { draw_history_page(a); }},
    {"billing", [](App& a, Frame&, bool) { run_billing_page(a); }},
    {"packages", [](App& a, Frame&, bool) { run_packages_page(a); }},
};

const PageRoute* page_route(std::string_view page_id) {
  for (const PageRoute& route : kPageRoutes)
    if (route.page_id == page_id) return &route;
  return nullptr;
}

void run_workspace_frame(App& app, Frame& frame, WorkspaceView& view) {
  take_on_account_kiosk_settings(app);
  poll_kiosk_save(app, frame);
  const bool lock = kiosk::operator_lock(app.workspace.kiosk, app.shell.preview_mode);
  WorkspaceRequests out;
  if (view.signed_in && !view.update_required) poll_workspace_unlock(app.workspace, out);
  auto draw_page = [&app, &frame, &out, lock](const std::string& page_id) {
    take_navigation(app, out);
    if (const PageRoute* route = page_route(page_id)) {
      route->draw(app, frame, lock);
      return true;
    }
    return run_mode_settings_page(app, frame, page_id);
  };
  draw_workspace_frame(app.workspace, app.account.sign_in_email, app.account.sign_in_password, view, out, draw_page);
  apply_workspace_requests(app, frame, out);
}

}  // namespace

void enter_booth(App& app, Frame& frame) {
  WorkspaceRequests out;
  enter_booth(app.workspace, app.shell.preview_mode, out);
  apply_workspace_requests(app, frame, out);
}

void poll_workspace_unlock(WorkspaceArea& area, WorkspaceRequests& out) {
  // A finished unlock check is taken in on any page. While a check runs, and once more in the frame
  // that takes its outcome, the window repaints: the unlocked page or the refusal is drawn at once,
  // not at the next input.
  const bool checking = area.kiosk.unlock_job.has_value();
  if (kiosk::poll_unlock(area.kiosk)) leave_kiosk_window(out);
  if (checking) out.repaint = true;
}

std::string reset_machine_settings(WorkspaceArea& area, const std::optional<std::string>& account_id,
                                   std::string_view active_event_id, WorkspaceRequests& out) {
  if (auto removed = remove_machine_settings(account_id, active_event_id); !removed) return removed.error().text;
  reset_workspace_settings(area, out);
  return "Machine settings reset to defaults";
}

void apply_workspace_own_requests(WorkspaceArea& area, const std::optional<std::string>& account_id,
                                  std::string_view active_event_id, WorkspaceRequests& out) {
  if (std::exchange(out.unlock, false)) kiosk::submit_unlock(area.kiosk);
  if (std::exchange(out.reset_machine, false))
    out.top_bar_status = reset_machine_settings(area, account_id, active_event_id, out);
}

bool is_operator_page_id(std::string_view page_id) { return ui::settings_page_row(page_id) != nullptr; }

ui::BakedFonts bake_theme_fonts() {
  ui::BakedFonts fonts = views::welcome::start_fonts_unbaked();
  // As the build baked them; baked here only in a program that does not carry them.
  if (!ui::load_baked_fonts(fonts, ui::built_in_baked_fonts())) ui::bake_fonts(fonts);
  return fonts;
}

void install_theme_and_fonts() { install_theme_and_fonts(bake_theme_fonts()); }

void install_theme_and_fonts(ui::BakedFonts fonts) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return;
  views::welcome::StartButtonFonts start = std::move(fonts.added);
  ui::apply_theme(ctx, std::move(fonts));
  views::welcome::use_start_button_fonts(ctx, std::move(start));
  // The toolkit keeps its memory (the sidebar groups' open state) between runs in the data folder,
  // read and written by us as bytes, never opened by the toolkit (a FIFO there would hang it).
  if (auto dir = core::app_data_dir()) ui::keep_gui_state_at(*dir / "gui-state.ini");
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
  if (frame_screen_saver(app, frame)) {
    frame.end();
    return;
  }
  WorkspaceView view = workspace_view(app);
  run_workspace_frame(app, frame, view);
}

}  // namespace app
