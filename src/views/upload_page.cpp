/*
 * Draws the upload queue page from a view record and hands back at most one requested action per
 * call, leaving the queue itself unchanged. The filter, count and page helpers work on plain
 * values, and the job helpers turn a stored status into a title, tone, step count and button row.
 * One optional action is passed by reference through the section drawers, so a later click in the
 * same pass overwrites an earlier one. A missing sign-in, a read error and a first look each end
 * the page early, before the tiles, filter, pager and cards are drawn.
 */
#include "views/upload_page.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <imgui.h>

#include "base/textutil.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::upload {

bool upload_matches_filter(std::string_view filter, const upload_queue::UploadJob& job) {
  if (filter == "done") return job.status == "completed";
  if (filter == "attention") return job.status == "failed" || job.status == "blocked";
  return true;
}

std::vector<upload_queue::UploadJob> filter_uploads_by_status(const std::vector<upload_queue::UploadJob>& jobs,
                                                              std::string_view filter) {
  std::vector<upload_queue::UploadJob> out;
  for (const auto& j : jobs)
    if (upload_matches_filter(filter, j)) out.push_back(j);
  return out;
}

// A job stays in this count when it moves from pending to uploading, and drops out once it takes
// any other status.
std::size_t count_waiting_uploads(const std::vector<upload_queue::UploadJob>& jobs) {
  return static_cast<std::size_t>(std::count_if(
      jobs.begin(), jobs.end(), [](const auto& j) { return j.status == "pending" || j.status == "uploading"; }));
}
std::size_t count_failed_uploads(const std::vector<upload_queue::UploadJob>& jobs) {
  return static_cast<std::size_t>(
      std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.status == "failed"; }));
}
std::size_t count_completed_uploads(const std::vector<upload_queue::UploadJob>& jobs) {
  return static_cast<std::size_t>(
      std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.status == "completed"; }));
}

// Adding 23 before the integer division rounds up: 24 matches give 47 / 24 = 1 and 25 give 48 / 24
// = 2. No matches give 23 / 24 = 0, which max lifts to 1.
std::uint32_t upload_page_count(std::size_t matching) {
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, (matching + kUploadsPerPage - 1) / kUploadsPerPage));
}

// Pages count from 1, and the count is expected to be at least 1, as upload_page_count returns it.
// Page 5 of 3 becomes 3, for instance when a queue has shrunk since the page was chosen.
std::uint32_t clamp_upload_page(std::uint32_t page, std::uint32_t count) {
  if (page == 0) return 1;
  return std::min(page, count);
}

ui::Tone upload_status_tone(std::string_view status) {
  if (status == "failed" || status == "blocked") return ui::Tone::Danger;
  if (status == "completed") return ui::Tone::Success;
  if (status == "uploading") return ui::Tone::Warning;
  return ui::Tone::Neutral;
}

std::string upload_job_title(const upload_queue::UploadJob& job) {
  if (!job.print_id.empty()) return job.print_id;
  std::string name = job.result_path.filename().string();
  // ImGui text is UTF-8, while a file name can hold other bytes, so such a name is passed over in
  // favour of the mode.
  if (!name.empty() && textutil::valid_utf8(name)) return name;
  return job.mode;
}

// The total is 1 or 2 and never 0, which the card's division for the bar relies on.
UploadSteps upload_steps(const upload_queue::UploadJob& job) {
  const bool one_file = upload_queue::is_single_step_mode(job.mode);
  UploadSteps s;
  s.total = one_file ? 1 : 2;
  if (job.status == "completed") {
    s.done = s.total;
  } else {
    // A remote result id counts as the first step: a two-step job that fails after getting one
    // shows 1/2, and without one 0/2. A one-step job with an id shows 1/1 even before its status
    // is completed.
    s.done = job.remote_result_id ? 1 : 0;
  }
  return s;
}

std::vector<UploadJobButton> upload_job_buttons(const upload_queue::UploadJob& job, bool confirm_remove) {
  using D = UploadJobButton::Does;
  const bool failed = job.status == "failed";
  // Uploading, completed and blocked jobs get no row at all, whatever confirm_remove says.
  if (!failed && job.status != "pending") return {};
  std::vector<UploadJobButton> out;
  if (failed) out.push_back({"Retry upload", D::Retry, false});
  // Asking for removal swaps one button for two and leaves Retry in front. A failed job goes from
  // Retry, Remove to Retry, Confirm Remove, Keep; a pending one from Cancel to Confirm Remove,
  // Keep.
  if (!confirm_remove) {
    out.push_back({failed ? "Remove failed upload" : "Cancel queued upload", D::AskRemove, false});
  } else {
    out.push_back({"Confirm Remove", D::Remove, true});
    out.push_back({"Keep", D::Keep, false});
  }
  return out;
}

