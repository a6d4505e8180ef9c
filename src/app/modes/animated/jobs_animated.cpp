/*
 * Runs the Animated mode's recording from the guest's capture request to the saved clip, then gets
 * saved recordings to the Gallery directly or through the upload queue. The GUI side gathers
 * everything a recording needs into one request and moves it to a worker, which returns a path or
 * an error text through the area's slot. Polling that slot applies the outcome, but the booth
 * session changes only while it is still an Animated session in Processing. The queue scan is
 * independent of the session and works from the recordings found on disk.
 */
#include "app/modes/animated/jobs_animated.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/apply_camera.h"
#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "camera/capture_pacing.h"
#include "clips/animated.h"
#include "clips/animated_recording.h"
#include "cloud/api.h"
#include "cloud/event_settings.h"
#include "core/core.h"
#include "core/worker.h"
#include "results/results.h"
#include "uploads/upload_queue.h"

namespace app {

namespace fs = std::filesystem;
using guest::BoothMode;

// ---- the Animated mode's recording ----

WorkerResult<fs::path> recording_worker(const RecordingRequest& request) {
  // Each step returns its own failure text at once, so nothing is recorded until the results
  // folder, the Template id and the fitted Template are all there.
  auto root = results::results_folder();
  if (!root) return std::unexpected(root.error().text);
  if (!request.template_id) return std::unexpected(std::string("Select an Animated Template"));
  // The empty error is only a starting value: each branch below either assigns `tpl` or returns.
  std::expected<templates::TemplatePackage, std::string> tpl = std::unexpected(std::string());
  if (request.load_template) {
    auto loaded = request.load_template(request.account_id, *request.template_id);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded) return std::unexpected(std::string("Animated Template is missing"));
    // The loader's answer has two layers: an error when the read failed, and an empty optional
    // when there is no such Template. Both are ruled out above, so the double dereference holds a
    // package.
    tpl = animated::fit_animated_template(std::move(**loaded));
  } else {
    tpl = animated::prepare_animated_template(request.account_id, *request.template_id);
  }
  if (!tpl) return std::unexpected(tpl.error());
  auto saved = animated::record_animated_clip(*root, request.account_id, request.event_id, request.camera_id,
                                              request.duration, request.fps, *tpl, request.gif, request.stop);
  if (!saved) return std::unexpected(saved.error().text);
  return *saved;
}

namespace {

// Elements that are not objects, or whose "id" is missing or not a text, are passed over, because
// `get_ref` needs a string. The pointer refers into `app.account.events`, so use it before that
// list changes.
const nlohmann::json* recording_event_by_id(const App& app, std::string_view id) {
  for (const auto& e : app.account.events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &e;
  }
  return nullptr;
}

// Another job holds the camera: a guest capture, the test photo, the live preview, or a mode's own
// camera job.
bool recording_camera_busy(const App& app) {
  return guest_capture_running(app) || app.camera.camera_test_rx || app.camera.camera_preview.running() ||
         mode_holds_camera(app);
}

// The account id is dereferenced without a check, so the caller must have made sure that one is
// signed in. The request holds its own values, which lets the worker run without touching App.
RecordingRequest recording_request(const App& app, const guest::BoothSession& s) {
  RecordingRequest req;
  req.account_id = *app.account.account_id;
  req.event_id = s.config.event_id;
  req.template_id = s.template_id;
  if (!app.camera.selected_camera_id.empty()) req.camera_id = app.camera.selected_camera_id;
  req.duration = app.settings.timing.videoRecordDurationSec;
  req.fps = app.settings.timing.videoRecordFps;
  const nlohmann::json* event = recording_event_by_id(app, s.config.event_id);
  // A GIF only when the Event asks for exactly "gif"; a missing setting records an MP4.
  if (event) {
    const nlohmann::json& settings = event_settings::settings_source(*event);
    auto f = settings.find("animatedOutputFormat");
    req.gif = f != settings.end() && f->is_string() && f->get_ref<const std::string&>() == "gif";
  }
  req.stop = std::make_shared<std::atomic<bool>>(false);
  req.load_template = booth_template_loader(app);
  return req;
}

}  // namespace

