// The apply steps of the guest capture job and of the Result composition job.
#include <chrono>

#include <fmt/format.h>

#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/modes/registry.h"
#include "app/processing_page.h"
#include "core/core.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"

namespace app {

using namespace std::chrono_literals;
using guest::BoothPhase;

namespace {

upload_queue::LocalResult local_result(const results::SavedResult& s) {
  return {s.id, s.printId, s.shareCode, s.resultPath, s.originalPaths};
}

}  // namespace

void reset_result_decorations(ResultsArea& r) {
  r.result_filter = "none";
  r.draw_mode = false;
  r.stroke_active = false;
  r.strokes.clear();
  r.placed_stickers.clear();
  r.sticker_textures.clear();
  r.result_timers_armed = true;
}

QueueOutcome queue_photo_result(const std::string& account_id, const results::SavedResult& saved,
                                const std::string& event_id, const std::optional<std::string>& template_id) {
  auto dir = core::app_data_dir();
  using Stage = QueueOutcome::Stage;
  if (!dir) return {dir.error().text, Stage::Locate};
  // A queue that cannot be read is a Locate failure (the composed Result's status says nothing of
  // it), not a failure to save.
  if (auto read = upload_queue::load_queue(*dir, account_id); !read) return {read.error().text, Stage::Locate};
  // Read-modify-write under the queue's lock, so a running upload's save cannot drop the new job.
  std::optional<std::string> refused;
  auto changed = upload_queue::update_queue(*dir, account_id, [&](upload_queue::UploadQueue& queue) {
    auto added = upload_queue::enqueue_photo_result(queue, local_result(saved), event_id, template_id.value_or(""));
    if (!added) {
      refused = added.error().text;
      return false;
    }
    return *added;
  });
  if (refused) return {std::move(refused), Stage::Enqueue};
  if (!changed) return {changed.error().text, Stage::Save};
  return {};
}

void show_saved_result(App& app, const results::SavedResult& saved, const std::string& event_id,
                       const std::optional<image::RgbaImage>& preview) {
  ResultsArea& r = app.results;
  r.shown_result = saved;
  r.shown_result_event_id = event_id;
  r.result_texture.reset();
  // No texture when the picture cannot be read; the screen then shows the actions alone.
  if (preview)
    if (auto tex = texture_from_picture(*preview)) r.result_texture = std::move(*tex);
  r.result_qr_texture.reset();
  r.home_qr_reset = true;
  app.booth.result_qr_shown = false;
  app.booth.previous_result_qr.reset();  // the welcome screen looks up the newest Result again
}

namespace {

// The camera is free again: the capture message (or the worker's end without one) arrived.
void release_capture_camera(App& app) {
  app.booth.capture_in_flight = false;
  app.booth.camera_idle = true;
  app.camera.other_camera_job_running = false;
}

// A Result the worker saved goes into the upload queue and on show; the queue's refusal, if any.
std::optional<std::string> take_saved_result(App& app, const guest::BoothSession& s, const CaptureOutcome& out) {
  if (!out.saved_result) return std::nullopt;
  std::optional<std::string> upload_error;
  if (app.account.account_id) {
    QueueOutcome q = queue_photo_result(*app.account.account_id, *out.saved_result, s.config.event_id, s.template_id);
    upload_error = q.error;
  }
  show_saved_result(app, *out.saved_result, s.config.event_id, out.result_preview);
  return upload_error;
}

// The status line, the new Result's state and the pacing once the session recorded the photo (or
// refused it).
void after_photo_recorded(App& app, Frame& frame, const guest::BoothSession& s, const guest::Outcome& ok,
                          const std::optional<std::string>& upload_error) {
  BoothArea& b = app.booth;
  ResultsArea& r = app.results;
  auto timing = pacing_timing(app.settings.timing);
  if (!ok) {
    set_status(app, std::string(ok.error()));
  } else if (s.phase == BoothPhase::Result) {
    b.result_shown_at.reset();
    b.after_last_photo_until = capture_pacing::after_last_photo_deadline(timing, frame.now);
    set_status(app, "Result saved locally");
  } else {
    set_status(app, fmt::format("Captured {}/{}{}", s.captures.size(), s.shot_count,
                                s.phase == BoothPhase::Processing ? " \u00b7 saved to Processing queue" : ""));
  }
  if (upload_error) set_status(app, app.shell.status + "; upload not queued: " + *upload_error);
  if (ok && (s.phase == BoothPhase::Processing || s.phase == BoothPhase::Result)) {
    r.result_final = false;
    reset_result_decorations(r);
    // Every new Result starts undecorated and saved, its tools open and its print undecided.
    b.result_saved = true;
    r.decoration_locked = false;
    r.print_decided = false;
  }
  if (s.phase == BoothPhase::Capture) {
    b.capture_countdown_deadline = capture_pacing::between_photos_timer(timing, frame.now);
  } else {
    b.capture_countdown_deadline.reset();
  }
}

}  // namespace

void apply_capture_outcome(App& app, Frame& frame, WorkerResult<CaptureOutcome> message) {
  release_capture_camera(app);
  if (!message) {
    set_status(app, "Capture failed: " + message.error());
    // Not tried again by itself: the session keeps its photos and the pause waits for the guest
    // (the take-photo button, RETAKE or BACK), so a camera that keeps failing cannot loop.
    wait_for_the_guest(app.booth, frame.now);
    return;
  }
  if (message->save_failure) {
    // As a failed shot: the photo is not recorded and the guest's button tries the shot again.
    set_status(app, *message->save_failure);
    wait_for_the_guest(app.booth, frame.now);
    return;
  }
  if (app.shell.page_id == "booth" && app.settings.live_view_settings.screenFlash)
    app.frame.flash_until = frame.now + 120ms;
  if (!app.booth.session) return;
  guest::BoothSession& s = *app.booth.session;
  CaptureOutcome& out = *message;
  std::string photo(out.photo.begin(), out.photo.end());
  const std::optional<std::string> upload_error = take_saved_result(app, s, out);

  const ModeHooks* mode = mode_hooks(s.mode);
  guest::Outcome ok;
  if (mode && mode->record_capture) {
    ok = mode->record_capture(s, std::move(photo), out);
  } else {
    std::optional<std::filesystem::path> path;
    if (out.saved_result) path = out.saved_result->resultPath;
    ok = guest::record_capture(s, std::move(photo), std::move(path), std::move(out.live_frames));
  }
  after_photo_recorded(app, frame, s, ok, upload_error);
  if (!ok) return;
  // The saved jobs are listed again and the processing screen starts its timing afresh; then the
  // mode's own follow-up (a clip of the saved Result, a job run at once, a job list read again).
  if (s.phase == BoothPhase::Processing) restart_processing_screen(app);
  if (mode && mode->after_capture) mode->after_capture(app, s, out);
  for (const ModeHooks* m : modes())
    if (m->captured) m->captured(app, s, out);
}

void apply_composed_result(App& app, Frame& frame, WorkerResult<ComposedResult> message) {
  if (!message) {
    set_status(app, "Could not compose Result: " + message.error());
    return;
  }
  ComposedResult& m = *message;
  if (!app.account.account_id || *app.account.account_id != m.account_id) return;  // another account's Result
  BoothArea& b = app.booth;
  std::optional<std::string> template_id;
  if (b.session) {
    if (b.session->config.event_id != m.event_id) return;  // a session for another Event
    if (auto ok = guest::set_template_result(*b.session, m.saved.resultPath); !ok) {
      set_status(app, std::string(ok.error()));
      return;
    }
    template_id = b.session->template_id;
  }
  QueueOutcome q = queue_photo_result(m.account_id, m.saved, m.event_id, template_id);
  show_saved_result(app, m.saved, m.event_id, m.preview);
  b.after_last_photo_until = capture_pacing::after_last_photo_deadline(pacing_timing(app.settings.timing), frame.now);
  b.result_shown_at = frame.now;
  ResultsArea& r = app.results;
  r.result_timers_armed = true;
  r.result_final = false;
  r.result_qr_shown = false;
  r.result_printed = false;
  b.result_saved = true;
  r.decoration_locked = false;
  r.print_decided = false;
  if (!q.error || q.stage == QueueOutcome::Stage::Locate)
    set_status(app, "Result composed");
  else if (q.stage == QueueOutcome::Stage::Enqueue)
    set_status(app, "Could not queue Result: " + *q.error);
  else
    set_status(app, "Could not save Upload Queue: " + *q.error);
}

void poll_capture_job(App& app, Frame& frame) {
  poll_slot(
      app.results.capture_rx, [&](WorkerResult<CaptureOutcome> m) { apply_capture_outcome(app, frame, std::move(m)); },
      [&] {
        // The worker ended without a photo: free the booth so the guest can try again.
        apply_capture_outcome(app, frame, std::unexpected(std::string("the capture stopped before a photo arrived")));
      });
}

void poll_compose_job(App& app, Frame& frame) {
  poll_slot(app.results.compose_result_rx,
            [&](WorkerResult<ComposedResult> m) { apply_composed_result(app, frame, std::move(m)); });
}

}  // namespace app
