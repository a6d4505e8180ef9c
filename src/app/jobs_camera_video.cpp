// The in-app preview of a result video: opened and started from the GUI thread, advanced by the
// per-frame update at most every 33 ms, drawn under a video by the pages that offer it.
#include <algorithm>
#include <chrono>

#include <imgui.h>

#include "app/jobs_camera.h"
#include "platform/window.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/video_sharing.h"

namespace app {

namespace {

constexpr std::chrono::milliseconds kVideoFrameInterval{33};
constexpr std::chrono::milliseconds kVideoRepaint{16};

// Puts a frame into the "video-preview" texture; the texture's failure text, or nothing.
std::optional<std::string> show_video_frame(CameraArea& c, const RgbaFrame& frame) {
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  if (c.video_preview_texture) {
    auto updated = c.video_preview_texture->update(frame.rgba, w, h);
    if (!updated) return updated.error().text;
    return std::nullopt;
  }
  auto texture = platform::Texture::from_rgba(frame.rgba, w, h);
  if (!texture) return texture.error().text;
  c.video_preview_texture = std::move(*texture);
  return std::nullopt;
}

}  // namespace

void stop_video_preview(App& app) {
  auto& c = app.camera;
  c.video_preview_reader.reset();
  c.video_preview_path.reset();
  c.video_preview_texture.reset();
  c.video_preview_playing = false;
  app.frame.video_frame_at.reset();
}

void start_video_preview(App& app, const std::filesystem::path& path, Instant now) {
  stop_video_preview(app);
  auto& c = app.camera;
  auto reader = video_preview::open_video_reader(path);
  if (!reader) {
    c.video_preview_status = reader.error().text;
    return;
  }
  auto first = video_preview::read_video_frame(*reader);
  if (!first) {
    c.video_preview_status = first.error().text;
    return;
  }
  if (!*first) {
    c.video_preview_status = "Video has no frames";
    return;
  }
  if (auto failed = show_video_frame(c, **first)) {
    c.video_preview_status = *failed;
    return;
  }
  c.video_preview_reader = std::move(*reader);
  c.video_preview_path = path;
  c.video_preview_playing = true;
  app.frame.video_frame_at = now;
  c.video_preview_status.clear();
  // The next frame is due in 33 ms: make sure the window draws again even without input.
  platform::wake_gui();
}

void advance_video_preview(App& app, Frame& frame) {
  auto& c = app.camera;
  const std::string& page = app.shell.page_id;
  if (page != "booth" && page != "history" && page != "reviewAi" && page != "processing") return;
  if (!c.video_preview_playing) return;
  if (app.frame.video_frame_at && frame.now - *app.frame.video_frame_at < kVideoFrameInterval) {
    frame.request_repaint_after(kVideoRepaint);
    return;
  }
  if (!c.video_preview_reader) {
    c.video_preview_playing = false;
    return;
  }
  auto next = video_preview::read_video_frame(*c.video_preview_reader);
  if (!next) {
    c.video_preview_playing = false;
    c.video_preview_status = next.error().text;
    return;
  }
  if (!*next) {  // the end: the last frame stays on screen
    c.video_preview_playing = false;
    return;
  }
  if (auto failed = show_video_frame(c, **next)) {
    c.video_preview_playing = false;
    c.video_preview_status = *failed;
    return;
  }
  app.frame.video_frame_at = frame.now;
  frame.request_repaint_after(kVideoRepaint);
}

void toggle_video_preview(App& app, const std::filesystem::path& path, Instant now) {
  auto& c = app.camera;
  const bool current = c.video_preview_path && *c.video_preview_path == path;
  ImGui::PushID(path.native().c_str());
  ui::begin_frame(ui::FrameLook{});
  const auto action = guest::draw_video_player_controls(current, current && c.video_preview_playing);
  ui::end_frame();
  // Applied before the frame is drawn, so a stopped preview's texture is never drawn after its release.
  if (action == guest::VideoPlayerPress::Play) start_video_preview(app, path, now);
  if (action == guest::VideoPlayerPress::Stop) stop_video_preview(app);
  const bool shown = c.video_preview_path && *c.video_preview_path == path;
  if (!c.video_preview_status.empty()) ui::caption(c.video_preview_status);
  if (shown && c.video_preview_texture && c.video_preview_texture->width() > 0 &&
      c.video_preview_texture->height() > 0) {
    const float w = static_cast<float>(c.video_preview_texture->width());
    const float h = static_cast<float>(c.video_preview_texture->height());
    const float scale = std::min(480.0f / w, 270.0f / h);
    ImGui::Image(c.video_preview_texture->id(), ImVec2(w * scale, h * scale));
  }
  ImGui::PopID();
}

}  // namespace app
