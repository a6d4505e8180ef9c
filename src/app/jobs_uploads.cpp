/*
 * Uploads queued Results one at a time on a worker thread and runs the local share of the selected
 * Event. upload_restart looks at the queue on disk, picks a job and calls start_upload_run, whose
 * worker reports through upload_run_rx; apply_upload_run or apply_upload_run_closed then clears
 * the progress and sets the status. A filled upload_run_rx is what keeps a second run from
 * starting. The share lives in UploadsArea, and each change that ends one also marks its QR
 * texture for dropping.
 */
#include "app/jobs_uploads.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app.h"
#include "app/modes/registry.h"
#include "cloud/api.h"
#include "cloud/auth.h"
#include "core/core.h"
#include "core/worker.h"
#include "uploads/upload_worker.h"

namespace app {

using namespace std::chrono_literals;

UploadAccountView::UploadAccountView() = default;
UploadAccountView::UploadAccountView(const UploadAccountView&) = default;
UploadAccountView::UploadAccountView(UploadAccountView&&) noexcept = default;
UploadAccountView& UploadAccountView::operator=(const UploadAccountView&) = default;
UploadAccountView& UploadAccountView::operator=(UploadAccountView&&) noexcept = default;
UploadAccountView::~UploadAccountView() = default;

UploadAccountView upload_account_view(const App& app) {
  UploadAccountView view;
  view.preview_mode = app.shell.preview_mode;
  const AccountArea& a = app.account;
  view.backend_online = a.backend_online;
  view.account_id = a.account_id;
  // All three are needed for a session; without one upload_restart returns before it touches the
  // queue.
  if (a.client && a.account_id && a.account_name)
    view.session = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  view.events = a.events;
  view.selected_event_id = a.selected_event_id;
  view.export_busy = mode_writes_upload_queue(app);
  // The booth session's Result is held back until the result screen says it is final: its job id,
  // or else the name of its Result folder.
  if (const auto& session = app.booth.session; session && !app.results.result_final) {
    // The id is later compared with queue job ids, so the folder name has to serve as one: a
    // result path ending in job-7/print.jpg holds back the job "job-7".
    if (session->job_id)
      view.held_result_job_id = *session->job_id;
    else if (session->result_path)
      view.held_result_job_id = session->result_path->parent_path().filename().string();
  }
  return view;
}

std::optional<std::string> pick_pending_upload(const upload_queue::UploadQueue& queue,
                                               const std::optional<std::string>& held_job_id) {
  for (const auto& job : queue.jobs) {
    if (job.status != upload_queue::kPending) continue;
    // A held job is passed over rather than ending the search: with A pending but held and B
    // pending, B is returned.
    if (held_job_id && job.id == *held_job_id) continue;
    return job.id;
  }
  return std::nullopt;
}

void upload_run_worker(const std::string& account_id, const session::AccountSession& session, const std::string& job_id,
                       std::shared_ptr<std::atomic<int>> progress, Sender<WorkerResult<std::monostate>> tx) {
  // Each exit below goes through this helper, so the GUI gets a result and a wake-up on failure as
  // well as on success.
  auto send = [&](WorkerResult<std::monostate> r) {
    tx.send(std::move(r));
    platform::wake_gui();
  };
  auto data = core::app_data_dir();
  if (!data) return send(std::unexpected(data.error().text));
  auto queue = upload_queue::load_queue(*data, account_id);
  if (!queue) return send(std::unexpected(queue.error().text));
  auto client = api::client_from_session(session);
  if (!client) return send(std::unexpected(api::api_error_display(client.error())));
  // run_job returns the failure text, or nothing when the upload succeeded.
  auto failure = upload_queue::run_job(*queue, *data, account_id, job_id, *client, [&](std::uint8_t p) {
    if (progress) progress->store(p);
  });
  if (failure) return send(std::unexpected(*failure));
  send(std::monostate{});
}

void start_upload_run(UploadsArea& area, FrameState& state, std::string account_id, session::AccountSession session,
                      std::string job_id) {
  auto tx = refill(area.upload_run_rx);
  area.upload_status = "Uploading Result…";
  // A fresh counter for each run, shared with the worker: the GUI can drop its pointer while the
  // worker still stores into it.
  state.upload_progress = std::make_shared<std::atomic<int>>(0);
  start_worker([account = std::move(account_id), s = std::move(session), id = std::move(job_id),
                progress = state.upload_progress, tx = std::move(tx)]() mutable {
    upload_run_worker(account, s, id, std::move(progress), std::move(tx));
  });
}

void upload_restart(UploadsArea& area, FrameState& state, std::optional<Instant>& heartbeat_at, Frame& frame,
                    const UploadAccountView& view) {
  if (area.upload_run_rx || view.export_busy || !view.backend_online) return;
  // With a last look 1.2 s ago, a repaint is requested in 3800 ms. Rounding up keeps that frame
  // from arriving a fraction early and finding the wait not yet over.
  if (heartbeat_at && frame.now - *heartbeat_at < 5s) {
    // Looked at less than 5 seconds ago: look again when they have passed, also on an idle window.
    frame.request_repaint_after(std::chrono::ceil<std::chrono::milliseconds>(5s - (frame.now - *heartbeat_at)));
    return;
  }
  // Stamped before the steps that can fail, so a missing session or an unreadable queue is also
  // retried at the five-second pace and not on each frame.
  heartbeat_at = frame.now;
  frame.request_repaint_after(5s);
  if (!view.account_id || !view.session) return;
  const std::string& account = *view.account_id;
  auto data = core::app_data_dir();
  if (!data) {
    area.upload_status = "Could not read Upload Queue: " + data.error().text;
    return;
  }
  std::vector<std::string> removed;
  // A list given in the view wins even when it is empty. If the ids cannot be read, the list stays
  // empty and no job is dropped.
  if (view.removed_event_ids) {
    removed = *view.removed_event_ids;
  } else if (auto ids = cloud::removed_event_ids_or_empty(account)) {
    removed = std::move(*ids);
  }
  std::optional<std::string> job_id;
  // An empty marker differs from any account id, so the first look after a start, an account
  // change or a failed run does recovery.
  bool recover = state.upload_recovery_account != account;
  // Dropping, recovering and picking share one queue update, so the pick sees the jobs as they
  // stand after the first two. The returned flag says whether the queue was changed.
  auto changed = upload_queue::update_queue(*data, account, [&](upload_queue::UploadQueue& q) {
    std::size_t before = q.jobs.size();
    std::erase_if(q.jobs, [&](const upload_queue::UploadJob& j) {
      return std::find(removed.begin(), removed.end(), j.event_id) != removed.end();
    });
    bool dirty = q.jobs.size() != before;
    // The recovery call must stay on the left of the ||: on the right it would be skipped whenever
    // a job had just been dropped.
    if (recover) dirty = upload_queue::recover_interrupted(q) || dirty;
    job_id = pick_pending_upload(q, view.held_result_job_id);
    return dirty;
  });
  if (!changed) {
    area.upload_status = "Could not read Upload Queue: " + changed.error().text;
    return;
  }
  // Set only after the update succeeded, so a failed one leaves recovery due at the next look.
  if (recover) state.upload_recovery_account = account;
  if (job_id) start_upload_run(area, state, account, *view.session, *job_id);
}

void apply_upload_run(UploadsArea& area, FrameState& state, const WorkerResult<std::monostate>& result) {
  state.upload_progress.reset();
  if (result) {
    area.upload_status = "Result uploaded";
  } else {
    // Forgetting the account makes the next look run recovery again, in case the failed run left
    // its job in an interrupted state.
    state.upload_recovery_account.reset();
    area.upload_status = "Upload needs attention: " + result.error();
  }
}

void apply_upload_run_closed(UploadsArea& area, FrameState& state, std::optional<Instant>& heartbeat_at) {
  state.upload_progress.reset();
  state.upload_recovery_account.reset();
  // No result arrived here, so the pace is reset too and the next look need not wait out the five
  // seconds.
  heartbeat_at.reset();
  area.upload_status = "Upload worker stopped. Check Upload Queue to retry.";
}

namespace {
// Entries that are not objects or have no text id are skipped, since get_ref throws on another
// type. The returned pointer points into the given list and is valid only while that list is
// unchanged.
const nlohmann::json* find_event(const std::vector<nlohmann::json>& events, std::string_view id) {
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &e;
  }
  return nullptr;
}
}  // namespace

