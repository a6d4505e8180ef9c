#pragma once
// The operator workspace: which panels a frame shows (update-required screen, sign-in screen, or the
// signed-in workspace with top bar, sidebar and page area), and the record the workspace keeps in App.
//
// The workspace reads the rest of App through a `WorkspaceView` filled once a frame, changes its own
// record in place, and hands everything that belongs to another area (sign-in, sync, sign-out of the
// account, preparing an Event, releasing previews) back as `WorkspaceRequests`, which
// `app::apply_workspace_requests` (src/app) carries out after the panels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/kiosk.h"

namespace app {

// The workspace's area of App.
struct WorkspaceArea {
  bool reset_dialog = false;                 // "Reset all machine settings?" is open
  bool mode_chooser_shown = false;           // the booth's mode chooser overlay (cleared on entering the booth)
  kiosk::KioskState kiosk;                   // kiosk settings in force and the operator lock
  std::optional<std::string> kiosk_account;  // the account whose kiosk settings are in force
};

struct AccountSummary {
  std::int64_t days_left = 0;
  bool subscription_active = false;
  std::int64_t ai_credits = 0;
  double storage_left_gb = 0;
  bool storage_unlimited = false;
};

// What the booth session tells the workspace.
struct BoothSessionView {
  std::string event_id;
  bool horoscope_result = false;                // Horoscope mode in its result phase
  std::optional<std::string> horoscope_job_id;  // the session's Horoscope job
};

// The rest of App as the workspace sees it in one frame.
struct WorkspaceView {
  const std::string& page_id;
  const std::string& main_status;
  std::string& top_bar_status;  // the top bar's own status line ("Status: …" from the account refresh)
  std::string& email;           // sign-in form fields
  std::string& password;
  bool preview_mode = false;
  std::optional<std::pair<std::string, std::string>> update_required;  // (current, latest)
  bool signed_in = false;
  std::optional<std::string> account_id;
  bool online = false;
  std::optional<AccountSummary> account_summary;
  std::string content_version;
  std::string update_notice;     // "Update 1.2.3 is ready and installs when the booth closes"
  std::string database_failure;  // why the database could not be opened, while it cannot
  std::string active_event_id;
  const std::vector<nlohmann::json>* cached_events = nullptr;  // Event records, or null
  std::optional<BoothSessionView> booth;
  bool sign_in_busy = false;
  bool desktop_sync_busy = false;
  bool events_busy = false;
  bool cloud_templates_busy = false;
  // Draws the guest booth page into the page area (the booth's own area); nothing when empty.
  std::function<void()> draw_booth;
  // Draws the body of a settings page that another area owns (the Templates page …); false when
  // `page_id` is none of theirs and the page shows its heading only.
  std::function<bool(const std::string& page_id)> draw_page;
  // The workspace changes the page id and the main status line only through these (App's page id,
  // and app::set_status); a change takes effect at once, so the rest of the frame sees it.
  std::function<void(std::string)> go_to_page;
  std::function<void(std::string)> set_main_status;
  // Removes the machine settings documents of the reset (app::remove_machine_settings).
  std::function<core::Status()> remove_machine_documents;
};

// Window commands in the order sent.
struct WindowCommand {
  enum class Kind { Close, Fullscreen, Decorations, CursorVisible };
  Kind kind = Kind::Close;
  bool on = true;
  bool operator==(const WindowCommand&) const = default;
};

struct EmailSignIn {
  std::string email;     // trimmed copy of the field
  std::string password;  // taken out of the field
};

// What the workspace asks of other areas in one frame.
struct WorkspaceRequests {
  std::optional<EmailSignIn> email_sign_in;
  bool google_sign_in = false;
  bool refresh = false;                             // clear the last sync time, start the desktop sync
  bool sign_out = false;                            // forget the account (the workspace already reset its part)
  std::optional<nlohmann::json> prepare_event;      // start the Cloud Templates job for this Event
  std::optional<std::string> horoscope_upload_job;  // queue that Horoscope Result's Gallery upload
  bool release_history_preview = false;
  bool release_face_swap_preview = false;
  bool reset_settings_in_memory = false;  // machine documents removed: put every area's defaults back
  std::vector<WindowCommand> commands;
  bool repaint = false;

  void send(WindowCommand::Kind kind, bool on = true) { commands.push_back({kind, on}); }
};

// Sends the kiosk window state: full screen on, decorations off, pointer unless hidden on launch.
void enter_kiosk_window(kiosk::KioskState& kiosk, WorkspaceRequests& out);
// Full screen off, decorations on, pointer visible.
void leave_kiosk_window(WorkspaceRequests& out);

// Damage the operator must hear of, in the Danger tone above the sign-in screen and the operator
// pages (never on the guest booth): a kiosk document that could not be read, a database that could not
// be opened. Nothing when there is none.
void draw_damage_reports(const WorkspaceArea& area, const WorkspaceView& view);

// One frame of the workspace: picks the panels and draws them into full-window ImGui windows.
void draw_workspace_frame(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);

// Panel bodies (each drawn inside its panel window).
void draw_app_nav_panel(bool operator_lock, WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void draw_app_nav_body(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void draw_workspace_panel(WorkspaceArea& area, WorkspaceView& view, bool operator_lock, WorkspaceRequests& out);

// Sign-in and update-required screens.
void draw_update_required_panel(WorkspaceView& view);
void draw_update_required_screen(const std::string& current, const std::string& latest);
void draw_update_required_card();
void draw_sign_in_panel(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void draw_sign_in_screen(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void draw_sign_in_form(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
// The product's web site, opened by "Open download page".
const char* product_website_link();

// Top bar, its row and its actions.
struct TopBarActions {
  bool refresh = false, sign_out = false, close = false;
};
void draw_top_bar(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void draw_top_bar_row(WorkspaceArea& area, WorkspaceView& view, TopBarActions& actions, WorkspaceRequests& out);
// The "Reset all machine settings?" modal, while the reset dialog flag is set. The top bar owns it; it is
// drawn after the panels so that it sits above them.
void draw_reset_dialog(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
void launch_booth(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
// The workspace's part of signing out: kiosk window state, status texts; asks for the rest.
void sign_out_account(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);
// The reset of all machine settings: removes the documents, then the workspace's own defaults; asks
// the other areas for theirs. Returns the top bar's text.
std::string reset_machine_settings(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out);

// Central panel.
void draw_central_panel(WorkspaceArea& area, WorkspaceView& view, bool operator_lock, WorkspaceRequests& out);
void draw_operator_lock(WorkspaceArea& area, WorkspaceRequests& out);
void draw_unknown_page();

// The status texts' tone rule of the top bar: Warning for "Status:…", Accent otherwise.
bool top_bar_status_is_warning(const std::string& text);

}  // namespace app
