#include "app/jobs_capture.h"

#include <algorithm>
#include <cmath>

#include "app/jobs_booth.h"
#include "app/modes/registry.h"
#include "camera/camera.h"
#include "camera/camera_jpeg.h"
#include "cloud/api.h"
#include "core/core.h"
#include "core/worker.h"
#include "image/resample.h"

namespace app {

std::string default_share_origin() { return api::backend_origin(); }

std::optional<std::string> load_selected_camera_from(const std::filesystem::path& data_dir) {
  auto id = camera::load_selected_camera(data_dir);
  if (!id || !*id || (*id)->empty()) return std::nullopt;
  return *std::move(id);
}

namespace {

std::vector<results::Photo> photos_of(const std::vector<std::string>& captures) {
  std::vector<results::Photo> out;
  out.reserve(captures.size() + 1);
  for (const auto& c : captures) out.emplace_back(c.begin(), c.end());
  return out;
}

}  // namespace

core::Result<std::vector<std::uint8_t>> take_photo(const PhotoCapturer& capturer, const std::optional<std::string>& id,
                                                   camera::WebcamResolution resolution) {
  return capturer ? capturer(id, resolution) : camera::capture_photo(id, resolution);
}

namespace {}  // namespace

bool operator_camera_job_running(const CameraArea& c) {
  return c.camera_settings_session.open() || c.insta360_rx || c.camera_test_rx;
}

bool guest_capture_running(const App& app) {
  return app.results.capture_rx || app.booth.capture_in_flight || mode_capturing(app);
}

namespace {

// The request's fields that every mode shares.
CaptureRequest capture_request(const App& app, const guest::BoothSession& s, const std::string& template_id) {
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
  req.capture_photo = app.results.capture_photo;
  return req;
}

// The guest's shot is refused while the camera or a capture is busy (a status text says why where
// the guest should wait).
bool camera_busy_for_guest(App& app) {
  // A capture already runs (a double tap): the camera is never asked twice at once, so the request
  // is dropped rather than starting a second capture beside the first.
  if (app.results.capture_rx || app.booth.capture_in_flight) return true;
  if (app.camera.camera_test_rx || mode_capturing(app)) {
    set_status(app, "Wait for the camera test to finish before shooting");
    return true;
  }
  for (const ModeHooks* m : modes())
    if (m->capture_blocked && m->capture_blocked(app)) return true;
  return false;
}

// The shot is under way: the frames kept for it are handed over, the camera is taken.
void mark_capture_started(App& app, const guest::BoothSession& s, CaptureRequest& req) {
  for (const ModeHooks* m : modes())
    if (m->capture_started) m->capture_started(app, s, req);
  app.booth.capture_in_flight = true;
  app.booth.camera_idle = false;
  app.camera.other_camera_job_running = true;
  set_status(app, "Capturing photo\u2026");
}

}  // namespace

void start_capture(App& app) {
  BoothArea& b = app.booth;
  // The DSLR settings panel or an Insta360 command holds the camera: the request is dropped and
  // nothing changes (the panel and the command say what they are doing themselves).
  if (app.camera.camera_settings_session.open() || app.camera.insta360_rx) return;
  const ModeHooks* mode = session_mode_hooks(app);
  if (mode && mode->own_capture) {
    mode->own_capture(app);
    return;
  }
  if (!b.session || !app.account.account_id) return;
  if (camera_busy_for_guest(app)) return;
  const guest::BoothSession& s = *b.session;
  const std::string template_id = s.template_id.value_or("");
  if (template_id.empty() && !(mode && mode->capture_without_template)) return;

  CaptureRequest req = capture_request(app, s, template_id);
  if (mode && mode->prepare_capture && !mode->prepare_capture(app, s, req)) return;
  req.load_template = booth_template_loader(app);
  mark_capture_started(app, s, req);
  start_job(app.results.capture_rx, [req = std::move(req)] { return run_capture(req); });
}

WorkerResult<CaptureOutcome> run_capture(const CaptureRequest& req) {
  auto shot = take_photo(req.capture_photo, req.camera_id, req.resolution);
  if (!shot) return std::unexpected(shot.error().text);
  auto fitted = camera::fit_jpeg_to_resolution(*shot, req.resolution);
  if (!fitted) return std::unexpected(fitted.error().text);
  CaptureOutcome out;
  out.photo = std::move(*fitted);
  out.live_frames = req.live_frames;
  // The mode's part: a mode job saved, or the Result of the final photo composed.
  if (req.mode_work)
    if (auto done = req.mode_work->run(req, out); !done) return std::unexpected(std::move(done.error()));
  return out;
}

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t side) {
  if (width == 0 || height == 0) return {side, side};
  const double scale = std::min(double(side) / width, double(side) / height);
  auto edge = [&](std::uint32_t v) {
    auto n = static_cast<std::uint32_t>(std::lround(v * scale));
    return std::clamp<std::uint32_t>(n, 1, side);
  };
  return {edge(width), edge(height)};
}

WorkerResult<camera::PreviewFrame> camera_test_worker(const std::optional<std::string>& camera_id,
                                                      camera::WebcamResolution resolution,
                                                      const PhotoCapturer& capture_photo) {
  auto jpeg = take_photo(capture_photo, camera_id, resolution);
  if (!jpeg) return std::unexpected(jpeg.error().text);
  auto fitted = camera::fit_jpeg_to_resolution(*jpeg, resolution);
  if (!fitted) return std::unexpected(fitted.error().text);
  auto picture = camera::jpeg::decode(*fitted);
  if (!picture) return std::unexpected(picture.error().text);
  auto [w, h] = fit_within(picture->width, picture->height, 800);
  if (w == picture->width && h == picture->height) return std::move(*picture);
  image::RgbaView view;
  view.data = picture->pixels.data();
  view.width = picture->width;
  view.height = picture->height;
  view.stride = std::size_t(picture->width) * 4;
  image::RgbaImage scaled = image::resize_lanczos3(view, w, h);
  return camera::PreviewFrame{scaled.width, scaled.height, std::move(scaled.pixels)};
}

void start_camera_test_photo(App& app) {
  CameraArea& c = app.camera;
  if (c.camera_settings_session.open() || c.insta360_rx) return;
  if (mode_capturing(app)) {
    c.camera_status = c.camera_test_status = "Wait for the recording to finish";
    return;
  }
  c.camera_test_texture.reset();
  c.camera_status = c.camera_test_status = "Capturing test photo\u2026";
  std::optional<std::string> id;
  if (!c.selected_camera_id.empty()) id = c.selected_camera_id;
  start_job(c.camera_test_rx, [id, resolution = c.webcam_settings.resolution, capturer = app.results.capture_photo] {
    return camera_test_worker(id, resolution, capturer);
  });
}

}  // namespace app
