/*
 * Draws the Print Queue page from a view record and turns clicks into a single optional action.
 * Small pure functions decide what a job's state means: its counter, its view, its tone, its
 * buttons and the help for an unknown outcome; the drawing functions below only render those
 * decisions. One action variable is passed by reference through the toolbar, the counters and each
 * job card, so a later click in the same frame replaces an earlier one. The stored jobs are read
 * here and not changed.
 */
#include "views/print_queue_page.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "print/print_dnp.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::printing {

using print_queue::JobStatus;
using print_queue::PrintJob;

// A job being submitted still counts as waiting. Failed, cancelled and unknown jobs are in neither
// this counter nor the submitted one, so the two need not add up to the number of jobs.
std::size_t count_waiting_print_jobs(const std::vector<PrintJob>& jobs) {
  return static_cast<std::size_t>(std::count_if(jobs.begin(), jobs.end(), [](const PrintJob& j) {
    return j.status == JobStatus::Queued || j.status == JobStatus::Submitting;
  }));
}

std::size_t count_submitted_print_jobs(const std::vector<PrintJob>& jobs) {
  return static_cast<std::size_t>(
      std::count_if(jobs.begin(), jobs.end(), [](const PrintJob& j) { return j.status == JobStatus::Submitted; }));
}

// Comparing the two booleans puts each job in exactly one view: a failed job gives false == false
// and shows in the queue view, a submitted one gives true == true and shows in the history.
bool print_job_listed(const PrintJob& job, bool history) { return (job.status == JobStatus::Submitted) == history; }

bool has_visible_print_jobs(const std::vector<PrintJob>& jobs, bool history) {
  return std::any_of(jobs.begin(), jobs.end(), [&](const PrintJob& j) { return print_job_listed(j, history); });
}

ui::Tone print_job_status_tone(JobStatus status) {
  switch (status) {
    case JobStatus::Queued:
    case JobStatus::Submitting:
      return ui::Tone::Neutral;
    case JobStatus::Submitted:
      return ui::Tone::Success;
    case JobStatus::Failed:
    case JobStatus::Cancelled:
      return ui::Tone::Danger;
    case JobStatus::Unknown:
      return ui::Tone::Warning;
  }
  // Without a default label compilers can warn when a new status is not handled; this return
  // covers a value outside the listed ones.
  return ui::Tone::Neutral;
}

std::string print_job_method_caption(const PrintJob& job) {
  // The IPP route takes precedence: fit and colour management are not mentioned for such a job
  // even when they are set.
  if (job.ipp_endpoint) return "DNP network submission (IPP)";
  std::string text(print_queue::fit_label(job.fit));
  if (job.color_management) text += " \u00b7 Little CMS color management";
  return text;
}

// The views in the returned buttons point at string literals, so they stay valid after the call.
// Text built at run time would dangle here.
std::vector<PrintJobButton> print_job_buttons(const PrintJob& job) {
  const PrintJobButton remove{"Remove", "remove", true, {}};
  switch (job.status) {
    case JobStatus::Queued:
      return {{"Cancel queued job", "cancel", true, {}}};
    case JobStatus::Failed:
    case JobStatus::Cancelled:
      return {{"Retry", "retry", false, {}}, remove};
    // The job may have reached the printer, so a retry risks a second copy. The button says where
    // to look first, the network printer for IPP or the system queue otherwise, and its tooltip
    // gives the reason.
    case JobStatus::Unknown:
      if (job.ipp_endpoint)
        return {
            {"Retry (check network printer first)", "retry", false, "The printer may already have accepted this job."},
            remove};
      return {{"Retry (check Print System Queue first)", "retry", false,
               "The print system may already have accepted this job. Retrying can print another copy."},
              remove};
    case JobStatus::Submitting:
    case JobStatus::Submitted:
      break;
  }
  return {};
}

// The order of the checks matters: an IPP job returns before the DNP strip helper is considered.
UnknownJobHelp unknown_job_help(const PrintJob& job) {
  if (job.status != JobStatus::Unknown) return UnknownJobHelp::None;
  if (job.ipp_endpoint) return UnknownJobHelp::CopyIppJobName;
  // A 4x6 job without a DNP cut mode is exempt from the helper case: it gets the document name to
  // copy, while the same paper with a cut mode gets the note about the missing spool job ID if the
  // printer uses the helper.
  const bool plain_4x6 = job.paper == print_queue::PrintPaper::Photo4x6 && !job.dnp_cut_mode;
  if (print::uses_dnp_strip_helper(job.printer, job.paper) && !plain_4x6) return UnknownJobHelp::DnpHelperNoSpoolId;
  return UnknownJobHelp::CopyDocumentNameAndOpen;
}

