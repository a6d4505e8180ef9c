#include "app/upload_page.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/core.h"
#include "platform/window.h"

namespace app {

namespace {

namespace vu = views::upload;

// Carries out the operator's action on `queue` (this frame's copy of the stored queue); true when a
// job changed there and the stored queue must follow.
bool apply_upload_action(App& app, upload_queue::UploadQueue& queue, const vu::UploadAction& action) {
  UploadsArea& u = app.uploads;
  return std::visit(
      [&](const auto& act) -> bool {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vu::RetryFailedUploads>) {
          return upload_queue::retry_all_failed(queue) > 0;
        } else if constexpr (std::is_same_v<A, vu::RetryUpload>) {
          return upload_queue::retry_job(queue, act.job_id);
        } else if constexpr (std::is_same_v<A, vu::AskRemoveUpload>) {
          u.upload_remove_confirm = act.job_id;
          return false;
        } else if constexpr (std::is_same_v<A, vu::RemoveUpload>) {
          const bool removed = upload_queue::remove_job(queue, act.job_id);
          u.upload_remove_confirm.reset();
          return removed;
        } else if constexpr (std::is_same_v<A, vu::ShowUploadFilter>) {
          u.upload_filter = act.filter;
          return false;
        } else {
          static_assert(std::is_same_v<A, vu::ShowUploadPage>);
          u.upload_page = act.page;
          return false;
        }
      },
      action);
}

// Writes the operator's changes on `queue` to the stored queue: the worker may have changed other
// jobs since this frame's read, so only the removed and the retried jobs change there.
void save_upload_changes(App& app, const core::Result<std::filesystem::path>& data, const std::string& account,
                         const upload_queue::UploadQueue& queue) {
  UploadsArea& u = app.uploads;
  app.account.heartbeat_at.reset();  // the controller looks at the queue in its next frame
  if (!data) {
    u.upload_status = "Could not save Upload Queue: " + data.error().text;
    return;
  }
  auto saved = upload_queue::update_queue(*data, account, [&](upload_queue::UploadQueue& stored) {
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

}  // namespace

void draw_upload_page(App& app) {
  UploadsArea& u = app.uploads;
  vu::UploadPageView view{.status = u.upload_status};
  view.preview_mode = app.shell.preview_mode;
  const auto& account = app.account.account_id;
  view.signed_in = account.has_value();
  if (!account) {
    vu::draw_upload_page(view);
    return;
  }
  auto data = core::app_data_dir();
  core::Result<upload_queue::UploadQueue> loaded =
      data ? upload_queue::load_queue(*data, *account)
           : core::Result<upload_queue::UploadQueue>(std::unexpected(data.error()));
  if (!loaded) {
    view.read_error = loaded.error().text;
    vu::draw_upload_page(view);
    return;
  }
  upload_queue::UploadQueue& queue = *loaded;
  view.waiting = count_waiting_uploads(queue.jobs);
  view.failed = count_failed_uploads(queue.jobs);
  view.completed = count_completed_uploads(queue.jobs);
  view.filter = u.upload_filter;

  const auto matching = filter_uploads_by_status(queue.jobs, u.upload_filter);
  view.pages = upload_page_count(matching.size());
  u.upload_page = clamp_upload_page(u.upload_page, view.pages);
  view.page = u.upload_page;
  const std::size_t start = static_cast<std::size_t>(u.upload_page - 1) * kUploadsPerPage;
  for (std::size_t i = start; i < matching.size() && i < start + kUploadsPerPage; ++i) {
    const upload_queue::UploadJob& job = matching[i];
    const int progress = app.frame.upload_progress ? app.frame.upload_progress->load() : job.progress;
    view.cards.push_back({&job, progress, u.upload_remove_confirm == job.id});
  }

  const auto action = vu::draw_upload_page(view);
  if (!action) return;
  if (apply_upload_action(app, queue, *action)) save_upload_changes(app, data, *account, queue);
  platform::wake_gui();  // the next frame shows the outcome
}

}  // namespace app
