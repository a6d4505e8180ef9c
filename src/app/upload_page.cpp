#include "app/upload_page.h"

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/steps.h"
#include "core/core.h"
#include "platform/window.h"

namespace app {

namespace {

namespace vu = views::upload;

// Changes the stored queue with `change` (true when it changed something); the upload status text
// reports the save, and the controller looks at the queue in its next frame.
void change_stored_queue(App& app, const std::function<bool(upload_queue::UploadQueue&)>& change) {
  UploadsArea& u = app.uploads;
  const auto& account = app.account.account_id;
  if (!account) return;
  auto data = core::app_data_dir();
  if (!data) {
    u.upload_status = "Could not save Upload Queue: " + data.error().text;
    return;
  }
  auto changed = upload_queue::update_queue(*data, *account, change);
  if (!changed) {
    u.upload_status = "Could not save Upload Queue: " + changed.error().text;
    return;
  }
  if (!*changed) return;
  app.account.heartbeat_at.reset();
  u.upload_status = "Upload Queue updated";
}

}  // namespace

bool upload_actions_allowed(const App& app) {
  return !app.shell.preview_mode && !app.uploads.upload_run_rx && !upload_account_view(app).export_busy;
}

void apply_upload_action(App& app, const vu::UploadAction& action) {
  UploadsArea& u = app.uploads;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vu::RetryFailedUploads>) {
          if (!upload_actions_allowed(app)) return;
          change_stored_queue(app, [](upload_queue::UploadQueue& q) { return upload_queue::retry_all_failed(q) > 0; });
        } else if constexpr (std::is_same_v<A, vu::RetryUpload>) {
          if (!upload_actions_allowed(app)) return;
          if (u.upload_remove_confirm == act.job_id) u.upload_remove_confirm.reset();
          change_stored_queue(app,
                              [&](upload_queue::UploadQueue& q) { return upload_queue::retry_job(q, act.job_id); });
        } else if constexpr (std::is_same_v<A, vu::AskRemoveUpload>) {
          u.upload_remove_confirm = act.job_id;
        } else if constexpr (std::is_same_v<A, vu::RemoveUpload>) {
          if (!upload_actions_allowed(app)) return;
          u.upload_remove_confirm.reset();
          change_stored_queue(app,
                              [&](upload_queue::UploadQueue& q) { return upload_queue::remove_job(q, act.job_id); });
        } else if constexpr (std::is_same_v<A, vu::KeepUpload>) {
          u.upload_remove_confirm.reset();
        } else if constexpr (std::is_same_v<A, vu::ShowUploadFilter>) {
          u.upload_filter = act.filter;
        } else {
          static_assert(std::is_same_v<A, vu::ShowUploadPage>);
          u.upload_page = act.page;
        }
      },
      action);
}

void draw_upload_page(App& app, Frame& frame) {
  // The external upload rule runs here too (it limits itself to one scan every 5 seconds).
  frame_queue_mode_results(app, frame);
  UploadsArea& u = app.uploads;
  vu::UploadPageView view{.status = u.upload_status};
  view.actions_allowed = upload_actions_allowed(app);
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
  const upload_queue::UploadQueue& queue = *loaded;
  view.waiting = count_waiting_uploads(queue.jobs);
  view.failed = count_failed_uploads(queue.jobs);
  view.completed = count_completed_uploads(queue.jobs);
  view.filter = u.upload_filter;

  const auto matching = filter_uploads_by_status(queue.jobs, u.upload_filter);
  view.pages = upload_page_count(matching.size());
  u.upload_page = clamp_upload_page(u.upload_page, view.pages);
  view.page = u.upload_page;
  const std::size_t start = static_cast<std::size_t>(u.upload_page - 1) * kUploadsPerPage;
  bool uploading = false;
  for (std::size_t i = start; i < matching.size() && i < start + kUploadsPerPage; ++i) {
    const upload_queue::UploadJob& job = matching[i];
    const int progress = app.frame.upload_progress ? app.frame.upload_progress->load() : 0;
    uploading = uploading || job.status == "uploading";
    view.cards.push_back({&job, progress, u.upload_remove_confirm == job.id});
  }
  frame.request_repaint_after(uploading ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000));

  const auto action = vu::draw_upload_page(view);
  if (!action) return;
  apply_upload_action(app, *action);
  platform::wake_gui();  // the next frame shows the outcome
}

}  // namespace app
