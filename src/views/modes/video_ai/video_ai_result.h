#pragma once
// The Video AI block of the result screen (both Result files saved): the job's gallery QR, the
// heading, the in-app preview of its video and the video's card (open, save, folder). The block
// reads its view record and returns what the guest pressed; app/modes/video_ai carries it out.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/window.h"
#include "views/modes/video_ai/video_ai_result_card.h"

namespace guest {

struct VideoAiResultView {
  const platform::Texture* gallery_qr = nullptr;     // the share link's QR code (Event QR switch on)
  bool uploaded = false;                             // the job has its gallery link
  std::filesystem::path video;                       // the job's result.mp4
  bool previewing = false;                           // the in-app preview holds this video
  bool playing = false;                              // … and plays it
  const platform::Texture* preview_frame = nullptr;  // the preview's current frame of this video
  std::string player_message;                        // the in-app preview's message
  bool download = false;                             // the Event's "resultDownloadEnabled"
};

struct PlayVideoAiResult {  // "Play in app (silent)"
  std::filesystem::path video;
};
struct StopVideoAiPreview {};  // "Stop preview"
struct VideoAiCardTap {        // a button of the video's card
  std::filesystem::path video;
  VideoAiCardAction action;
};
using VideoAiResultAction = std::variant<PlayVideoAiResult, StopVideoAiPreview, VideoAiCardTap>;

// The block: gallery QR, heading, the in-app preview of the video (its controls, message and
// current frame within 480 × 270 and the column's width) and the video's card.
std::optional<VideoAiResultAction> draw_video_ai_result_block(const VideoAiResultView& view);

}  // namespace guest
