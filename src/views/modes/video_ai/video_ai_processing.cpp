/*
 * Draws the guest's processing screen through a two-pane layout: one callback paints the photo,
 * the other lists the job and its buttons. A click is written to a local optional captured by
 * reference and returned after the layout call, and the caller carries out the request.
 */
#include "views/modes/video_ai/video_ai_processing.h"

#include <imgui.h>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"
#include "views/processing_screen.h"

namespace views::processing {

std::optional<VideoAiProcessingAction> draw_video_ai_processing_screen(const VideoAiProcessingView& view) {
  using Action = VideoAiProcessingAction;
  std::optional<Action> out;
  guest::split_layout(
      view.actions_first, [&](const guest::Rect& media) { guest::draw_media_image(media, view.photo); },
      [&] {
        ui::label("Video AI capture saved", ui::TextLook{ui::kHeadingSize, true, ui::colour::kText, true});
        if (view.job_id) {
          ui::label("Local job: " + *view.job_id);
          if (view.status) {
            ui::label("Status: " + *view.status);
            // A gallery link takes precedence over the upload button, which needs the exact status
            // "result-saved"; without a status neither appears.
            if (view.gallery_url) {
              if (ui::add(ui::button("Open Gallery page")).clicked) out = Action::OpenGallery;
            } else if (*view.status == "result-saved") {
              if (ui::add(ui::button("Upload to Gallery"), view.gallery_enabled).clicked) out = Action::Upload;
            }
          }
          // Depends on the job id alone, so it stays on screen even when there is no status.
          if (ui::add(ui::button("Run / check Video AI \u00b7 may use credits"), view.run_enabled).clicked)
            out = Action::Run;
        }
        if (!view.video_ai_status.empty()) ui::label(view.video_ai_status);
        if (guest::action_button("New session", ImGui::GetContentRegionAvail().x, 54, true)) out = Action::NewSession;
      });
  return out;
}

}  // namespace views::processing
