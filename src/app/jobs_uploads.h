#pragma once
// Result uploads and the local share in App: the upload queue run, the local share start/stop and
// guard, and the rule that picks the next pending upload.
//
// What these steps need of the account side of App (account id, session, Event list, online flag,
// booth session) they read through `UploadAccountView`, filled by `upload_account_view(app)`, so
// that the rules can be run without a whole App.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/frame.h"
#include "app/queue_look.h"
#include "app/shell_area.h"
#include "cloud/session.h"
#include "uploads/local_share.h"
#include "uploads/upload_queue.h"

namespace app {

struct App;

struct UploadsArea {
  Slot<WorkerResult<std::monostate>> upload_run_rx;
  std::string upload_status;
  std::optional<Instant> mode_upload_scan_at;  // the external-upload rule ran (every 5 s)
  // Upload page
  std::string upload_filter = "all";
  std::uint32_t upload_page = 1;
  std::optional<std::string> upload_remove_confirm;
  QueueLook<UploadPageLook> page_look;  // the queue as the page last looked at it (on a worker)
  // Local share
  std::unique_ptr<local_share::LocalShareServer> local_share;
  std::string local_share_status;
  bool local_share_qr_dirty = false;  // the share's QR texture must be dropped
};

// What the upload steps need of the account side of App.
struct UploadAccountView {
  // Out of line (app/jobs_uploads.cpp), where the Event records' JSON is a complete type.
  UploadAccountView();
  UploadAccountView(const UploadAccountView&);
  UploadAccountView(UploadAccountView&&) noexcept;
  UploadAccountView& operator=(const UploadAccountView&);
  UploadAccountView& operator=(UploadAccountView&&) noexcept;
  ~UploadAccountView();

  bool preview_mode = false;
  bool backend_online = false;
  std::optional<std::string> account_id;
  std::optional<session::AccountSession> session;  // from the signed-in client
  std::vector<nlohmann::json> events;
  std::string selected_event_id;
  // Nothing: read from the session file when the restart rule runs.
  std::optional<std::vector<std::string>> removed_event_ids;
  std::optional<std::string> held_result_job_id;  // the booth session's Result not yet final
  bool export_busy = false;  // a mode's job writes the upload queue document (app::mode_writes_upload_queue)
};
UploadAccountView upload_account_view(const App& app);

// ---- upload queue run ----
// The first "pending" job, skipping the one the booth session still holds.
std::optional<std::string> pick_pending_upload(const upload_queue::UploadQueue& queue,
                                               const std::optional<std::string>& held_job_id);
// The restart rule (per-frame update, online, no run and no mode's export under way): at most every
// 5 s: load the queue, drop jobs of removed Events, recover interrupted jobs once per account, and
// start the run for the first pending job. `heartbeat_at` is the account area's.
void upload_restart(UploadsArea& area, FrameState& state, std::optional<Instant>& heartbeat_at, Frame& frame,
                    const UploadAccountView& view);
void start_upload_run(UploadsArea& area, FrameState& state, std::string account_id, session::AccountSession session,
                      std::string job_id);
void upload_run_worker(const std::string& account_id, const session::AccountSession& session, const std::string& job_id,
                       std::shared_ptr<std::atomic<int>> progress, Sender<WorkerResult<std::monostate>> tx);
void apply_upload_run(UploadsArea& area, FrameState& state, const WorkerResult<std::monostate>& result);
void apply_upload_run_closed(UploadsArea& area, FrameState& state, std::optional<Instant>& heartbeat_at);

// ---- local share ----
void start_local_share(UploadsArea& area, const UploadAccountView& view);
void stop_local_share(UploadsArea& area);
// A share server started for the selected Event, now the area's: "Local share ready · <address>".
void hold_local_share(UploadsArea& area, std::unique_ptr<local_share::LocalShareServer> server);
// Stops the share when no account is signed in, it belongs to another account, or its Event is
// no longer listed.
void local_share_guard(UploadsArea& area, const UploadAccountView& view);

}  // namespace app
