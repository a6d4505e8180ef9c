#pragma once
// The Animated mode's recording: the guest filmed for a few seconds by the selected camera, every
// frame composed into the Event's Animated Template as it arrives, saved as one GIF (written frame
// by frame) or MP4 (each frame handed to the encoder as it is composed) in the Event's recordings folder.
//
// While it records the clip is "<id>.tmp.<ext>" (a GIF also leaves its preview "<id>.png" from the
// first frame); only a finished clip is renamed to "<id>.<ext>". Any failure, a frame that could
// not be composed or written included, removes the temporary file and the preview. Runs on the
// recording worker's thread; only the stop flag is shared with the GUI.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "camera/camera_preview.h"
#include "clips/clip_encoders.h"
#include "image/image.h"
#include "templates/template_model.h"

namespace animated {

namespace fs = std::filesystem;
using RecordingClock = std::chrono::steady_clock;

// What the camera loop and the frame work of one recording share.
struct RecordingControl {
  camera::StopFlag stop;                               // set by the GUI ("Stop and save")
  std::uint32_t duration = 1;                          // seconds, counted from the first composed frame
  bool failed = false;                                 // a frame could not be composed, saved or written
  std::optional<std::string> error;                    // the last frame error
  std::optional<RecordingClock::time_point> deadline;  // GIF: first frame + duration
  std::optional<RecordingClock::time_point> start;     // MP4: the first frame
  std::uint32_t width = 0, height = 0;                 // the clip size, once known
};

// The GIF frame work's state: the Template, where the first frame's preview goes, the open clip.
struct GifSink {
  const templates::TemplatePackage* tpl = nullptr;
  fs::path preview_path;
  BufferedWriter* writer = nullptr;
  std::uint64_t frames_written = 0;
};
// The MP4 frame work's state: the Template, where the clip goes, its rate, and the encoder, opened
// at the first frame; only the frame on show is kept.
struct Mp4Sink {
  const templates::TemplatePackage* tpl = nullptr;
  fs::path output;
  std::uint32_t fps = 30;
  std::optional<Mp4Writer> writer;
  std::uint64_t frames_taken = 0;
};

inline constexpr std::uint16_t kRecordingGifDelay = 7;  // hundredths of a second, whatever the fps

// True once the capture must end: a frame failed, the stop flag is set, or the recording time is
// over (GIF: now at or past the deadline; MP4: whole seconds since the start reach the duration).
// Before the first frame no time limit applies.
bool recording_done(const RecordingControl& control, RecordingClock::time_point now);

// The frame work for one camera frame. A failure goes to the control's error and failed flag.
void take_gif_frame(RecordingControl& control, GifSink& sink, const image::RgbaImage& frame,
                    RecordingClock::time_point now);
void take_mp4_frame(RecordingControl& control, Mp4Sink& sink, const image::RgbaImage& frame,
                    RecordingClock::time_point now);

// The camera's frames into the sink until the recording is done. Success means the capture ended
// normally (time, stop flag or a frame failure, which is in the control); an error is the camera's.
core::Status record_gif_from_camera(const std::optional<std::string>& camera_id, RecordingControl& control,
                                    GifSink& sink);
core::Status record_frames_from_camera(const std::optional<std::string>& camera_id, RecordingControl& control,
                                       Mp4Sink& sink);

// max(1, ceil(fps × min(elapsed, duration))), at most the largest unsigned 32-bit value.
std::uint64_t recording_sample_count(std::uint32_t fps, double elapsed_seconds, std::uint32_t duration);

// The Animated Template from this computer's Template store, fitted for recording (a longer side
// above 640 px scaled down to 640). Texts: the store's, "Animated Template is missing",
// "Invalid Animated Template".
std::expected<templates::TemplatePackage, std::string> prepare_animated_template(std::string_view account_id,
                                                                                 std::string_view template_id);

// One recording into Results root / account / Event / "Animated": the path of the finished clip.
// Texts: "Invalid recording settings" (duration 1..10, fps 24, 30 or 60, checked before anything
// is touched), "Invalid recording scope", the camera's, a frame's, "Camera returned no GIF
// frames" / "Camera returned no MP4 frames", the encoder's or the file system's.
core::Result<fs::path> record_animated_clip(const fs::path& results_root, std::string_view account_id,
                                            std::string_view event_id, const std::optional<std::string>& camera_id,
                                            std::uint32_t duration, std::uint32_t fps,
                                            const templates::TemplatePackage& tpl, bool gif,
                                            const camera::StopFlag& stop);

// The start-up clean-up of recordings cut off by a crash or a kill, in every recordings folder
// (Results root / account / Event / "Animated"): removes each "<uuid>.tmp.gif" and "<uuid>.tmp.mp4"
// and each GIF preview "<uuid>.png" without its "<uuid>.gif" (nor a recording still in progress
// beside it), when at least `min_age` old (a recording of another booth sharing the folder is
// written to all the time). Links are neither followed nor removed; unreadable folders are passed
// over. The number of files removed.
std::size_t remove_abandoned_recordings(const fs::path& results_root, std::chrono::nanoseconds min_age);

}  // namespace animated
