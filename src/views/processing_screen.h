#pragma once
// The guest's processing screen of the processed modes: the captured photos as a slide show in
// the media area, and in the actions area the heading (with a spinner while the AI run is active),
// the note on saved originals, the run button, the AI status, "New session", and 45 seconds after
// the job was first seen "Skip" with its caption. A mode's own block of actions may take the place
// of those lines (the caller draws it into the screen's slot).
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "ui/draw_slot.h"
#include "views/guest_widgets.h"

namespace views::processing {

// What the guest reads for an AI job's stage.
std::string_view processing_stage_text(std::string_view stage);

struct ProcessingScreenView {
  bool actions_first = false;                // the screen setting `processingActionsLeft`
  const platform::Texture* photo = nullptr;  // the slide show's photo of this moment
  bool has_job = false;                      // the session has a pending job id
  bool ai_run_active = false;                // an AI run for this job is in progress
  bool run_enabled = false;                  // online and no AI processing step running
  std::string ai_status;                     // the AI processing status text
  std::optional<int> seconds_before_skip;    // with a pending job: 45 s minus the time since it was first seen
  bool mode_actions = false;                 // the slot's block of actions in place of the lines above
  bool skip_after_mode_actions = false;      // and the Skip part after that block
};

enum class ProcessingScreenAction { RunAiJob, NewSession, Skip };

// The heading row of the photo and AI modes: "Creating your new look", with a spinner while the AI
// run is active.
void draw_processing_heading(bool ai_run_active);

// `mode_actions` draws the session mode's block when the view asks for it; the block's presses are
// the caller's.
std::optional<ProcessingScreenAction> draw_processing_screen(const ProcessingScreenView& view,
                                                             ui::DrawSlot<void()> mode_actions = nullptr);

}  // namespace views::processing
