#include "app/jobs_capture.h"

#include "api.h"
#include "app/worker.h"
#include "camera.h"
#include "core.h"
#include "template_sync.h"

namespace app {

using guest::BoothMode;

std::string default_share_origin() { return api::backend_origin(); }

std::optional<std::string> load_selected_camera_from(const std::filesystem::path& data_dir) {
  auto id = camera::load_selected_camera(data_dir);
  if (!id || !*id || (*id)->empty()) return std::nullopt;
  return **id;
}

namespace {

bool template_needed(BoothMode m) { return m != BoothMode::FaceSwap && m != BoothMode::Horoscope; }

std::vector<results::Photo> photos_of(const std::vector<std::string>& captures) {
  std::vector<results::Photo> out;
  out.reserve(captures.size() + 1);
  for (const auto& c : captures) out.emplace_back(c.begin(), c.end());
  return out;
}

}  // namespace

void start_capture(App& app) {
  BoothArea& b = app.booth;
  ResultsArea& r = app.results;
  // The DSLR settings panel or an Insta360 command holds the camera: silent.
  if (app.camera.camera_settings_session.open() || app.camera.insta360_rx) return;
  if (!b.session || !app.account.account_id) return;
  // A capture already runs (a double tap): the camera is never asked twice.
  if (r.capture_rx || b.capture_in_flight) return;
  if (app.camera.camera_test_rx || b.recording_in_flight) {
    app.shell.status = "Wait for the camera test to finish before shooting";
    return;
  }
  const guest::BoothSession& s = *b.session;
  const std::string template_id = s.template_id.value_or("");
  if (template_id.empty() && template_needed(s.mode)) return;

  CaptureRequest req;
  req.account_id = *app.account.account_id;
  req.event_id = s.config.event_id;
  req.captures = photos_of(s.captures);
  req.template_id = template_id;
  req.share_origin = app.account.client ? app.account.client->origin : default_share_origin();
  if (auto dir = core::app_data_dir()) req.camera_id = load_selected_camera_from(*dir);
  req.final_shot = s.captures.size() + 1 == s.shot_count;
  req.deferred = s.deferred_template;
  req.resolution = app.camera.webcam_settings.resolution;
  req.mode = s.mode;
  req.capture_photo = r.capture_photo;

  b.capture_in_flight = true;
  b.camera_idle = false;
  app.camera.other_camera_job_running = true;
  app.shell.status = "Capturing photo\u2026";
  start_job(r.capture_rx, [req = std::move(req)] { return run_capture(req); });
}

WorkerResult<CaptureOutcome> run_capture(const CaptureRequest& req) {
  auto shot = req.capture_photo ? req.capture_photo(req.camera_id, req.resolution)
                                : camera::capture_photo(req.camera_id, req.resolution);
  if (!shot) return std::unexpected(shot.error().text);
  auto fitted = camera::fit_jpeg_to_resolution(*shot, req.resolution);
  if (!fitted) return std::unexpected(fitted.error().text);
  CaptureOutcome out;
  out.photo = std::move(*fitted);
  out.live_frames = req.live_frames;
  if (req.mode == BoothMode::Photo && req.final_shot && !req.deferred) {
    std::vector<results::Photo> photos = req.captures;
    photos.push_back(out.photo);
    auto templates = template_sync::templates_root();
    if (!templates) return std::unexpected(templates.error().text());
    auto root = results::results_folder();
    if (!root) return std::unexpected(root.error().text);
    auto saved = results::save_result_for_template(*templates, *root, req.template_id, req.account_id, req.event_id,
                                                   photos, req.share_origin);
    if (!saved) return std::unexpected(saved.error().text());
    out.saved_result = std::move(*saved);
  }
  return out;
}

}  // namespace app
