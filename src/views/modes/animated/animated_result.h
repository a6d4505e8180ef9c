#pragma once
// Saved Animated recordings on screen: the result screen of the Animated mode (the recording
// playing in the app, its files, NEW SESSION, its Gallery upload controls from views/video_sharing.h),
// the actions of one recording in the operator's recordings list, and the clip of a photo Result in
// the result screen's Files section. Each reads a view record and returns what was
// pressed; app decides what the controls offer and carries the presses out.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/window.h"
#include "views/video_sharing.h"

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

// The animated clip beside a saved photo Result, in the result screen's Files section: "Save
// animated clip as".
struct SaveAnimatedClip {
  std::filesystem::path clip;
};
std::optional<SaveAnimatedClip> draw_result_clip_files(const std::filesystem::path& clip);

}  // namespace guest
