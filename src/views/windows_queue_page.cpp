#include "views/windows_queue_page.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::printing {

namespace {

void draw_windows_job_actions(const print::WindowsQueueRow& row, const WindowsQueuePageView& view,
                              std::optional<WindowsQueueAction>& action) {
  const SpoolerJobRef ref{row.printer, row.job_id};
  const bool enabled = !view.preview_mode && !view.command_running;
  if (row.paused) {
    if (ui::add_button_enabled(enabled, "Resume job").clicked) action = RunSpoolerCommand{ref, SpoolerCommand::Resume};
    ImGui::SameLine();
  } else if (!row.printing) {
    // A job already printing is not paused: the print system would start it again later.
    if (ui::add_button_enabled(enabled, "Pause job").clicked) action = RunSpoolerCommand{ref, SpoolerCommand::Pause};
    ImGui::SameLine();
  }
  if (view.cancel_confirm != ref) {
    if (ui::add(ui::danger_button("Cancel job"), enabled).clicked) action = AskCancelSpoolerJob{ref};
    return;
  }
  ui::dot_label("Cancel this print job?", ui::colour::kWarning);
  ImGui::SameLine();
  if (ui::add(ui::danger_button("Confirm cancel"), !view.command_running).clicked)
    action = RunSpoolerCommand{ref, SpoolerCommand::Cancel};
  ImGui::SameLine();
  if (ui::add_button("Keep job").clicked) action = KeepSpoolerJob{};
}

}  // namespace

ui::Tone spooler_status_tone(std::string_view status) {
  const std::string s = ui::upper(status);
  if (s == "PAUSED") return ui::Tone::Neutral;
  if (s == "PRINTING") return ui::Tone::Warning;
  return ui::Tone::Accent;
}

void draw_windows_job_header(std::string_view document, std::string_view status) {
  ui::label(document, ui::TextLook{14, true, ui::colour::kText});
  ImGui::SameLine();
  ui::status_pill(ui::upper(status), spooler_status_tone(status));
}

void draw_windows_queue_jobs_section(const print::WindowsQueueRow& row, const WindowsQueuePageView& view,
                                     std::optional<WindowsQueueAction>& action) {
  ImGui::PushID(row.printer.c_str());
  ImGui::PushID(static_cast<int>(row.job_id));
  draw_windows_job_header(row.document, row.status);
  ui::caption_owned(
      fmt::format("{} \u00b7 job #{} \u00b7 {}/{} pages", row.printer, row.job_id, row.pages_printed, row.total_pages));
  ui::space(6);
  draw_windows_job_actions(row, view, action);
  ImGui::PopID();
  ImGui::PopID();
}

void draw_windows_queue_toolbar(const WindowsQueuePageView& view, std::optional<WindowsQueueAction>& action) {
  if (ui::add_button_enabled(!view.list_running && !view.preview_mode, "Refresh jobs").clicked)
    action = RefreshWindowsQueue{};
  ImGui::SameLine();
  ui::status_pill(fmt::format("{} SPOOL JOB(S)", view.rows.size()),
                  view.rows.empty() ? ui::Tone::Neutral : ui::Tone::Accent);
}

std::optional<WindowsQueueAction> draw_windows_queue_page(const WindowsQueuePageView& view) {
  std::optional<WindowsQueueAction> action;
  ui::settings_page_heading("windowsQueue");
  draw_windows_queue_toolbar(view, action);
  if (!view.status.empty())
    ui::notice_line(view.status, view.status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Accent);
  for (const auto& e : view.printer_errors) ui::notice_line(e, ui::Tone::Danger);
  ui::space(8);
  if (view.rows.empty())
    ui::info_card("No print system jobs", "Jobs appear here while the print system is printing a Result.");
  for (const auto& row : view.rows) {
    ui::plain_card([&] { draw_windows_queue_jobs_section(row, view, action); });
    ui::space(8);
  }
  return action;
}

}  // namespace views::printing
