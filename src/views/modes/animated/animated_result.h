#pragma once
// Saved Animated recordings on screen: the Gallery upload controls of one recording (status line,
// spinner, "Upload to Gallery · may use credits" or "Open Gallery link"), the result screen of the
// Animated mode (the recording playing in the app, its files, NEW SESSION), and the actions of one
// recording in the operator's recordings list. Each reads a view record and returns what was
// pressed; app decides what the controls offer and carries the presses out.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/window.h"

namespace share {

// What the Gallery upload offers for one recording, as decided from its state and the session.
struct GalleryButtonView {
  enum class Kind { None, OpenLink, Upload };
  Kind kind = Kind::None;
  std::string link;     // OpenLink
  bool enabled = true;  // Upload: no other upload runs from this screen
};
struct UploadToGallery {};
struct OpenGalleryLink {
  std::string link;
};
using GalleryAction = std::variant<UploadToGallery, OpenGalleryLink>;

// The upload's status line (when present) and a spinner while an upload runs.
void draw_gallery_upload_status(const std::optional<std::string>& status, bool busy);
std::optional<GalleryAction> draw_gallery_upload_button(const GalleryButtonView& view);

}  // namespace share

namespace guest {

// The result screen of the Animated mode: the session's saved recording.
struct AnimatedResultView {
  bool actions_first = false;
  std::optional<float> idle_left;            // the idle bar, 1 → 0
  const platform::Texture* frame = nullptr;  // the in-app preview's frame of this recording
  std::optional<std::filesystem::path> recording;
  std::optional<std::string> gallery_status;
  bool gallery_busy = false;
  share::GalleryButtonView gallery;
  const platform::Texture* gallery_qr = nullptr;  // the recording's Gallery link as a QR code
  bool download = false;                          // "resultDownloadEnabled"
  bool previewing = false;                        // this recording is the in-app preview's video
  bool playing = false;
  std::string player_message;
  bool new_session = false;  // "resultNewSessionEnabled", or no idle timeout
};
struct DownloadRecording {};
struct OpenRecording {};
struct OpenRecordingFolder {};
struct PlayRecording {};
struct StopRecordingPreview {};
struct NewAnimatedSession {};
using AnimatedResultAction =
    std::variant<share::UploadToGallery, share::OpenGalleryLink, DownloadRecording, OpenRecording, OpenRecordingFolder,
                 PlayRecording, StopRecordingPreview, NewAnimatedSession>;
std::optional<AnimatedResultAction> draw_animated_result_screen(const AnimatedResultView& view);

// One saved recording's row in the recordings list: its Gallery upload, its file name, "Open
// recording", "Open folder" and "Save recording as".
struct RecordingRowView {
  std::filesystem::path recording;
  share::GalleryButtonView gallery;
};
struct SaveRecordingAs {};
using RecordingRowAction =
    std::variant<share::UploadToGallery, share::OpenGalleryLink, OpenRecording, OpenRecordingFolder, SaveRecordingAs>;
std::optional<RecordingRowAction> draw_recording_actions(const RecordingRowView& view);

// The controls of the video being previewed in the app: "Stop preview" and the pill "PLAYING IN
// APP" (Success) or "PREVIEW PAUSED" (Neutral). True when "Stop preview" was pressed.
bool draw_video_preview_status(bool playing);
// The player's controls for one video: the preview status above while the preview holds this
// video (`current`), else "Play in app (silent)". Returns what was pressed.
enum class VideoPlayerPress { None, Play, Stop };
VideoPlayerPress draw_video_player_controls(bool current, bool playing);

// The card of a Video AI Result's video: "Open video", "Save video as" (only when the Event lets
// guests download and the video has an extension) and "Open folder".
struct VideoAiResultCardView {
  std::filesystem::path video;
  bool download_enabled = false;             // the Event's "resultDownloadEnabled" is true
  const char* save_label = "Save video as";  // the Processing page's card says "Save video as…"
};
struct OpenVideo {};
struct SaveVideoAs {};
struct OpenVideoFolder {};
using VideoAiCardAction = std::variant<OpenVideo, SaveVideoAs, OpenVideoFolder>;
std::optional<VideoAiCardAction> draw_video_ai_result_card(const VideoAiResultCardView& view);

}  // namespace guest
