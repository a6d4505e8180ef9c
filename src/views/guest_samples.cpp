/*
 * Draws the processing, result and mode choice screens from sample pictures, using the shared
 * guest layouts and buttons. The plain samples discard taps, while the demo variants return them
 * to the caller in the frame they happen.
 */
#include "views/guest_samples.h"

#include <algorithm>

#include "booth/guest_session.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/guest_modes.h"
#include "views/guest_widgets.h"
#include "views/modes/mode_views.h"

namespace guest {

namespace {

constexpr const char* kSkip = "Skip \u00b7 Continue in background";

}  // namespace

void draw_processing_sample(const platform::Texture* sample, bool actions_first) {
  split_layout(
      actions_first, [&](const Rect& media) { draw_media_image(media, sample); },
      [&] {
        ui::label("Creating your new look");
        settings_ui::draw_loading_spinner();
        (void)action_button(kSkip, 240, 48, true);
      });
}

// `replacement` wins over `sample` when both are given.
void draw_result_sample(const platform::Texture* replacement, const platform::Texture* sample,
                        const std::vector<std::string>& buttons, bool actions_first) {
  result_layout(
      actions_first, [&](const Rect& media) { draw_media_image(media, replacement ? replacement : sample); },
      [&] {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
          // The index keeps two buttons with the same text apart.
          ImGui::PushID(static_cast<int>(i));
          (void)action_button(buttons[i], ImGui::GetContentRegionAvail().x, 54, true);
          ImGui::PopID();
        }
      });
}

// `skip` is set by reference inside the controls callback, so it is read only after split_layout
// returns. Progress outside 0 to 1 is clamped: 1.4 shows a full bar.
bool draw_demo_processing_sample(const platform::Texture* sample, float progress, bool actions_first) {
  bool skip = false;
  split_layout(
      actions_first, [&](const Rect& media) { draw_media_image(media, sample); },
      [&] {
        ui::label("Creating your new look");
        ImGui::ProgressBar(std::clamp(progress, 0.0f, 1.0f), ImVec2(-1, 0));
        skip = action_button(kSkip, 240, 48, true);
      });
  return skip;
}

bool draw_demo_result_sample(const platform::Texture* sample, bool actions_first) {
  bool again = false;
  result_layout(
      actions_first, [&](const Rect& media) { draw_media_image(media, sample); },
      [&] { again = action_button("NEW SESSION", ImGui::GetContentRegionAvail().x, 54, true); });
  return again;
}

// The mode list is built on the first call, in the order of the mode records, and reused. Choices
// are passed as available, so no card is greyed. The result is the tapped mode's numeric value,
// with 255 for no tap, so no mode may use 255 itself.
std::uint8_t draw_demo_mode_cards(ImVec2 size, std::uint32_t vertical_position) {
  static const std::vector<BoothMode> kAll = [] {
    std::vector<BoothMode> all;
    for (const views::modes::ModeViews* m : views::modes::mode_views()) all.push_back(m->mode);
    return all;
  }();
  auto tapped = mode_card_grid(kAll, true, true, size.x, size.y, vertical_position);
  return tapped ? static_cast<std::uint8_t>(*tapped) : 255;
}

}  // namespace guest