namespace {

void labelled_bar(float fraction, const std::string& text) {
  ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(-1, 0), text.c_str());
  // The rectangle calls describe the last item submitted, so this must directly follow the
  // progress bar.
  ui::probe::record(ui::probe::Item::Kind::Text, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace

// The card's job pointer must not be null, as it is dereferenced without a check.
void draw_upload_jobs_section(const UploadJobCard& card, bool actions_allowed, std::optional<UploadAction>& action) {
  using D = UploadJobButton::Does;
  const upload_queue::UploadJob& job = *card.job;
  // Cards repeat the same button texts, so the job id on ImGui's ID stack keeps their widgets
  // apart. Nothing may return before the matching PopID.
  ImGui::PushID(job.id.c_str());
  ui::label(upload_job_title(job), ui::TextLook{14, true, ui::colour::kText});
  ImGui::SameLine();
  ui::status_pill(ui::upper(job.status), upload_status_tone(job.status));
  const std::string what =
      job.original_paths.empty() ? job.mode : fmt::format("{} local original(s)", job.original_paths.size());
  ui::caption_owned(fmt::format("Event {} \u00b7 {} \u00b7 {} attempt(s)", job.event_id, what, job.attempts));
  ui::space(6);
  const UploadSteps steps = upload_steps(job);
  labelled_bar(static_cast<float>(steps.done) / static_cast<float>(steps.total),
               fmt::format("{}/{} upload steps", steps.done, steps.total));
  if (job.status == "uploading") {
    // Clamped before both uses so that the bar and its text agree: 130 reads as 100% on a full
    // bar.
    const int p = std::clamp(card.progress, 0, 100);
    labelled_bar(static_cast<float>(p) / 100.0f, fmt::format("{}% uploaded", p));
  }
  if (job.error && !job.error->empty()) ui::label(*job.error, ui::TextLook{ui::kBodySize, false, ui::colour::kDanger});
  if (actions_allowed) {
    // The question appears only when there are buttons to answer it. If a job starts uploading
    // while its removal awaits confirmation, the row is empty and the question goes too.
    if (card.confirm_remove && !upload_job_buttons(job, true).empty()) {
      ui::label("Remove upload job? Local Result stays saved.",
                ui::TextLook{ui::kBodySize, false, ui::colour::kWarning});
    }
    bool first = true;
    for (const UploadJobButton& b : upload_job_buttons(job, card.confirm_remove)) {
      if (!first) ImGui::SameLine();
      first = false;
      // A press does not end the loop, so the remaining buttons are still drawn in that frame.
      // Each action holds its own copy of the job id and does not depend on the view afterwards.
      if (!ui::add(b.danger ? ui::danger_button(b.text) : ui::button(b.text)).clicked) continue;
      switch (b.does) {
        case D::Retry:
          action = RetryUpload{job.id};
          break;
        case D::AskRemove:
          action = AskRemoveUpload{job.id};
          break;
        case D::Remove:
          action = RemoveUpload{job.id};
          break;
        case D::Keep:
          action = KeepUpload{};
          break;
      }
    }
  }
  ImGui::PopID();
}

void draw_retry_all_uploads(std::size_t failed, bool actions_allowed, std::optional<UploadAction>& action) {
  if (ui::add_button_enabled(actions_allowed && failed > 0, "Retry All").clicked) action = RetryFailedUploads{};
}

void draw_upload_summary(const UploadPageView& view, std::optional<UploadAction>& action) {
  ui::stat_tile("Waiting", std::to_string(view.waiting));
  ImGui::SameLine();
  ui::stat_tile("Needs attention", std::to_string(view.failed));
  ImGui::SameLine();
  ui::stat_tile("Completed", std::to_string(view.completed));
  ImGui::SameLine();
  draw_retry_all_uploads(view.failed, view.actions_allowed, action);
}

void draw_upload_filter(std::string_view filter, std::optional<UploadAction>& action) {
  struct Chip {
    const char* text;
    const char* key;
  };
  bool first = true;
  for (const Chip& c : {Chip{"All uploads", "all"}, Chip{"Needs attention", "attention"}, Chip{"Uploaded", "done"}}) {
    if (!first) ImGui::SameLine();
    first = false;
    // The comparison is by text, so a filter that matches none of the three keys leaves every chip
    // unhighlighted.
    ui::Button b = filter == c.key ? ui::primary_button(c.text) : ui::button(c.text);
    if (ui::add(b).clicked) action = ShowUploadFilter{c.key};
  }
}

void draw_upload_pager(std::uint32_t page, std::uint32_t pages, std::optional<UploadAction>& action) {
  if (pages <= 1) return;
  // Requiring page 2 or more keeps the unsigned subtraction from going below page 1.
  if (ui::add_button_enabled(page >= 2, "Previous").clicked) action = ShowUploadPage{page - 1};
  ImGui::SameLine();
  ui::status_pill(fmt::format("PAGE {} / {}", page, pages), ui::Tone::Neutral);
  ImGui::SameLine();
  if (ui::add_button_enabled(page < pages, "Next").clicked) action = ShowUploadPage{page + 1};
}

std::optional<UploadAction> draw_upload_page(const UploadPageView& view) {
  std::optional<UploadAction> action;
  ui::settings_page_heading("upload");
  ui::caption("Photo results are saved locally. Open the results folder from History.");
  ui::caption(
      "When the queue nears its size limit, the oldest uploaded jobs leave it; their Results stay saved and in "
      "History.");
  if (!view.signed_in) {
    ui::info_card("Sign in to view Upload Queue", "The queue is stored per account on this computer.");
    return action;
  }
  if (view.read_error) {
    ui::notice_line("Could not read Upload Queue: " + *view.read_error, ui::Tone::Danger);
    return action;
  }
  if (view.looking) return action;

  draw_upload_summary(view, action);
  ui::space(8);
  draw_upload_filter(view.filter, action);
  draw_upload_pager(view.page, view.pages, action);
  ui::space(8);

  if (view.cards.empty()) {
    ui::info_card("No uploads in this view", "Finished Results are queued here after a session.");
  }
  for (const UploadJobCard& card : view.cards) {
    ui::plain_card([&] { draw_upload_jobs_section(card, view.actions_allowed, action); });
    ui::space(8);
  }

  if (!view.status.empty()) {
    // The tone follows the wording: a status line that begins with "Could not" is Danger and any
    // other is Success, so rewording a message can change its colour.
    ui::notice_line(view.status, view.status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success);
  }
  return action;
}

}  // namespace views::upload
