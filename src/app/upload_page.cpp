#include "app/upload_page.h"

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/queue_look.h"
#include "app/steps.h"
#include "core/core.h"
#include "platform/window.h"

namespace app {

namespace {

namespace vu = views::upload;

// The look of a queue as read: its counters and the positions each filter keeps.
UploadPageLook upload_page_look_of(upload_queue::UploadQueue queue) {
  UploadPageLook look;
  look.waiting = count_waiting_uploads(queue.jobs);
  look.failed = count_failed_uploads(queue.jobs);
  look.completed = count_completed_uploads(queue.jobs);
  for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
    const auto& job = queue.jobs[i];
    if (upload_matches_filter("attention", job)) look.attention.push_back(static_cast<std::uint32_t>(i));
    if (upload_matches_filter("done", job)) look.done.push_back(static_cast<std::uint32_t>(i));
  }
  look.queue = std::move(queue);
  return look;
}

// Changes the stored queue with `change` (true when it changed something); the upload status text
// reports the save, the controller looks at the queue in its next frame, and the page shows the
// queue as saved at once.
void change_stored_queue(App& app, const std::function<bool(upload_queue::UploadQueue&)>& change) {
  UploadsArea& u = app.uploads;
  const auto& account = app.account.account_id;
  if (!account) return;
  auto data = core::app_data_dir();
  if (!data) {
    u.upload_status = "Could not save Upload Queue: " + data.error().text;
    return;
  }
  std::shared_ptr<const UploadPageLook> saved;
  auto changed = upload_queue::update_queue(*data, *account, [&](upload_queue::UploadQueue& q) {
    if (!change(q)) return false;
    saved = std::make_shared<const UploadPageLook>(upload_page_look_of(q));
    return true;
  });
  if (!changed) {
    u.upload_status = "Could not save Upload Queue: " + changed.error().text;
    free_beside(std::move(saved));  // not stored: the next look shows the stored queue
    return;
  }
  if (!*changed) return;
  app.account.heartbeat_at.reset();
  u.upload_status = "Upload Queue updated";
  if (u.page_look.shown_for == queue_look_key(*data, *account)) show_now(u.page_look, std::move(saved), Clock::now());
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

std::optional<std::string> refresh_upload_page_look(App& app, Instant now) {
  return look_at_account_queue(
      app.uploads.page_look, now, app.account.account_id,
      [](const std::filesystem::path& dir, const std::string& account) {
        return upload_queue::load_queue(dir, account);
      },
      upload_page_look_of,
      [](const std::filesystem::path& dir, const std::string& account) {
        return upload_queue::queue_key(dir, account);
      });
}

void draw_upload_page(App& app, Frame& frame) {
  // The external upload rule runs here too (it limits itself to one scan every 5 seconds).
  frame_queue_mode_results(app, frame);
  UploadsArea& u = app.uploads;
  vu::UploadPageView view{.status = u.upload_status};
  view.actions_allowed = upload_actions_allowed(app);
  view.signed_in = app.account.account_id.has_value();
  const std::optional<std::string> no_data_folder = refresh_upload_page_look(app, frame.now);
  if (!view.signed_in) {
    vu::draw_upload_page(view);
    return;
  }
  // The queue as the last look found it (read on a worker: the queue grows with the event).
  std::shared_ptr<const UploadPageLook> look = u.page_look.shown;
  if (no_data_folder) {
    view.read_error = no_data_folder;
  } else if (!look) {
    view.looking = true;  // the first look is under way: it wakes the window when it ends
  } else if (look->read_error) {
    view.read_error = look->read_error;
  }
  if (!look || view.read_error) {
    vu::draw_upload_page(view);
    return;
  }
  const auto& jobs = look->queue.jobs;
  view.waiting = look->waiting;
  view.failed = look->failed;
  view.completed = look->completed;
  view.filter = u.upload_filter;

  // The filter's jobs by position: "all" keeps every job.
  const std::vector<std::uint32_t>* kept = u.upload_filter == "attention" ? &look->attention
                                           : u.upload_filter == "done"    ? &look->done
                                                                          : nullptr;
  const std::size_t matching = kept ? kept->size() : jobs.size();
  view.pages = upload_page_count(matching);
  u.upload_page = clamp_upload_page(u.upload_page, view.pages);
  view.page = u.upload_page;
  const std::size_t start = static_cast<std::size_t>(u.upload_page - 1) * kUploadsPerPage;
  bool uploading = false;
  const int progress = app.frame.upload_progress ? app.frame.upload_progress->load() : 0;
  for (std::size_t i = start; i < matching && i < start + kUploadsPerPage; ++i) {
    const upload_queue::UploadJob& job = jobs[kept ? (*kept)[i] : i];
    uploading = uploading || job.status == "uploading";
    view.cards.push_back({&job, progress, u.upload_remove_confirm == job.id});
  }
  // A change the upload worker makes shows at the next look, 2 seconds on at most.
  frame.request_repaint_after(uploading ? std::chrono::milliseconds(250) : std::chrono::milliseconds(kQueueLookEvery));

  const auto action = vu::draw_upload_page(view);
  if (!action) return;
  apply_upload_action(app, *action);
  platform::wake_gui();          // the next frame shows the outcome
  free_beside(std::move(look));  // the action may have replaced it
}

}  // namespace app
