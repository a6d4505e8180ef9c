// The Animated mode's hooks: the recording in place of the photo capture, the recording overlay of
// the booth page (in place of a processing screen) with its stop button, the mode's own result
// screen, the recordings queued for upload, and the clip of a photo session's saved Result (the
// live-view frames kept at the shot, the clip job and its upload, and its "Save animated clip as"
// on the host's result screen).
#include "app/modes/animated/animated_mode.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "app/modes/animated/animated_recordings.h"
#include "app/modes/animated/jobs_animated.h"
#include "app/modes/animated/jobs_clips.h"
#include "core/core.h"
#include "views/booth_page.h"
#include "views/modes/animated/animated_result.h"

namespace app {

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;

// The booth page's recording overlay stands in for a processing screen.
bool animated_draw_phase(App&, Frame&, BoothPhase phase, BoothRequests&) { return phase == BoothPhase::Processing; }

void animated_booth_view(ModeReadingOf<AnimatedArea> ctx, views::booth::BoothPageView& view) {
  if (ctx.booth.session->phase != BoothPhase::Processing) return;
  const auto& flag = ctx.area.recording_stop_flag;
  view.recording = views::booth::BoothPageView::Recording{flag != nullptr, flag && flag->load(),
                                                          ctx.settings.welcome_screen.processingActionsLeft};
}

void animated_booth_action(ModeContextOf<AnimatedArea> ctx, Frame& frame,
                           const std::optional<views::booth::BoothPageAction>& action) {
  if (action && std::holds_alternative<views::booth::StopRecording>(*action)) {
    if (const auto& flag = ctx.area.recording_stop_flag) flag->store(true);
    frame.request_repaint_after(0ms);
  }
  if (ctx.booth.session->phase == BoothPhase::Processing) frame.request_repaint_after(100ms);  // the overlay's spinner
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

// The Result's animated clip beside it, the first of live.mp4, animated.mp4 and animated.gif.
std::optional<std::filesystem::path> animated_clip_beside(const std::filesystem::path& result) {
  std::error_code ec;
  for (const char* name : {"live.mp4", "animated.mp4", "animated.gif"}) {
    std::filesystem::path clip = result.parent_path() / name;
    if (std::filesystem::is_regular_file(clip, ec)) return clip;
  }
  return std::nullopt;
}

// The clip beside the saved Result on the host's result screen: "Save animated clip as" in its Files
// section.
class ResultClipBlock final : public ModeResultBlock {
 public:
  explicit ResultClipBlock(std::filesystem::path clip) : clip_(std::move(clip)) {}
  void draw_files() override {
    if (auto save = guest::draw_result_clip_files(clip_)) save_ = std::move(save);
  }
  bool pressed() const override { return save_.has_value(); }
  void apply(App& app, Frame&, ResultScreenRequests&) override {
    if (!save_) return;
    std::string ext = save_->clip.extension().string().substr(1);
    if (auto to = core::save_animated_clip_dialog(ext)) {
      std::error_code ec;
      std::filesystem::copy_file(save_->clip, *to, std::filesystem::copy_options::overwrite_existing, ec);
      set_status(app, ec ? "Could not save animated clip: " + ec.message() : "Saved animated clip: " + to->string());
    }
  }

 private:
  std::filesystem::path clip_;
  std::optional<guest::SaveAnimatedClip> save_;
};

std::unique_ptr<ModeResultBlock> result_clip_block(App& app, Frame&, const guest::ResultSettings&,
                                                   ResultScreenRequests&) {
  const auto& saved = app.booth.session->result_path;
  if (!saved) return nullptr;
  auto clip = animated_clip_beside(*saved);
  if (!clip) return nullptr;
  return std::make_unique<ResultClipBlock>(std::move(*clip));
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
    .capturing = own_area<+[](ModeReadingOf<AnimatedArea> ctx) { return ctx.area.recording_rx.has_value(); }>,
    .own_capture = start_animated_capture,
    .begin_own_capture = guest::finish_animated_capture,
    .shot_taken = collect_shot_live_frames,
    .capture_started = own_area<hand_over_shot_live_frames>,
    .captured = clip_of_saved_result,
    .draw_phase = animated_draw_phase,
    .booth_view = own_area<animated_booth_view>,
    .booth_action = own_area<animated_booth_action>,
    .frame_step = animated_frame_step,
    .history_section = draw_recordings_section,  // the active Event's recordings
    .result_screen = animated_result_screen,
    .result_block = result_clip_block,  // a photo Result's clip, whatever the session's mode
    .result_idle_from_first_frame = true,
};

}  // namespace app
