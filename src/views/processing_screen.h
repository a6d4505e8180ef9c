#pragma once
// The guest's processing screen of the photo and AI modes: the captured photos as a slide show in
// the media area, and in the actions area the heading (with a spinner while the AI run is active),
// the note on saved originals, the run button, the AI status, "New session", and 45 seconds after
// the job was first seen "Skip" with its caption.
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "views/horoscope_job_view.h"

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
  std::optional<horoscope_job::ProcessingView> horoscope;  // Horoscope mode: its actions in place of the AI ones
};

enum class ProcessingScreenAction { RunAiJob, NewSession, Skip, RunHoroscopeJob, NewCardRound };

std::optional<ProcessingScreenAction> draw_processing_screen(const ProcessingScreenView& view);

}  // namespace views::processing
