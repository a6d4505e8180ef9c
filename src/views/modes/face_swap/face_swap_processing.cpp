/*
 * Draws the saved job's lines and buttons and returns at most one action per frame. Without a job
 * id only the heading and the closing note appear.
 */
#include "views/modes/face_swap/face_swap_processing.h"

#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::processing {

std::optional<FaceSwapProcessingAction> draw_face_swap_processing_actions(const FaceSwapProcessingView& fs) {
  std::optional<FaceSwapProcessingAction> out;
  ui::label("Face Swap capture saved", ui::TextLook{ui::kHeadingSize, true, ui::colour::kText, true});
  if (!fs.job_id.empty()) {
    ui::label("Local job: " + fs.job_id);
    using Read = FaceSwapProcessingView::Read;
    if (fs.read == Read::Missing) ui::label("Local capture is missing");
    if (fs.read == Read::Failed) ui::label("Could not read capture: " + fs.read_error);
    if (fs.read == Read::Found) {
      ui::label("Status: " + fs.status);
      // The status test comes first, so for other statuses the button is not even drawn.
      if (fs.status == "style-invalid" && ui::add(ui::button("Choose another Face Swap Style")).clicked)
        out = FaceSwapProcessingAction::ChooseAnotherStyle;
      if (fs.status == "needs-retake" && ui::add(ui::button("Retake Face Swap photo")).clicked)
        out = FaceSwapProcessingAction::Retake;
    }
    // Skipped once a button above was pressed, so that press is not replaced. The run is offered
    // for a missing or unreadable capture too, subject to run_enabled.
    if (!out && ui::add(ui::button("Run or resume Face Swap \u00b7 uses credits"), fs.run_enabled).clicked)
      out = FaceSwapProcessingAction::RunJob;
  }
  ui::label("The original capture is stored locally; retry uses the same job identity.");
  return out;
}

}  // namespace views::processing
