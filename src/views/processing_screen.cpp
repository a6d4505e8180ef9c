/*
 * Draws the guest's processing screen for one frame from a read-only view and hands back at most
 * one action, which the caller carries out. The actions column takes one of two paths: the mode's
 * own block, or the heading, notes and buttons drawn here. Both can end in the same Skip part. The
 * stage wording is a separate lookup that draws nothing.
 */
#include "views/processing_screen.h"

#include <imgui.h>

#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/guest_widgets.h"

namespace views::processing {

// Stages are matched by exact name except failures, which match on their first six letters, so
// "failed-upload" reads "Processing needs attention". An unknown or empty stage falls back to
// "Creating your images".
std::string_view processing_stage_text(std::string_view stage) {
  if (stage == "captures-staged") return "Starting AI jobs";
  if (stage == "images-ready" || stage == "result-saved") return "Finishing touches";
  if (stage == "queued" || stage == "lookup") return "Preparing photos";
  if (stage.size() < 6) return "Creating your images";
  if (stage.starts_with("failed") || stage == "submission-uncertain") return "Processing needs attention";
  return "Creating your images";
}

void draw_processing_heading(bool ai_run_active) {
  ui::label("Creating your new look", ui::TextLook{ui::kHeadingSize, true, ui::colour::kText, true});
  if (ai_run_active) {
    ImGui::SameLine();
    settings_ui::draw_loading_spinner();
  }
}

namespace {

// Leaving a slow job: "Skip" once its 45 seconds are up.
void draw_skip(const ProcessingScreenView& view, std::optional<ProcessingScreenAction>& out) {
  // No value means no Skip; zero or a negative count shows it, as when 45 s minus 50 s gives -5.
  if (!view.seconds_before_skip || *view.seconds_before_skip > 0) return;
  ui::space(12);
  if (guest::action_button("Skip", ImGui::GetContentRegionAvail().x, 54, true)) out = ProcessingScreenAction::Skip;
  ui::caption("Saved jobs remain available in Operations \u2192 Processing.");
}

}  // namespace

std::optional<ProcessingScreenAction> draw_processing_screen(const ProcessingScreenView& view,
                                                             ui::DrawSlot<void()> mode_actions) {
  std::optional<ProcessingScreenAction> out;
  guest::split_layout(
      view.actions_first, [&](const guest::Rect& media) { guest::draw_media_image(media, view.photo); },
      [&] {
        if (view.mode_actions) {
          if (mode_actions) mode_actions();
          if (view.skip_after_mode_actions) draw_skip(view, out);
          return;
        }
        draw_processing_heading(view.ai_run_active);
        ui::label("Original images are saved on this computer. Run here or manage this job in Processing.");
        if (view.has_job && ui::add(ui::button("Run or resume AI job \u00b7 uses credits"), view.run_enabled).clicked)
          out = ProcessingScreenAction::RunAiJob;
        if (!view.ai_status.empty()) ui::label(view.ai_status);
        // Hidden during an AI run, while Skip below can still appear.
        if (!view.ai_run_active && guest::action_button("New session", ImGui::GetContentRegionAvail().x, 54, true))
          out = ProcessingScreenAction::NewSession;
        draw_skip(view, out);
      });
  return out;
}

}  // namespace views::processing
