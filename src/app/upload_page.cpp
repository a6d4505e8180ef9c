#include "app/upload_page.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "core/core.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace app {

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

namespace {

ui::Tone status_tone(std::string_view status) {
  if (status == "completed") return ui::Tone::Success;
  if (status == "failed" || status == "blocked") return ui::Tone::Danger;
  if (status == "uploading") return ui::Tone::Accent;
  return ui::Tone::Neutral;
}

// The job card's body: what the job is, its state and its actions (retry, remove with confirmation).
void draw_job_body(App& app, const upload_queue::UploadJob& job, upload_queue::UploadQueue& queue, bool& changed) {
  ui::label(job.id, ui::TextLook{ui::kBodySize, true});
  ui::status_pill(job.status, status_tone(job.status));
  ImGui::SameLine();
  ui::caption_owned(fmt::format("{} · attempts {}", job.mode, job.attempts));
  if (job.status == "uploading") {
    int p = app.frame.upload_progress ? app.frame.upload_progress->load() : job.progress;
    ImGui::ProgressBar(static_cast<float>(std::clamp(p, 0, 100)) / 100.0f, ImVec2(-1, 6), "");
    ui::caption_owned(fmt::format("{}% uploaded", p));
  }
  if (job.error) ui::notice_line(*job.error, ui::Tone::Danger);
  const bool busy = app.shell.preview_mode || job.status == "uploading";
  ImGui::PushID(job.id.c_str());
  if (job.status == "failed" && ui::add_button_enabled(!busy, "Retry").clicked) {
    changed = upload_queue::retry_job(queue, job.id) || changed;
  }
  if (app.uploads.upload_remove_confirm == job.id) {
    ImGui::SameLine();
    if (ui::add(ui::danger_button("Confirm remove"), !busy).clicked) {
      changed = upload_queue::remove_job(queue, job.id) || changed;
      app.uploads.upload_remove_confirm.reset();
    }
  } else if (!busy) {
    ImGui::SameLine();
    if (ui::add_button("Remove").clicked) app.uploads.upload_remove_confirm = job.id;
  }
  ImGui::PopID();
}

}  // namespace

void draw_upload_page(App& app) {
  UploadsArea& u = app.uploads;
  ui::settings_page_heading("upload");
  ui::caption("Photo results are saved locally. Open the results folder from History.");

  const auto& account = app.account.account_id;
  if (!account) {
    ui::info_card("Sign in to view Upload Queue", "The queue is stored per account on this computer.");
    return;
  }
  auto data = core::app_data_dir();
  core::Result<upload_queue::UploadQueue> loaded =
      data ? upload_queue::load_queue(*data, *account)
           : core::Result<upload_queue::UploadQueue>(std::unexpected(data.error()));
  if (!loaded) {
    ui::notice_line("Could not read Upload Queue: " + loaded.error().text, ui::Tone::Danger);
    return;
  }
  upload_queue::UploadQueue& queue = *loaded;
  bool changed = false;

  ui::stat_tile("Waiting", std::to_string(count_waiting_uploads(queue.jobs)));
  ImGui::SameLine();
  ui::stat_tile("Needs attention", std::to_string(count_failed_uploads(queue.jobs)));
  ImGui::SameLine();
  ui::stat_tile("Completed", std::to_string(count_completed_uploads(queue.jobs)));
  ImGui::SameLine();
  const bool can_retry_all = !app.shell.preview_mode && count_failed_uploads(queue.jobs) > 0;
  if (ui::add_button_enabled(can_retry_all, "Retry failed").clicked) {
    changed = upload_queue::retry_all_failed(queue) > 0 || changed;
  }
  ui::space(8);

  struct Chip {
    const char* text;
    const char* key;
  };
  bool first = true;
  for (const Chip& c : {Chip{"All uploads", "all"}, Chip{"Needs attention", "attention"}, Chip{"Uploaded", "done"}}) {
    if (!first) ImGui::SameLine();
    first = false;
    ui::Button b = u.upload_filter == c.key ? ui::primary_button(c.text) : ui::button(c.text);
    if (ui::add(b).clicked) u.upload_filter = c.key;
  }

  auto matching = filter_uploads_by_status(queue.jobs, u.upload_filter);
  const std::uint32_t pages = upload_page_count(matching.size());
  u.upload_page = clamp_upload_page(u.upload_page, pages);
  if (pages > 1) {
    if (ui::add_button_enabled(u.upload_page >= 2, "Previous").clicked) --u.upload_page;
    ImGui::SameLine();
    ui::status_pill(fmt::format("PAGE {} / {}", u.upload_page, pages), ui::Tone::Neutral);
    ImGui::SameLine();
    if (ui::add_button_enabled(u.upload_page < pages, "Next").clicked) ++u.upload_page;
  }
  ui::space(8);

  if (matching.empty()) {
    ui::info_card("No uploads in this view", "Finished Results are queued here after a session.");
  }
  const std::size_t start = static_cast<std::size_t>(u.upload_page - 1) * kUploadsPerPage;
  for (std::size_t i = start; i < matching.size() && i < start + kUploadsPerPage; ++i) {
    const upload_queue::UploadJob job = matching[i];
    ui::plain_card([&] { draw_job_body(app, job, queue, changed); });
    ui::space(8);
  }

  if (changed) {
    app.account.heartbeat_at.reset();  // the controller looks at the queue in its next frame
    if (!data) {
      u.upload_status = "Could not save Upload Queue: " + data.error().text;
    } else {
      // The worker may have changed other jobs since this frame's read: change only what the
      // operator changed, on the stored queue.
      auto saved = upload_queue::update_queue(*data, *account, [&](upload_queue::UploadQueue& stored) {
        for (auto it = stored.jobs.begin(); it != stored.jobs.end();) {
          auto mine = std::find_if(queue.jobs.begin(), queue.jobs.end(), [&](const auto& j) { return j.id == it->id; });
          if (mine == queue.jobs.end()) {
            it = stored.jobs.erase(it);  // removed here
            continue;
          }
          if (it->status == "failed" && mine->status == "pending") *it = *mine;  // retried here
          ++it;
        }
        return true;
      });
      u.upload_status = saved ? "Upload Queue updated" : "Could not save Upload Queue: " + saved.error().text;
    }
  }
  if (!u.upload_status.empty()) {
    ui::notice_line(u.upload_status, u.upload_status.starts_with("Could not") ? ui::Tone::Danger : ui::Tone::Success);
  }
}

}  // namespace app
