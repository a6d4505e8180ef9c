#include "app/apply_camera.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "app/jobs_camera.h"
#include "core/worker.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/tethered_camera_controls.h"

namespace app {

// ---- camera list, Insta360, test photo ----

void apply_camera_listing(App& app, WorkerResult<CameraListing> message) {
  auto& c = app.camera;
  if (!message) {
    c.camera_status = message.error();
    return;
  }
  c.camera_list_at = Clock::now();
  c.camera_status = std::to_string(message->cameras.size()) + " camera(s) found";
  auto find = [](const std::vector<camera::CameraEntry>& list, const std::string& id) -> const camera::CameraEntry* {
    for (const auto& e : list) {
      if (e.id == id) return &e;
    }
    return nullptr;
  };
  const camera::CameraEntry* now = find(message->cameras, c.selected_camera_id);
  if (!c.selected_camera_id.empty() && now == nullptr) {
    c.camera_status += " \u00b7 Saved camera not detected. Reconnect it, choose another camera, or use system default.";
  }
  if (message->warning) c.camera_status += " \u00b7 " + *message->warning;
  bool reapply = app.shell.page_id == "camera" && !c.selected_camera_id.empty() &&
                 find(c.camera_list, c.selected_camera_id) == nullptr && now != nullptr &&
                 camera::is_insta360_link_name(now->name);
  c.camera_list = std::move(message->cameras);
  if (reapply) {
    auto saved = camera::load_insta360_settings(c.selected_camera_id);
    if (saved && !saved->empty()) start_insta360_command(app, std::nullopt);
  }
}

bool selected_camera_missing(const CameraArea& c) {
  return views::camera_page::chosen_camera_missing(c.camera_list, c.selected_camera_id, c.camera_list_at.has_value());
}

void recheck_missing_camera(App& app, Instant now) {
  CameraArea& c = app.camera;
  if (app.shell.preview_mode || c.cameras_rx) return;
  const std::optional<std::string>& error = c.camera_preview.error;
  if (!error) c.preview_error_checked.reset();
  const bool new_failure = error && c.preview_error_checked != error;
  const bool still_missing = selected_camera_missing(c) && now - *c.camera_list_at >= std::chrono::seconds(5);
  if (!new_failure && !still_missing) return;
  if (error) c.preview_error_checked = error;
  // The Camera page's status line keeps what it said: this listing is the booth's own.
  std::string status = c.camera_status;
  start_camera_list(app);
  c.camera_status = std::move(status);
}

void apply_camera_listing_closed(App& app) {
  app.camera.camera_status = "Camera discovery stopped. Select Refresh cameras to try again.";
}

void apply_insta360_result(App& app, std::optional<WorkerResult<std::monostate>> message) {
  if (!message) {
    app.camera.camera_status = "Insta360 setting command stopped";
  } else if (*message) {
    app.camera.camera_status = "Insta360 setting applied";
  } else {
    app.camera.camera_status = message->error();
  }
}

void apply_camera_test(App& app, std::optional<WorkerResult<camera::PreviewFrame>> message) {
  auto& c = app.camera;
  if (!message) {
    c.camera_status = c.camera_test_status = "Camera test failed: Camera worker stopped";
    return;
  }
  if (!*message) {
    c.camera_status = c.camera_test_status = "Camera test failed: " + message->error();
    return;
  }
  if (app.shell.page_id == "camera") {
    auto tex = platform::Texture::from_rgba((*message)->pixels, static_cast<int>((*message)->width),
                                            static_cast<int>((*message)->height));
    if (tex) c.camera_test_texture = std::move(*tex);
  }
  c.camera_status = c.camera_test_status = "Test photo captured";
}

// ---- live view ----

bool live_view_active(const LiveViewConditions& c) {
  return !c.preview_mode && !c.capture_pending && !c.camera_job_running && c.booth_wants_live_view;
}

void stop_camera_preview(CameraPreview& preview) {
  if (preview.running() && preview.stop) preview.stop->store(true);
  preview.live_texture.reset();
  preview.live_motion.clear();
}

namespace {

void tear_down(CameraPreview& preview) {
  preview.live_texture.reset();
  if (preview.stop) preview.stop->store(true);
  preview.frame_rx.reset();
  preview.done_rx.reset();
}

}  // namespace

void update_camera_preview(CameraPreview& preview, bool active, const std::string& camera_id, Instant now) {
  if (!active) {
    stop_camera_preview(preview);
    preview.started = false;
    preview.error.reset();
  }
  if (preview.running()) {
    WorkerResult<std::monostate> done;
    switch (preview.done_rx->try_recv(done)) {
      case camera::chan::RecvStatus::Value:
        if (active) {
          if (done)
            preview.error.reset();
          else
            preview.error = done.error();
        }
        tear_down(preview);
        break;
      case camera::chan::RecvStatus::Disconnected:
        if (active) preview.error = "Camera preview stopped unexpectedly";
        tear_down(preview);
        break;
      default:
        if (active && !(preview.stop && preview.stop->load())) {
          camera::PreviewFrame frame;
          if (preview.frame_rx->try_recv(frame) == camera::chan::RecvStatus::Value) {
            push_live_motion_frame(preview, frame, now);
            const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
            if (preview.live_texture) {
              (void)preview.live_texture->update(frame.pixels, w, h);
            } else if (auto tex = platform::Texture::from_rgba(frame.pixels, w, h)) {
              preview.live_texture = std::move(*tex);
            }
          }
        }
        break;
    }
  }
  if (active && !preview.running() && !preview.started) {
    preview.started = true;
    auto [frame_tx, frame_rx] = camera::chan::channel<camera::PreviewFrame>(1);
    auto [done_tx, done_rx] = camera::chan::channel<WorkerResult<std::monostate>>();
    preview.stop = std::make_shared<std::atomic<bool>>(false);
    preview.frame_rx.emplace(std::move(frame_rx));
    preview.done_rx.emplace(std::move(done_rx));
    std::optional<std::string> id;
    if (!camera_id.empty()) id = camera_id;
    auto thread = expect_spawned(
        [frame_tx = std::move(frame_tx), done_tx = std::move(done_tx), id, stop = preview.stop]() mutable {
          try {
            camera_preview_worker(std::move(frame_tx), std::move(done_tx), id, stop);
          } catch (...) {
            crash_log::report_exception(std::current_exception(), std::source_location::current());
          }
        });
    thread.detach();
  }
}

void push_live_motion_frame(CameraPreview& preview, const camera::PreviewFrame& frame, Instant now) {
  const std::uint32_t m = std::max(frame.width, frame.height);
  camera::PreviewFrame image;
  if (m <= 480) {
    image = frame;
  } else {
    const float scale = 480.0f / static_cast<float>(m);
    auto side = [&](std::uint32_t v) {
      return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(static_cast<float>(v) * scale)));
    };
    image = camera::box_resize_rgba(frame.pixels.data(), frame.width, frame.height,
                                    static_cast<std::size_t>(frame.width) * 4, side(frame.width), side(frame.height));
  }
  preview.live_motion.push_back({now, std::move(image)});
  auto age = [&](const LiveMotionEntry& e) { return static_cast<float>(seconds_between(e.at, now)); };
  while (!preview.live_motion.empty() && (age(preview.live_motion.front()) > 4.0f || preview.live_motion.size() > 90)) {
    preview.live_motion.pop_front();
  }
}

