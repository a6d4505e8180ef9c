#pragma once
// The card of a Video AI Result's video, on the result screen and on the Processing page.
#include <filesystem>
#include <optional>
#include <variant>

namespace guest {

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
