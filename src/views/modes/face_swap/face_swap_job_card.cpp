/*
 * Draws the card of one selected job and reports the button pressed this frame, leaving the work
 * to the caller. The status string picks both the pill's tone and the buttons, and a status not
 * named in the code gets the Accent tone and the run button. The job block and the preview are
 * drawn independently, so a preview can show even when the view holds no job.
 */
#include "views/modes/face_swap/face_swap_job_card.h"

#include <imgui.h>

#include <algorithm>

#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::processing {

ui::Tone face_swap_status_tone(std::string_view status) {
  if (status == "failed" || status == "style-invalid") return ui::Tone::Danger;
  if (status == "uploaded" || status == "result-ready") return ui::Tone::Success;
  if (status == "needs-retake") return ui::Tone::Warning;
  return ui::Tone::Accent;
}

std::optional<FaceSwapJobCardAction> draw_face_swap_job_card(const FaceSwapJobCardView& view) {
  std::optional<FaceSwapJobCardAction> out;
  ui::section_card("Face Swap", std::nullopt, [&] {
    if (view.job) {
      const auto& job = *view.job;
      ui::space(6);
      ui::label(job.style_name + " \u00b7 " + job.style_type, ui::TextLook{13.5F, false, ui::colour::kText, false});
      ImGui::SameLine();
      ui::status_pill(ui::upper(job.status), face_swap_status_tone(job.status));
      const std::string_view s = job.status;
      bool row = false;
      // Called before each widget of the row: the first call only sets the flag, later ones
      // continue the line, so whichever widget comes first starts it.
      auto next = [&] {
        if (row) ImGui::SameLine();
        row = true;
      };
      // This is an exclusion list: a "failed" job, like one with an unlisted status, can be run
      // again.
      if (s != "uploaded" && s != "style-invalid" && s != "result-ready" && s != "needs-retake") {
        next();
        if (ui::add(ui::primary_button("Run / Resume \u00b7 uses credits"), view.run_enabled).clicked)
          out = FaceSwapJobCardAction::Run;
      }
      if (s == "needs-retake") {
        next();
        ui::caption("Retake in Booth");
      }
      if (s == "style-invalid") {
        next();
        ui::caption("Choose another Style in Booth");
      }
      if (s == "uploaded" || s == "result-ready") {
        next();
        if (ui::add(ui::button("View Result")).clicked) out = FaceSwapJobCardAction::ViewResult;
      }
      if (s == "result-ready") {
        next();
        if (ui::add(ui::primary_button("Upload Result"), view.upload_enabled).clicked)
          out = FaceSwapJobCardAction::Upload;
      }
      if (job.error && !job.error->empty())
        ui::label(*job.error, ui::TextLook{ui::kBodySize, false, ui::colour::kDanger});
    }
    if (view.preview && *view.preview && view.preview->width() > 0 && view.preview->height() > 0) {
      ui::caption_owned("Result: " + view.selected_id);
      const float w = static_cast<float>(view.preview->width()), h = static_cast<float>(view.preview->height());
      // Fits the picture into 600 × 600 with its aspect kept: 1200 × 1800 gives min(0.5, 0.333),
      // so 400 × 600. Smaller pictures are enlarged. The size test above keeps zero out of the
      // divisions.
      const float k = std::min(600.0F / w, 600.0F / h);
      ImGui::Image(view.preview->id(), ImVec2(w * k, h * k));
    }
  });
  return out;
}

}  // namespace views::processing