std::vector<camera::PreviewFrame> collect_live_motion_frames(const CameraPreview& preview, float live_seconds,
                                                             Instant now) {
  const float window = std::min(std::max(live_seconds, 1.5f), 3.0f) + 0.25f;
  std::vector<camera::PreviewFrame> out;
  for (const auto& e : preview.live_motion) {
    if (static_cast<float>(seconds_between(e.at, now)) <= window) out.push_back(e.image);
  }
  if (out.size() < 2) out.clear();
  return out;
}

// ---- DSLR settings panel ----

bool step_camera_settings_session(CameraSettingsSession& session, const std::string& selected_id, bool idle,
                                  const CameraSettingsAction& action) {
  if (selected_id != session.camera_id && !session.open()) {
    session.camera_id = selected_id;
    session.pending.reset();
    session.reply.reset();
    session.error.reset();
    session.kelvin = 0;
    session.first_load = true;
  }
  const bool usable = idle && !session.open() && session.camera_id == selected_id;
  const bool due = usable && session.first_load;
  if (usable && (due || action.read || action.change)) {
    session.first_load = false;
    session.error.reset();
    auto tx = refill(session.pending);
    start_worker([tx = std::move(tx), id = selected_id, change = action.read ? std::nullopt : action.change]() mutable {
      camera_settings_worker(std::move(tx), id, change);
    });
  }
  return usable;
}

void poll_camera_settings_session(CameraSettingsSession& session) {
  poll_slot(
      session.pending,
      [&](WorkerResult<nlohmann::json> message) {
        if (!message) {
          session.reply.reset();
          session.error = message.error();
          return;
        }
        session.kelvin = camera::kelvin_from_reply(*message);
        session.reply = std::move(*message);
      },
      [&] {
        session.reply.reset();
        session.error = "Camera settings session stopped";
      });
}

void show_camera_settings_panel(CameraSettingsSession& session, const std::string& selected_id, bool idle) {
  CameraSettingsAction action;
  const bool usable = idle && !session.open() && session.camera_id == selected_id;
  settings_ui::draw_tethered_camera_controls({usable, session.reply}, session.kelvin, action.read, action.change);
  if (session.open()) ui::caption("Working\u2026");
  if (session.error) {
    ui::space(6);
    ui::notice_line(*session.error, ui::Tone::Danger);
  }
  step_camera_settings_session(session, selected_id, idle, action);
}

}  // namespace app
