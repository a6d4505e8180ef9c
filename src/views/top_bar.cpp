// The top bar of the signed-in workspace: launch booth, account status items, Refresh / Sign out /
// Close, the update notice and status line, and the reset dialog with the workspace's part of the
// reset it confirms.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/install.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/machine_reset.h"
#include "views/workspace.h"

namespace app {

namespace {

// Every row has this height whatever its items measure; FlowRow uses it for centring and for the
// step to the next row.
constexpr float kRowHeight = 34;

// Lays items out left to right on rows of 34, each item centred vertically on its row; starts a new
// row when the next item would not fit.
struct FlowRow {
  // The right edge in screen coordinates, the same system as the cursor positions it is compared
  // with.
  float right;
  // Taken from the cursor at construction, so the FlowRow must be created where the first row is
  // to start.
  float top = ImGui::GetCursorScreenPos().y;
  bool first = true;
  // Call it right before drawing an item, with the width the item will take. An item 20 high
  // starts (34 - 20) / 2 = 7 below the top of its row.
  void next(float width, float height = kRowHeight) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The first item never wraps, even when it is wider than the row. For later ones SameLine
    // first puts the cursor behind the previous item: at x 950 with the edge at 1000, a width of
    // 100 would end at 1050 and goes to a new row.
    if (!first) {
      ImGui::SameLine();
      if (w->DC.CursorPos.x + width > right) {
        w->DC.CursorPos.x = w->Pos.x + w->DC.Indent.x;
        top += kRowHeight + ImGui::GetStyle().ItemSpacing.y;
      }
    }
    first = false;
    w->DC.CursorPos.y = top + (kRowHeight - height) * 0.5f;
  }
  // Leaves the cursor under the last row.
  void finish() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorPos.x = w->Pos.x + w->DC.Indent.x;
    w->DC.CursorPos.y = top + kRowHeight + ImGui::GetStyle().ItemSpacing.y;
    // The cursor was moved by hand, so ImGui's line state still describes the last item. Resetting
    // it keeps the next widget from being aligned to that item's line.
    w->DC.CursorPosPrevLine = w->DC.CursorPos;
    w->DC.CurrLineSize = w->DC.PrevLineSize = ImVec2(0, 0);
  }
};

// The width has to be known before the pill is drawn, so it is added up from both texts and fixed
// allowances. It must be kept in step with the pill's real size, or items wrap too early or run
// over the edge.
void status_item(FlowRow& row, std::string_view label, std::string_view value, ui::Tone tone) {
  const float w = ui::text_size(label, 10.5f, true).x + 6 + ui::text_size(value, 11).x + 16;
  row.next(w, 20);
  ui::labelled_status_pill(label, value, tone);
}

float button_width(std::string_view text) { return ui::text_size(text, ui::kButtonSize).x + 28; }

std::string storage_text(double gb) {
  // Written as a negated comparison so that NaN, like a negative amount, is shown as "0.00 GB
  // left".
  if (!(gb > 0)) gb = 0;
  return fmt::format("{:.2f} GB left", gb);
}

}  // namespace

bool top_bar_status_is_warning(const std::string& text) { return text.starts_with("Status:"); }

// Launch is handled at once through launch_booth, while Refresh, Sign out and Close only set flags
// that draw_top_bar acts on once the whole row is drawn.
void draw_top_bar_row(WorkspaceArea& area, const WorkspaceView& view, TopBarActions& actions, WorkspaceRequests& out) {
  FlowRow row{ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x};
  row.next(ImMax(44.0f, button_width("\u25b6 Launch booth")));
  if (ui::stock_button("\u25b6 Launch booth").clicked) launch_booth(area, view, out);

  status_item(row, "INTERNET", view.online ? "Online" : "Offline", view.online ? ui::Tone::Success : ui::Tone::Warning);
  // Without an account summary one neutral pill stands in for the days, credits and storage pills.
  if (!view.account_summary) {
    status_item(row, "ACCOUNT", "Quota \u2014", ui::Tone::Neutral);
  } else {
    const AccountSummary& s = *view.account_summary;
    status_item(row, "DAYS",
                s.subscription_active ? fmt::format("{}", s.days_left) : fmt::format("{} (inactive)", s.days_left),
                s.subscription_active ? ui::Tone::Info : ui::Tone::Warning);
    status_item(row, "CREDITS", fmt::format("{}", s.ai_credits), ui::Tone::Info);
    // Unlimited storage counts as fine whatever the remaining figure says; otherwise nothing left
    // turns the pill to Danger.
    const bool ok = s.storage_unlimited || s.storage_left_gb > 0;
    status_item(row, "STORAGE", s.storage_unlimited ? std::string("Unlimited") : storage_text(s.storage_left_gb),
                ok ? ui::Tone::Neutral : ui::Tone::Danger);
  }
  status_item(row, "CONTENT", view.content_version.empty() ? std::string("\u2014") : view.content_version,
              ui::Tone::Neutral);
  status_item(row, "VERSION", install::kVersion, ui::Tone::Neutral);

  row.next(1, 24);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);

  row.next(button_width("Refresh"));
  if (ui::add_button_enabled(view.online && !view.preview_mode && !view.desktop_sync_busy, "Refresh").clicked)
    actions.refresh = true;
  if (!view.preview_mode) {
    const auto& k = area.kiosk;
    // Signing out also ends the kiosk window, so the button stays disabled while that window is
    // on, a PIN is required and the operator has not unlocked it.
    const bool pin_guard = k.window_flag && kiosk::pin_required(k.settings) && !k.operator_unlocked;
    row.next(button_width("Sign out"));
    if (ui::add_button_enabled(!view.events_busy && !view.cloud_templates_busy && !pin_guard, "Sign out").clicked)
      actions.sign_out = true;
  }
  row.next(button_width("Close"));
  if (ui::add_button("Close").clicked) actions.close = true;
  row.finish();
}

