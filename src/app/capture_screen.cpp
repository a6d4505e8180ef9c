#include "app/capture_screen.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <span>

#include "app/apply_camera.h"
#include "app/jobs_booth.h"
#include "app/modes/registry.h"
#include "booth/sound.h"
#include "core/core.h"
#include "ui/textures.h"

namespace app {

using namespace std::chrono_literals;
using guest::BoothMode;

namespace {

const live_view::LiveViewSettings& lv(const App& app) { return app.settings.live_view_settings; }

bool busy(const App& app) {
  const BoothArea& b = app.booth;
  return b.capture_in_flight || mode_capturing(app) || b.countdown_run.has_value();
}

void speak(App& app, const settings_ui::CountdownRun& run, int n) {
  if (!run.voice || !app.settings.sound.enabled) return;
  auto dir = core::app_data_dir();
  if (!dir) {
    if (dir.error().kind != core::ErrorKind::NotFound) set_status(app, dir.error().text);
    return;
  }
  auto played = sound::play_countdown_voice(run, *dir, app.settings.sound, n);
  if (!played && played.error().kind != core::ErrorKind::NotFound) set_status(app, played.error().text);
}

}  // namespace

capture_pacing::TimingPreferences pacing_timing(const settings_ui::TimingPreferences& t) {
  capture_pacing::TimingPreferences p;
  p.getReadyDelaySec = t.getReadyDelaySec;
  p.betweenPhotosSec = t.betweenPhotosSec;
  p.afterLastPhotoSec = t.afterLastPhotoSec;
  p.retakeDelaySec = t.retakeDelaySec;
  p.nextPhotoMode = t.nextPhotoMode;
  return p;
}

namespace {

// The preview textures follow the captures (cut after a retake, one per new photo when shown).
void sync_previews(App& app) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  const auto& caps = b.session->captures;
  if (b.capture_preview_textures.size() > caps.size()) b.capture_preview_textures.resize(caps.size());
  if (!lv(app).showPhotoPreviews) return;
  while (b.capture_preview_textures.size() < caps.size()) {
    const std::string& bytes = caps[b.capture_preview_textures.size()];
    auto tex = texture_from_image_bytes(
        ImGui::GetCurrentContext(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "capture-shot-" + std::to_string(b.capture_preview_textures.size()), kPreviewSide);
    b.capture_preview_textures.push_back(tex ? std::optional<platform::Texture>(std::move(*tex)) : std::nullopt);
  }
}

}  // namespace

std::string capture_title(const guest::BoothSession& s) {
  if (const ModeHooks* mode = mode_hooks(s.mode); mode && !mode->capture_title.empty())
    return std::string(mode->capture_title);
  auto n = std::min<std::size_t>(s.captures.size() + 1, s.shot_count);
  return "PHOTO " + std::to_string(n) + " / " + std::to_string(s.shot_count);
}

bool capture_retake_allowed(const App& app) {
  const BoothArea& b = app.booth;
  return lv(app).showRetakeButton && b.session && !b.session->captures.empty() && !app.frame.capture_requested &&
         !busy(app);
}

namespace {

// Makes the get-ready pause when there is none; a repaint while it runs.
void pacing_step(App& app, Frame& frame, Instant now) {
  BoothArea& b = app.booth;
  if (!b.capture_countdown_deadline)
    b.capture_countdown_deadline = capture_pacing::get_ready_timer(pacing_timing(app.settings.timing), now);
  auto left = capture_pacing::whole_seconds_left(b.capture_countdown_deadline->deadline, now);
  if (left > 0) frame.request_repaint_after(100ms);
}

std::uint64_t get_ready_seconds(const BoothArea& b, Instant now) {
  if (!b.capture_countdown_deadline) return 0;
  return capture_pacing::whole_seconds_left(b.capture_countdown_deadline->deadline, now);
}

// RETAKE pressed.
void apply_retake(App& app, Instant now) {
  BoothArea& b = app.booth;
  if (!b.session) return;
  auto ok = guest::retake_last_capture(*b.session);
  if (!ok) {
    set_status(app, std::string(ok.error()));
    return;
  }
  if (b.capture_preview_textures.size() > b.session->captures.size())
    b.capture_preview_textures.resize(b.session->captures.size());
  b.capture_countdown_deadline = capture_pacing::retake_delay_timer(pacing_timing(app.settings.timing), now);
  set_status(app, "Latest photo removed; take it again");
}

}  // namespace

std::string capture_button_text(const App& app) {
  if (const ModeHooks* mode = session_mode_hooks(app); mode && !mode->capture_button.empty())
    return std::string(mode->capture_button);
  if (app.settings.timing.nextPhotoMode == "next") return "NEXT";
  return lv(app).fullScreenTakePhotoButtonText;
}

namespace {

struct TimerState {
  bool waiting = true;
  bool auto_start = false;
};
TimerState timer_state(const BoothArea& b, Instant now) {
  TimerState st;
  const auto& t = b.capture_countdown_deadline;
  st.waiting = !t || now < t->deadline || t->fired;
  st.auto_start = t && t->starts_by_itself && !t->fired && now >= t->deadline;
  return st;
}

bool take_button_visible(const App& app, Instant now) {
  const BoothArea& b = app.booth;
  TimerState st = timer_state(b, now);
  // In "auto" only a pause that waits for the guest (after a refused shot) offers the button.
  const bool by_itself = b.capture_countdown_deadline && b.capture_countdown_deadline->starts_by_itself;
  return !st.waiting && !st.auto_start && !app.frame.capture_requested &&
         (app.settings.timing.nextPhotoMode != "auto" || !by_itself) && !busy(app);
}

// The shot: stops the preview first when it runs, else asks for the capture at once. The live-view
// frames of a "live" Event are kept first, while the preview still holds them.
void take_shot(App& app, Instant now) {
  for (const ModeHooks* m : modes())
    if (m->shot_taken) m->shot_taken(app, now);
  if (app.camera.camera_preview.running()) {
    app.frame.capture_requested = true;
    stop_booth_preview(app);
  } else {
    request_booth_capture(app);
  }
}

// Trigger (auto start or the button), countdown ticks with their voice, the shot. The number to
// show in the countdown circle, if any.
std::optional<int> trigger_and_countdown(App& app, Frame& frame, Instant now, bool take_pressed) {
  BoothArea& b = app.booth;
  TimerState st = timer_state(b, now);
  auto& t = b.capture_countdown_deadline;
  if ((st.auto_start || take_pressed) && !app.frame.capture_requested && !b.capture_in_flight && !b.countdown_run &&
      t && now >= t->deadline && !t->fired) {
    t->fired = true;
    if (app.settings.timing.nextPhotoMode == "shutter") {
      take_shot(app, now);
    } else if (const nlohmann::json* event = booth_session_event(app)) {
      auto seconds = static_cast<std::uint8_t>(std::min<std::uint32_t>(app.settings.timing.countdownTimerSec, 255));
      b.countdown_run = settings_ui::new_countdown_run(seconds, *event, now);
      b.countdown_shown = 0;
    } else {
      set_status(app, "Active Event unavailable for countdown");
      t.reset();
    }
  }
  if (!b.countdown_run) return std::nullopt;
  settings_ui::CountdownRun& run = *b.countdown_run;
  // Number k (from 0) is due one second after number k - 1; the first at once.
  while (run.progress < run.seconds && now >= run.start + std::chrono::seconds(run.progress)) {
    int n = run.seconds - run.progress;
    ++run.progress;
    b.countdown_shown = static_cast<std::uint8_t>(n);
    speak(app, run, n);
  }
  Instant next_tick = run.start + std::chrono::seconds(run.progress);
  if (run.progress < run.seconds || now < next_tick) {
    frame.request_repaint_after(50ms);
    return b.countdown_shown;
  }
  b.countdown_run.reset();
  take_shot(app, now);
  return std::nullopt;
}

}  // namespace

CaptureTick capture_tick(App& app, Frame& frame, Instant now, const CaptureInput& pressed) {
  CaptureTick r;
  sync_previews(app);
  BoothArea& b = app.booth;
  if (!b.session) return r;
  // The presses count only for what the screen offered when it was drawn.
  const bool retake_offered = capture_retake_allowed(app);
  if (session_mode_uses_live_view(app) && !app.shell.preview_mode) {
    recheck_missing_camera(app, now);
    // A camera that is gone takes no photo: no pause, no countdown, no button until it is back.
    if (selected_camera_missing(app.camera)) {
      b.capture_countdown_deadline.reset();
      frame.request_repaint_after(1s);
      return r;
    }
  }
  if (session_mode_uses_live_view(app)) {
    pacing_step(app, frame, now);
    if (pressed.retake && retake_offered) apply_retake(app, now);
    const bool take_offered = take_button_visible(app, now);
    r.countdown_number = trigger_and_countdown(app, frame, now, pressed.take_photo && take_offered);
    r.get_ready_seconds = get_ready_seconds(b, now);
    r.take_button = take_button_visible(app, now);
  }
  r.retake_allowed = capture_retake_allowed(app);
  return r;
}

namespace {

// The screen's view record after `tick`.
guest::CaptureView capture_view(const App& app, const CaptureTick& tick) {
  const BoothArea& b = app.booth;
  const CameraPreview& p = app.camera.camera_preview;
  guest::CaptureView v{.settings = lv(app), .previews = b.capture_preview_textures};
  if (b.session) v.title = capture_title(*b.session);
  v.show_live = !app.shell.preview_mode;
  v.live = {p.live_texture ? &*p.live_texture : nullptr, p.error, p.running() && !p.live_texture};
  v.mirror = app.camera.webcam_settings.mirror_preview;
  if (const ModeHooks* mode = session_mode_hooks(app); mode && mode->capture_view) mode->capture_view(app, v);
  v.retake = tick.retake_allowed;
  v.preparing_camera = app.frame.capture_requested;
  v.camera_not_ready = b.session && !session_mode_uses_live_view(app);
  v.camera_missing =
      b.session && session_mode_uses_live_view(app) && !app.shell.preview_mode && selected_camera_missing(app.camera);
  v.get_ready_seconds = tick.get_ready_seconds;
  v.take_button = tick.take_button;
  v.take_button_text = capture_button_text(app);
  v.countdown_number = tick.countdown_number;
  return v;
}

}  // namespace

void run_capture_screen(App& app, Frame& frame) {
  if (!app.booth.session) return;
  CaptureTick tick = capture_tick(app, frame, frame.now);
  if (auto pressed = guest::draw_capture_screen(capture_view(app, tick))) {
    // The press acts in the frame that saw it, at the same instant; what it changed is drawn by the
    // next frame, which follows at once.
    capture_tick(app, frame, frame.now, *pressed);
    frame.request_repaint_after(0ms);
  }
}

}  // namespace app
