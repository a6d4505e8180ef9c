#pragma once
// The operator workspace: which panels a frame shows (update-required screen, sign-in screen, or the
// signed-in workspace with top bar, sidebar and page area), and the record the workspace keeps in App.
//
// The workspace reads the rest of App through a `WorkspaceView` of values filled once a frame, changes
// its own record and the sign-in form's fields (the account area's) in place, and hands everything else back as
// `WorkspaceRequests`: a page switch, status texts, sign-in, sync, sign-out of the account, preparing
// an Event, the PIN check, the reset of the machine settings, releasing previews. `app` carries them
// out (src/app/steps_workspace.cpp); the panels drawn after a page switch or a status change in the
// same frame already show the new page and text. The page area's body is the caller's: the central
// panel hands the page id to the `PageBody` it is given and draws only the frame around it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_box.h"
#include "core/kiosk.h"
#include "ui/draw_slot.h"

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
  // The session's Result job that its mode hands on (to the Gallery upload) when the operator
  // leaves the booth page, while the session shows it.
  std::optional<std::string> hand_off_job;
};

// The rest of App as the workspace sees it in one frame.
struct WorkspaceView {
  const std::string& page_id;
  const std::string& main_status;
  std::string top_bar_status;  // the top bar's own status line ("Status: …" from the account refresh)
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
};

// The page area's body for one page id, drawn by the caller (the application's page table) inside
// the central panel; returns false when the page id is none of its and the page shows its heading
// only. An empty slot draws no page body.
using PageBody = ui::DrawSlot<bool(const std::string& page_id)>;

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
  std::optional<std::string> go_to_page;      // the page switched to (App's page id)
  std::optional<std::string> main_status;     // the main status line's new text (app::set_status)
  std::optional<std::string> top_bar_status;  // the top bar's status line's new text
  std::optional<EmailSignIn> email_sign_in;
  bool google_sign_in = false;
  bool refresh = false;                            // clear the last sync time, start the desktop sync
  bool sign_out = false;                           // forget the account (the workspace already reset its part)
  std::optional<json_box::JsonBox> prepare_event;  // start the Cloud Templates job for this Event
  std::optional<std::string> hand_off_job;         // the booth session's Result job its mode hands on
  std::optional<std::string> page_picked;          // the sidebar row picked: the modes let go of their pages'
                                                   // images (the page id picked)
  bool unlock = false;                             // "Unlock Settings": check the typed operator PIN
  bool reset_machine = false;                      // "Reset settings" confirmed outside preview mode
  bool release_history_preview = false;
  bool reset_settings_in_memory = false;  // machine documents removed: put every area's defaults back
  std::vector<WindowCommand> commands;
  bool repaint = false;

  void send(WindowCommand::Kind kind, bool on = true) { commands.push_back({kind, on}); }
  void go_to(std::string page) { go_to_page = std::move(page); }
  void set_main_status(std::string text) { main_status = std::move(text); }
};

// The page id and main status text as this frame's panels have left them so far.
const std::string& current_page(const WorkspaceView& view, const WorkspaceRequests& out);
const std::string& current_main_status(const WorkspaceView& view, const WorkspaceRequests& out);
const std::string& current_top_bar_status(const WorkspaceView& view, const WorkspaceRequests& out);

// Sends the kiosk window state: full screen on, decorations off, pointer unless hidden on launch.
void enter_kiosk_window(kiosk::KioskState& kiosk, WorkspaceRequests& out);
// The one way onto the guest booth (a launch, direct or once the Event is prepared, and "Back to
// Booth"): page "booth", the mode chooser closed, the operator lock back on, and in kiosk mode
// (outside preview mode) the kiosk window state.
void enter_booth(WorkspaceArea& area, bool preview_mode, WorkspaceRequests& out);
// Full screen off, decorations on, pointer visible.
void leave_kiosk_window(WorkspaceRequests& out);

// Damage the operator must hear of, in the Danger tone above the sign-in screen and the operator
// pages (never on the guest booth): a kiosk document that could not be read, a database that could not
// be opened. Nothing when there is none.
void draw_damage_reports(const WorkspaceArea& area, const WorkspaceView& view);

// One frame of the workspace: picks the panels and draws them into full-window ImGui windows;
// `email` and `password` are the sign-in form's fields, `page` draws the page area's body.
void draw_workspace_frame(WorkspaceArea& area, std::string& email, std::string& password, const WorkspaceView& view,
                          WorkspaceRequests& out, PageBody page = {});

// Panel bodies (each drawn inside its panel window).
void draw_top_bar_panel(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
void draw_app_nav_panel(bool operator_lock, WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
void draw_app_nav_body(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
void draw_workspace_panel(WorkspaceArea& area, const WorkspaceView& view, bool operator_lock, WorkspaceRequests& out,
                          PageBody page);

// Sign-in and update-required screens.
void draw_update_required_panel(const WorkspaceView& view);
void draw_update_required_screen(const std::string& current, const std::string& latest);
void draw_update_required_card();
void draw_sign_in_panel(std::string& email, std::string& password, const WorkspaceView& view, WorkspaceRequests& out);
void draw_sign_in_screen(std::string& email, std::string& password, const WorkspaceView& view, WorkspaceRequests& out);
void draw_sign_in_form(std::string& email, std::string& password, const WorkspaceView& view, WorkspaceRequests& out);
// The product's web site, opened by "Open download page".
const char* product_website_link();

// Top bar, its row and its actions.
struct TopBarActions {
  bool refresh = false, sign_out = false, close = false;
};
void draw_top_bar(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
void draw_top_bar_row(WorkspaceArea& area, const WorkspaceView& view, TopBarActions& actions, WorkspaceRequests& out);
// The "Reset all machine settings?" modal, while the reset dialog flag is set. The top bar owns it; it is
// drawn after the panels so that it sits above them. Confirming asks for the reset (`reset_machine`);
// in preview mode it says why it cannot.
void draw_reset_dialog(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
void launch_booth(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
// The workspace's part of signing out: kiosk window state, status texts; asks for the rest.
void sign_out_account(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out);
// The workspace's own part of the reset of all machine settings, once its documents are removed:
// the kiosk state's defaults, the dialog closed, the window out of its kiosk state; asks the other
// areas for theirs.
void reset_workspace_settings(WorkspaceArea& area, WorkspaceRequests& out);

// Central panel: the guest booth for the page id "booth", else the operator page behind the PIN lock.
void draw_central_panel(WorkspaceArea& area, const WorkspaceView& view, bool operator_lock, WorkspaceRequests& out,
                        PageBody page);
// The PIN form; "Unlock Settings" asks for the check (`unlock`).
void draw_operator_lock(kiosk::KioskState& kiosk, WorkspaceRequests& out);
void draw_unknown_page();

// The status texts' tone rule of the top bar: Warning for "Status:…", Accent otherwise.
bool top_bar_status_is_warning(const std::string& text);

}  // namespace app
