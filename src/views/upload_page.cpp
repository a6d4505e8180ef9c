#include "views/upload_page.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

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

std::uint32_t upload_page_count(std::size_t matching) {
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, (matching + kUploadsPerPage - 1) / kUploadsPerPage));
}

std::uint32_t clamp_upload_page(std::uint32_t page, std::uint32_t count) {
  if (page == 0) return 1;
  return std::min(page, count);
}

ui::Tone upload_status_tone(std::string_view status) {
  if (status == "completed") return ui::Tone::Success;
  if (status == "failed" || status == "blocked") return ui::Tone::Danger;
  if (status == "uploading") return ui::Tone::Accent;
  return ui::Tone::Neutral;
}

void draw_upload_job(const UploadJobCard& card, bool preview_mode, std::optional<UploadAction>& action) {
  const upload_queue::UploadJob& job = *card.job;
  ui::label(job.id, ui::TextLook{ui::kBodySize, true});
  ui::status_pill(job.status, upload_status_tone(job.status));
  ImGui::SameLine();
  ui::caption_owned(fmt::format("{} · attempts {}", job.mode, job.attempts));
  if (job.status == "uploading") {
    const int p = card.progress;
    ImGui::ProgressBar(static_cast<float>(std::clamp(p, 0, 100)) / 100.0f, ImVec2(-1, 6), "");
    ui::caption_owned(fmt::format("{}% uploaded", p));
  }
  if (job.error) ui::notice_line(*job.error, ui::Tone::Danger);
  const bool busy = preview_mode || job.status == "uploading";
  // Only a waiting or failed job can be retried or removed (the queue keeps the others).
  const bool removable = job.status == "pending" || job.status == "failed";
  ImGui::PushID(job.id.c_str());
  if (job.status == "failed" && ui::add_button_enabled(!busy, "Retry").clicked) action = RetryUpload{job.id};
  if (removable && card.confirm_remove) {
    ImGui::SameLine();
    if (ui::add(ui::danger_button("Confirm remove"), !busy).clicked) action = RemoveUpload{job.id};
  } else if (removable && !busy) {
    ImGui::SameLine();
    if (ui::add_button("Remove").clicked) action = AskRemoveUpload{job.id};
  }
  ImGui::PopID();
}

std::optional<UploadAction> draw_upload_page(const UploadPageView& view) {
  std::optional<UploadAction> action;
  ui::settings_page_heading("upload");
  ui::caption("Photo results are saved locally. Open the results folder from History.");
  if (!view.signed_in) {
    ui::info_card("Sign in to view Upload Queue", "The queue is stored per account on this computer.");
    return action;
  }
  if (view.read_error) {
    ui::notice_line("Could not read Upload Queue: " + *view.read_error, ui::Tone::Danger);
    return action;
  }

  ui::stat_tile("Waiting", std::to_string(view.waiting));
  ImGui::SameLine();
  ui::stat_tile("Needs attention", std::to_string(view.failed));
  ImGui::SameLine();
  ui::stat_tile("Completed", std::to_string(view.completed));
  ImGui::SameLine();
  if (ui::add_button_enabled(!view.preview_mode && view.failed > 0, "Retry failed").clicked)
    action = RetryFailedUploads{};
  ui::space(8);

  struct Chip {
    const char* text;
    const char* key;
  };
  bool first = true;
  for (const Chip& c : {Chip{"All uploads", "all"}, Chip{"Needs attention", "attention"}, Chip{"Uploaded", "done"}}) {
    if (!first) ImGui::SameLine();
    first = false;
    ui::Button b = view.filter == c.key ? ui::primary_button(c.text) : ui::button(c.text);
    if (ui::add(b).clicked) action = ShowUploadFilter{c.key};
  }

  if (view.pages > 1) {
    if (ui::add_button_enabled(view.page >= 2, "Previous").clicked) action = ShowUploadPage{view.page - 1};
    ImGui::SameLine();
    ui::status_pill(fmt::format("PAGE {} / {}", view.page, view.pages), ui::Tone::Neutral);
    ImGui::SameLine();
    if (ui::add_button_enabled(view.page < view.pages, "Next").clicked) action = ShowUploadPage{view.page + 1};
  }
  ui::space(8);

  if (view.cards.empty()) {
    ui::info_card("No uploads in this view", "Finished Results are queued here after a session.");
  }
  for (const UploadJobCard& card : view.cards) {
    ui::plain_card([&] { draw_upload_job(card, view.preview_mode, action); });
    ui::space(8);
  }

  if (!view.status.empty()) {
    ui::notice_line(view.status, view.status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success);
  }
  return action;
}

}  // namespace views::upload
