#pragma once
// The clip jobs of photo sessions: once a photo Result is saved, its moving version is made beside
// it by the Event's "animatedOutputFormat": "live" composes the live-view frames kept at each shot
// into "live.mp4"; "gif" or "mp4" (any other text) plays the photos forward and back into
// "animated.gif" or "animated.mp4". Both share the slot `animated_rx`; the apply step attaches the
// clip to the Result's upload job, and sends it at once (`clip_upload_rx`) when the Result is
// already in the Gallery.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "app/modes/mode_context.h"
#include "base/frame.h"
#include "camera/camera_preview.h"
#include "cloud/session.h"
#include "results/results.h"
#include "templates/template_model.h"

namespace app {

// What a clip of an Event's booth settings asks for ("boothSettings", or the Event itself).
struct AnimatedSettings {
  std::vector<std::string> template_ids;  // the text elements of "animatedTemplateIds", in order
  bool has_templates = false;             // "animatedTemplateIds" is an array with an element
  std::string format = "gif";             // "animatedOutputFormat"; "gif" when missing or not a text
  float frame_duration = 0.75f;           // "animatedFrameDuration" clamped to 0.75 .. 2.0
  float live_seconds = 1.5f;              // "animatedLiveSeconds" clamped to 1.5 .. 3.0
};
AnimatedSettings animated_settings(const nlohmann::json& event);

// The folder joined with "animated." and the extension.
std::filesystem::path animated_output_path(const std::filesystem::path& folder, const std::string& extension);

// At the shot, before the preview stops: keeps the newest live-view frames for the "live" output
// (photo mode, an Event with format "live" and an Animated Template), nothing otherwise.
void collect_shot_live_frames(App& app, Instant now);
// The shot is under way: a photo session's request takes the frames kept for it; none stay kept.
void hand_over_shot_live_frames(ModeContextOf<AnimatedArea> ctx, const guest::BoothSession& session,
                                CaptureRequest& request);

struct LiveClipRequest {
  std::filesystem::path output;
  std::vector<std::vector<RgbaFrame>> live_frames;  // per photo
  std::vector<templates::TemplatePackage> templates;
  std::filesystem::path result_path;
};
struct AnimatedOutputRequest {
  std::filesystem::path output;
  std::vector<std::string> photos;  // JPEG bytes in shot order
  std::vector<templates::TemplatePackage> templates;
  std::string format;  // "gif" or "mp4"
  std::filesystem::path result_path;
  float frame_duration = 0.75f;
};
// The workers (thread bodies): remove any old file at the output, then make the clip.
WorkerResult<ClipOutcome> live_motion_worker(const LiveClipRequest& request);
WorkerResult<ClipOutcome> animated_output_worker(const AnimatedOutputRequest& request);

// The Animated output of a saved Result; silent unless there are photos, the slot is free, an
// account is signed in and the Event lists its Animated Templates, which must all be stored here.
void start_animated_output(App& app, const std::filesystem::path& result_path, std::vector<std::string> photos,
                           const std::string& event_id, const std::string& format, float frame_duration);
// The Live clip of the session's saved Result (at least two live frames, a free slot, an account).
void start_live_clip(App& app, const std::filesystem::path& result_path);
// After a photo Result of the photo mode was saved and recorded: the Event's clip, if it has one.
void start_clip_follow_up(App& app, const std::filesystem::path& result_path);

// What a clip message changes: the upload job's clip, the status line, the late clip upload.
void apply_clip_outcome(App& app, WorkerResult<ClipOutcome> message);

// The clip of a Result already in the Gallery, sent to it; the worker sends nothing or the failure.
void start_clip_upload(AnimatedArea& area, session::AccountSession session, std::string account_id,
                       std::string remote_result_id, std::filesystem::path clip_path);
void clip_upload_worker(const session::AccountSession& session, const std::string& account_id,
                        const std::string& remote_result_id, const std::filesystem::path& clip_path,
                        Sender<WorkerResult<std::monostate>> tx);

// Step 20, after the capture and the composed Result (FramePlace::Clips): the clip's message, then
// its upload's (the status line says whether the clip was attached).
void poll_animated_rx(App& app, Frame& frame);
void poll_clip_upload_rx(App& app, Frame& frame);

}  // namespace app
