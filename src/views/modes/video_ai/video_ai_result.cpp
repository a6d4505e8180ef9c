/*
 * Draws the Result block from top to bottom: gallery QR, heading, player controls, current preview
 * frame and file card. A press becomes the one action returned, and the caller does the playing or
 * stopping.
 */
#include "views/modes/video_ai/video_ai_result.h"

#include <imgui.h>

#include <algorithm>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/result_sharing.h"
#include "views/video_sharing.h"

namespace guest {

std::optional<VideoAiResultAction> draw_video_ai_result_block(const VideoAiResultView& v) {
  std::optional<VideoAiResultAction> action;
  draw_gallery_qr(v.gallery_qr, v.uploaded);
  ui::label("Video AI Result", ui::TextLook{.size = ui::kHeadingSize, .bold = true});
  ui::label("The poster image is shown below. Use the video controls for the full clip.");
  ImGui::PushID("video-ai-preview");
  ui::begin_frame(ui::FrameLook{});
  const VideoPlayerPress press = draw_video_player_controls(v.previewing, v.playing);
  if (press == VideoPlayerPress::Play) action = PlayVideoAiResult{v.video};
  if (press == VideoPlayerPress::Stop) action = StopVideoAiPreview{};
  ui::end_frame();
  ImGui::PopID();
  if (!v.player_message.empty()) ui::caption(v.player_message);
  // The size check also keeps the divisions below from dividing by zero.
  if (const platform::Texture* t = v.preview_frame; t && t->width() > 0 && t->height() > 0) {
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    const float k = std::min(480.0F, ImGui::GetContentRegionAvail().x) / w;
    // The smaller scale keeps the proportions within both limits: with 480 or more available, a
    // 1920 × 1080 frame gets 0.25 from both and is drawn at 480 × 270, while 1080 × 1920 takes
    // 0.140625 and ends up about 152 × 270.
    const float fit = std::min(k, 270.0F / h);
    ImGui::Image(t->id(), ImVec2(w * fit, h * fit));
  }
  if (auto tap = draw_video_ai_result_card({v.video, v.download})) action = VideoAiCardTap{v.video, *tap};
  return action;
}

}  // namespace guest