// The checks run in order and the first that applies decides: enter the booth, report what is in
// the way, or request preparation of the active event. Preparation does not enter the booth in
// this call.
void launch_booth(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  out.repaint = true;
  // The loaded booth must belong to the active event; one left from another event is not entered.
  // This is tested before the online check, so a booth that is already prepared also starts
  // offline.
  const bool session_ready = view.booth && view.booth->event_id == view.active_event_id;
  if (view.preview_mode || session_ready) {
    enter_booth(area, view.preview_mode, out);
    return;
  }
  if (!view.online) {
    out.go_to("events");
    out.set_main_status("Connect to the internet to prepare this Event for the Booth");
    return;
  }
  if (view.cloud_templates_busy) {
    out.set_main_status("Preparing Templates\u2026");
    return;
  }
  if (!view.active_event_id.empty() && view.cached_events) {
    for (const auto& event : *view.cached_events) {
      if (!event.is_object()) continue;
      auto id = event.find("id");
      // get_ref demands the matching type, so is_string has to be tested before it. Entries
      // without a text id are passed over.
      if (id != event.end() && id->is_string() && id->get_ref<const std::string&>() == view.active_event_id) {
        out.prepare_event = event;
        return;
      }
    }
  }
  // Reached when there is no active event, no cached list, or no entry in it with the active id.
  out.go_to("events");
  out.set_main_status("Choose an active Event in Events before launching the Booth");
}

void sign_out_account(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  (void)view;
  out.sign_out = true;
  out.top_bar_status = "";
  area.kiosk.exit_flag = false;
  area.kiosk.window_flag = false;
  leave_kiosk_window(out);
  out.repaint = true;
}

// Resets what the workspace holds in memory; the rest is left to the caller through the request
// record.
void reset_workspace_settings(WorkspaceArea& area, WorkspaceRequests& out) {
  kiosk::KioskState& k = area.kiosk;
  k.settings = settings_ui::KioskSettings{};
  k.new_pin.clear();
  k.confirm_pin.clear();
  k.pin_entry.clear();
  k.status.clear();
  k.damage.clear();
  // The unlock job and the unlocked state go together with the settings; otherwise an unlock begun
  // or gained under the old PIN would outlive it.
  k.unlock_job.reset();
  k.operator_unlocked = false;
  k.exit_flag = false;
  k.window_flag = false;
  out.reset_settings_in_memory = true;
  out.set_main_status("");
  area.reset_dialog = false;
  leave_kiosk_window(out);
}

void draw_top_bar(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  TopBarActions actions;
  draw_top_bar_row(area, view, actions, out);
  // Signing out ends the bar for this frame: the notice and status line are not drawn and the
  // other flags are not looked at.
  if (actions.sign_out) {
    sign_out_account(area, view, out);
    return;
  }
  if (!view.update_notice.empty()) ui::caption_string(view.update_notice);
  // Looked up after the row is drawn and with the request record passed in, so it runs after the
  // buttons have made their requests.
  if (const std::string& status = current_top_bar_status(view, out); !status.empty())
    ui::notice_line(status, top_bar_status_is_warning(status) ? ui::Tone::Warning : ui::Tone::Accent);
  if (actions.refresh) out.refresh = true;
  if (actions.close) out.send(WindowCommand::Kind::Close);
}

void draw_reset_dialog(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  if (!area.reset_dialog) return;
  bool close = false, confirmed = false;
  if (ui::begin_modal("reset-all-settings", 420, close)) {
    settings_ui::draw_reset_settings_dialog(confirmed, close);
    ui::end_modal(close);
  }
  // Handled outside the modal block because begin_modal receives close too and can set it even
  // when it returns false.
  if (close) area.reset_dialog = false;
  // The confirmation only leaves a request; no setting is changed here. In preview mode it becomes
  // a status text instead.
  if (confirmed) {
    if (view.preview_mode)
      out.top_bar_status = "Could not reset settings: Preview mode cannot change machine settings";
    else
      out.reset_machine = true;
  }
}

}  // namespace app