namespace {

void draw_unknown_print_job_help(const PrintJob& job, std::optional<PrintQueueAction>& action) {
  const std::string name = print_queue::print_document_name(job.id);
  switch (unknown_job_help(job)) {
    case UnknownJobHelp::None:
      return;
    case UnknownJobHelp::CopyIppJobName:
      if (ui::add_button("Copy IPP job name").clicked) action = CopyPrintJobName{name, false};
      return;
    case UnknownJobHelp::DnpHelperNoSpoolId:
      ui::caption("DNP helper did not report a spool job ID.");
      if (ui::add_button("Open Print System Queue").clicked) action = OpenWindowsQueue{};
      return;
    case UnknownJobHelp::CopyDocumentNameAndOpen:
      ui::caption_owned(name);
      if (ui::add_button("Copy document name and open Print System Queue").clicked)
        action = CopyPrintJobName{name, true};
      return;
  }
}

void draw_print_job_header(const PrintJob& job) {
  std::string name = job.result_path.filename().string();
  // A path that is empty or ends in a separator has no file name, so the heading falls back to a
  // fixed word.
  if (name.empty()) name = "Result";
  ui::label(name, ui::TextLook{14, true, ui::colour::kText});
  ImGui::SameLine();
  ui::status_pill(ui::upper(print_queue::status_text(job.status)), print_job_status_tone(job.status));
}

void draw_print_job_actions(const PrintJob& job, std::optional<PrintQueueAction>& action) {
  bool first = true;
  for (const PrintJobButton& b : print_job_buttons(job)) {
    if (!first) ImGui::SameLine();
    first = false;
    const ui::Response r = ui::add(b.danger ? ui::danger_button(b.text) : ui::button(b.text));
    // A string_view need not end in a null character, so its length is passed as the precision.
    if (!b.hover.empty() && r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(b.hover.size()), b.hover.data());
    if (r.clicked) action = PrintJobAction{std::string(b.action), job.id};
  }
}

}  // namespace

void draw_print_queue_jobs_section(const PrintJob& job, bool actions_allowed, std::optional<PrintQueueAction>& action) {
  // Cards repeat button texts such as "Retry" and "Remove"; the job id keeps their ImGui ids
  // apart.
  ImGui::PushID(job.id.c_str());
  draw_print_job_header(job);
  ui::caption_owned(fmt::format("{} \u00b7 {} copy/copies \u00b7 {} attempt(s) \u00b7 {}", job.printer, job.copies,
                                job.attempts, print_queue::paper_label(job.paper)));
  ui::caption_owned(print_job_method_caption(job));
  if (job.error && !job.error->empty()) ui::dot_label(*job.error, ui::colour::kDanger);
  if (job.spool_job_id) ui::caption_owned(fmt::format("Print system job #{}", *job.spool_job_id));
  // Drawn before the permission check, so copying a name or opening the queue still works in
  // preview mode and during a submission; neither changes a job.
  draw_unknown_print_job_help(job, action);
  if (actions_allowed) draw_print_job_actions(job, action);
  ImGui::PopID();
}

bool print_queue_actions_allowed(const PrintQueuePageView& view) { return !view.preview_mode && !view.submit_running; }

void draw_print_queue_pause_button(bool enabled, bool paused, std::optional<PrintQueueAction>& action) {
  // The action carries the wanted state, not a toggle: a paused queue shows "Resume Queue" and
  // sends false.
  if (ui::add_button_enabled(enabled, paused ? "Resume Queue" : "Pause Queue").clicked)
    action = SetPrintQueuePaused{!paused};
}

// The toolbar row: the history toggle and the selected printer.
void draw_print_queue_toolbar(const PrintQueuePageView& view, std::optional<PrintQueueAction>& action) {
  if (ui::add_button(view.history ? "Back to Print Queue" : "Print History").clicked) action = TogglePrintHistory{};
  ImGui::SameLine();
  if (view.printer) {
    ui::status_pill("PRINTER \u00b7 " + *view.printer, ui::Tone::Info);
  } else {
    ui::status_pill("PRINTER \u00b7 None", ui::Tone::Warning);
  }
}

// The counter row: Waiting, Submitted and Saved jobs, the pause button and the paused notice.
void draw_print_queue_summary(const PrintQueuePageView& view, std::optional<PrintQueueAction>& action) {
  ui::stat_tile("Waiting", std::to_string(view.waiting));
  ImGui::SameLine();
  ui::stat_tile("Submitted", std::to_string(view.submitted));
  ImGui::SameLine();
  ui::stat_tile("Saved jobs", std::to_string(view.saved));
  ImGui::SameLine();
  draw_print_queue_pause_button(print_queue_actions_allowed(view), view.paused, action);
  if (view.paused) ui::notice_line("Print Queue is paused. New Results wait until it resumes.", ui::Tone::Warning);
}

std::optional<PrintQueueAction> draw_print_queue_page(const PrintQueuePageView& view) {
  std::optional<PrintQueueAction> action;
  ui::settings_page_heading("printQueue");
  draw_print_queue_toolbar(view, action);
  if (!view.signed_in) {
    ui::info_card("Sign in to view this account's Print Queue", "Queues are stored per account on this computer.");
    // The toolbar is already drawn, so a click on the history toggle is still returned from this
    // and the other early exits.
    return action;
  }
  if (view.read_error) {
    ui::notice_line("Could not read Print Queue: " + *view.read_error, ui::Tone::Danger);
    return action;
  }
  if (view.looking) return action;
  draw_print_queue_summary(view, action);
  ui::space(8);
  if (view.listed.empty()) {
    if (view.history) {
      ui::info_card("No submitted print jobs yet", "Submitted jobs appear here after printing.");
    } else {
      ui::info_card("Queue is clear", "Results sent to a printer appear here.");
    }
  }
  const bool allowed = print_queue_actions_allowed(view);
  for (const std::uint32_t at : view.listed) {
    // Each entry is a position in all_jobs and must be below its size, as the span's index
    // operator is not required to check it. Both spans therefore have to come from the same load
    // of the queue.
    ui::plain_card([&] { draw_print_queue_jobs_section(view.all_jobs[at], allowed, action); });
    ui::space(8);
  }
  // The tone depends on the wording: a status that starts with exactly "Could not" is shown as an
  // error, any other text as a success.
  if (!view.status.empty())
    ui::notice_line(view.status, view.status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success);
  return action;
}

}  // namespace views::printing
