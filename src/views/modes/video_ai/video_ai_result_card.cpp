/*
 * Draws the framed button row for one video and returns the pressed button as an action for the
 * caller to carry out, or an empty optional when nothing was clicked this frame.
 */
#include "views/modes/video_ai/video_ai_result_card.h"

#include <imgui.h>

#include <string_view>
#include <utility>

#include "ui/cards.h"
#include "ui/widgets.h"

namespace guest {

std::optional<VideoAiCardAction> draw_video_ai_result_card(const VideoAiResultCardView& view) {
  std::optional<VideoAiCardAction> action;
  ImGui::PushID(view.video.native().c_str());
  ui::begin_frame(ui::FrameLook{});
  // A wrapping row: a button that does not fit beside the previous one starts a new line.
  bool first = true;
  const auto next = [&first](std::string_view text) {
    // The exchange is false on the first call alone, so the first button skips the wrapping check.
    if (!std::exchange(first, false)) {
      ImGui::SameLine();
      if (ImGui::GetContentRegionAvail().x < ui::text_size(text, ui::kButtonSize).x + 28) ImGui::NewLine();
    }
    return ui::add_button(text).clicked;
  };
  if (next("Open video")) action = OpenVideo{};
  // The conditions come before next(), because calling it already draws the button and takes its
  // place in the row.
  if (view.download_enabled && view.video.has_extension() && next(view.save_label)) action = SaveVideoAs{};
  if (next("Open folder")) action = OpenVideoFolder{};
  ui::end_frame();
  ImGui::PopID();
  return action;
}

}  // namespace guest
