// The Animated mode's hooks: the recording in place of the photo capture, the recording overlay of
// the booth page (in place of a processing screen) with its stop button, the mode's own result
// screen, the recordings queued for upload, and the clip of a photo session's saved Result (the
// live-view frames kept at the shot, the clip job and its upload).
#include "app/modes/animated/animated_mode.h"

#include <chrono>
#include <variant>

#include "app/modes/animated/animated_recordings.h"
#include "app/modes/animated/jobs_animated.h"
#include "app/modes/animated/jobs_clips.h"
#include "views/booth_page.h"

namespace app {

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;

// The booth page's recording overlay stands in for a processing screen.
bool animated_draw_phase(App& app, Frame&, BoothPhase phase, BoothRequests&) {
  return phase == BoothPhase::Processing && app.booth.session->mode == BoothMode::Animated;
}

void animated_booth_view(const App& app, views::booth::BoothPageView& view) {
  if (app.booth.session->phase != BoothPhase::Processing) return;
  const auto& flag = app.animated.recording_stop_flag;
  view.recording = views::booth::BoothPageView::Recording{flag != nullptr, flag && flag->load(),
                                                          app.settings.welcome_screen.processingActionsLeft};
}

void animated_booth_action(App& app, Frame& frame, const std::optional<views::booth::BoothPageAction>& action) {
  if (action && std::holds_alternative<views::booth::StopRecording>(*action)) {
    if (app.animated.recording_stop_flag) app.animated.recording_stop_flag->store(true);
    frame.request_repaint_after(0ms);
  }
  if (app.booth.session->phase == BoothPhase::Processing) frame.request_repaint_after(100ms);  // the overlay's spinner
}

void animated_frame_step(App& app, Frame& frame, FramePlace place) {
  switch (place) {
    case FramePlace::QueueResults:
      queue_animated_recordings_for_upload(app, frame.now);
      break;
    case FramePlace::Clips:
      poll_animated_rx(app, frame);
      poll_clip_upload_rx(app, frame);
      break;
    case FramePlace::CaptureJobs:
      poll_recording_rx(app, frame);
      break;
    default:
      break;
  }
}

// The moving version of a saved photo Result, beside it.
void clip_of_saved_result(App& app, const guest::BoothSession&, const CaptureOutcome& out) {
  if (out.saved_result) start_clip_follow_up(app, out.saved_result->resultPath);
}

bool animated_result_screen(App& app, Frame& frame, ResultScreenRequests& out) {
  draw_animated_result_screen(app, frame, out);
  return true;
}

}  // namespace

void poll_recording_rx(App& app, Frame& frame) { poll_recording(app, frame.now); }

const ModeHooks kAnimatedMode{
    .name = "animated",
    .mode = BoothMode::Animated,
    .capture_title = "RECORD VIDEO",
    .capture_button = "Record video",
    .capturing = [](const App& app) { return app.animated.recording_rx.has_value(); },
    .own_capture = start_animated_capture,
    .begin_own_capture = guest::finish_animated_capture,
    .shot_taken = collect_shot_live_frames,
    .capture_started = hand_over_shot_live_frames,
    .captured = clip_of_saved_result,
    .draw_phase = animated_draw_phase,
    .booth_view = animated_booth_view,
    .booth_action = animated_booth_action,
    .frame_step = animated_frame_step,
    .history_section = draw_recordings_section,  // the active Event's recordings
    .result_screen = animated_result_screen,
};

}  // namespace app