void start_local_share(UploadsArea& area, const UploadAccountView& view) {
  if (view.preview_mode) {
    area.local_share_status = "Preview mode cannot start a local share";
    return;
  }
  if (!view.account_id) {
    area.local_share_status = "Sign in before sharing";
    return;
  }
  const nlohmann::json* event = find_event(view.events, view.selected_event_id);
  if (!event || !event->contains("name") || !(*event)["name"].is_string()) {
    area.local_share_status = "Select an Event before sharing";
    return;
  }
  // Asking again for the Event already shared keeps the running server and its addresses.
  if (area.local_share && area.local_share->event_id == view.selected_event_id) return;
  area.local_share.reset();  // a share of another Event stops first
  // Marked before the new server starts, so a failed start does not leave the old share's QR code
  // on screen.
  area.local_share_qr_dirty = true;
  auto server =
      local_share::start_for_event(*view.account_id, view.selected_event_id, (*event)["name"].get<std::string>());
  if (!server) {
    area.local_share_status = "Local share: " + server.error().text;
    return;
  }
  hold_local_share(area, std::move(*server));
}

void hold_local_share(UploadsArea& area, std::unique_ptr<local_share::LocalShareServer> server) {
  area.local_share = std::move(server);
  // The list of addresses can be empty, and front() on an empty list is undefined; the status then
  // ends without an address.
  std::string address = area.local_share->urls.empty() ? std::string() : area.local_share->urls.front();
  area.local_share_status = "Local share ready · " + address;
}

void stop_local_share(UploadsArea& area) {
  area.local_share.reset();
  area.local_share_qr_dirty = true;
  area.local_share_status = "Local Wi-Fi share stopped";
}

void local_share_guard(UploadsArea& area, const UploadAccountView& view) {
  if (!area.local_share) return;
  // The account is tested before it is dereferenced, and the Event looked up is the share's own,
  // so selecting another Event does not stop the share.
  bool keep = view.account_id && area.local_share->account_id == *view.account_id &&
              find_event(view.events, area.local_share->event_id) != nullptr;
  if (keep) return;
  area.local_share.reset();
  area.local_share_qr_dirty = true;
}

}  // namespace app
