#include "app/jobs_camera.h"

#include <nlohmann/json.hpp>

#include "camera/camera_jpeg.h"
#include "core/worker.h"
#include "platform/window.h"

namespace app {

bool camera_job_running(const App& app) {
  const auto& c = app.camera;
  return c.insta360_rx.has_value() || c.camera_test_rx.has_value() || c.camera_settings_session.open() ||
         c.other_camera_job_running;
}

void camera_list_worker(Sender<WorkerResult<CameraListing>> tx) {
  auto list = camera::list_cameras();
  if (list) {
    tx.send(CameraListing{std::move(list->cameras), std::move(list->warning)});
  } else {
    tx.send(std::unexpected(list.error().text));
  }
  platform::wake_gui();
}

void start_camera_list(App& app) {
  auto tx = refill(app.camera.cameras_rx);
  app.camera.camera_status = "Finding Video4Linux cameras\u2026";
  start_worker([tx = std::move(tx)]() mutable { camera_list_worker(std::move(tx)); });
}

void start_insta360_command(App& app, std::optional<camera::Insta360Setting> setting) {
  auto& c = app.camera;
  if (c.insta360_rx || c.camera_settings_session.open() || app.shell.preview_mode || c.camera_preview.running() ||
      c.camera_test_rx || c.other_camera_job_running) {
    return;
  }
  auto tx = refill(c.insta360_rx);
  start_worker([tx = std::move(tx), id = c.selected_camera_id, setting]() {
    auto r =
        setting ? camera::apply_insta360_settings_and_save(id, *setting) : camera::reapply_saved_insta360_settings(id);
    if (r) {
      tx.send(std::monostate{});
    } else {
      tx.send(std::unexpected(r.error().text));
    }
  });
}

void camera_settings_worker(Sender<WorkerResult<json_box::JsonBox>> tx, const std::string& camera_id,
                            const std::optional<camera::CameraSettingChange>& change) {
  auto reply = camera::exchange_dslr_settings(camera_id, change);
  if (reply) {
    tx.send(std::move(*reply));
  } else {
    tx.send(std::unexpected(reply.error().text));
  }
  platform::wake_gui();
}

void camera_preview_worker(camera::FrameSender frames, camera::chan::Sender<WorkerResult<std::monostate>> done,
                           const std::optional<std::string>& camera_id, const camera::StopFlag& stop) {
  auto result = camera::run_camera_preview(camera_id, stop, frames, [] { platform::wake_gui(); });
  frames.reset();
  if (result) {
    done.send(std::monostate{});
  } else {
    done.send(std::unexpected(result.error().text));
  }
  platform::wake_gui();
}

}  // namespace app