void start_animated_capture(App& app) {
  BoothArea& b = app.booth;
  // A busy camera also cancels the countdown, so an expired deadline does not stay set; the
  // session itself is left as it was.
  if (recording_camera_busy(app)) {
    set_status(app, "Wait for the active camera operation to finish");
    b.capture_countdown_deadline.reset();
    return;
  }
  if (!app.account.account_id) return;
  if (!b.session) return;
  // This has to succeed before the job starts: the outcome is applied only to a session in
  // Processing, and a refusal here leaves no worker running.
  if (auto ok = guest::finish_animated_capture(*b.session); !ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  b.capture_countdown_deadline.reset();  // the shot's pause is over; nothing paces a recording
  RecordingRequest req = recording_request(app, *b.session);
  // App keeps the same shared flag that the worker reads, so setting it from the GUI side reaches
  // the running recording. It is taken before `req` is moved into the job.
  app.animated.recording_stop_flag = req.stop;
  start_job(app.animated.recording_rx, [req = std::move(req)] { return recording_worker(req); });
}

void apply_recording_outcome(App& app, WorkerResult<fs::path> message, Instant now) {
  // The slot and the flag are released first, whatever became of the session, so an outcome that
  // arrives after the guest has left still frees them.
  app.animated.recording_rx.reset();
  app.animated.recording_stop_flag.reset();
  BoothArea& b = app.booth;
  // A saved file makes the recordings list out of date even when the session has moved on, so this
  // comes before the session check.
  if (message) app.animated.recordings.forget_list();
  if (!b.session || b.session->mode != BoothMode::Animated || b.session->phase != guest::BoothPhase::Processing) return;
  if (message) {
    guest::finish_animated_recording(*b.session, *message);
    b.capture_countdown_deadline.reset();
    app.results.result_texture.reset();
    b.result_shown_at.reset();
    b.after_last_photo_until.reset();
    app.results.result_timers_armed = true;
    set_status(app, "Recording saved locally");
  } else {
    guest::finish_animated_recording(*b.session, std::nullopt);
    // After a failure the countdown is set again from `now` with the retake delay, whereas a
    // success clears it and arms the result screen's timers.
    b.capture_countdown_deadline = capture_pacing::retake_delay_timer(pacing_timing(app.settings.timing), now);
    set_status(app, "Could not save recording: " + message.error());
  }
}

void poll_recording(App& app, Instant now) {
  // The second callback covers a worker that ended without a message. It turns that into an
  // ordinary failure, since the session would otherwise stay in Processing.
  poll_slot(
      app.animated.recording_rx, [&](WorkerResult<fs::path> m) { apply_recording_outcome(app, std::move(m), now); },
      [&] { apply_recording_outcome(app, std::unexpected(std::string("Recording stopped before saving")), now); });
}

// ---- Gallery upload of a recording ----

WorkerResult<std::string> gallery_upload_worker(const session::AccountSession& session, const std::string& event_id,
                                                const fs::path& recording) {
  auto root = results::results_folder();
  if (!root) return std::unexpected(root.error().text);
  auto client = api::client_from_session(session);
  if (!client) return std::unexpected(api::api_error_display(client.error()));
  return animated::upload_recording(*client, *root, session.userId, event_id, recording);
}

// ---- external uploads of recordings ----

void queue_animated_recordings_for_upload(App& app, Instant now) {
  auto& at = app.uploads.mode_upload_scan_at;
  if (at && now - *at < std::chrono::seconds(5)) return;
  // The time is stamped before the checks below, so a scan that finds no account, folder or
  // recording also waits the full 5 seconds before the next.
  at = now;
  if (!app.account.account_id || app.account.active_event_id.empty()) return;
  auto dir = core::app_data_dir();
  auto root = results::results_folder();
  if (!dir || !root) return;
  const std::string& account = *app.account.account_id;
  const std::string& event_id = app.account.active_event_id;
  auto recordings = animated::list_recordings(*root, account, event_id);
  if (!recordings || recordings->empty()) return;
  // Remembered links are looked up for one back end: the signed-in client's origin, or the default
  // one when there is no client.
  const std::string origin = app.account.client ? app.account.client->origin : api::backend_origin();
  std::vector<fs::path> offered;
  for (const auto& r : *recordings) {
    if (animated::recording_gallery_link(r, origin)) continue;  // already in the Gallery
    offered.push_back(r);
  }
  if (offered.empty()) return;
  // Read-modify-write under the queue's lock; saved only when a job was added.
  (void)upload_queue::update_queue(*dir, account, [&](upload_queue::UploadQueue& q) {
    // Becomes true once a single recording was really added. For a file "a1.mp4" the job id is
    // "animated-a1"; with that job already queued and no other recording new, the callback returns
    // false and the queue is not saved.
    bool added = false;
    for (const auto& r : offered) {
      const std::string stem = r.stem().string();
      if (stem.empty()) continue;
      auto ok = upload_queue::enqueue_external_upload(q, "animated", "animated-" + stem, event_id, r, std::nullopt);
      if (ok && *ok) added = true;
    }
    return added;
  });
}

}  // namespace app
