#pragma once
// The controls of a saved video on screen, shared by the pages and screens that show one: its
// Gallery upload (status line, spinner, "Upload to Gallery · may use credits" or "Open Gallery
// link") and the in-app preview player's buttons. Each reads its values and returns what was pressed.
#include <optional>
#include <string>
#include <variant>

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

// The controls of the video being previewed in the app: "Stop preview" and the pill "PLAYING IN
// APP" (Success) or "PREVIEW PAUSED" (Neutral). True when "Stop preview" was pressed.
bool draw_video_preview_status(bool playing);
// The player's controls for one video: the preview status above while the preview holds this
// video (`current`), else "Play in app (silent)". Returns what was pressed.
enum class VideoPlayerPress { None, Play, Stop };
VideoPlayerPress draw_video_player_controls(bool current, bool playing);

}  // namespace guest
