#pragma once
// The guest's processing screen of the photo, AI and Face Swap modes: the captured photos as a slide show in
// the media area, and in the actions area the heading (with a spinner while the AI run is active),
// the note on saved originals, the run button, the AI status, "New session", and 45 seconds after
// the job was first seen "Skip" with its caption.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "views/guest_widgets.h"
#include "views/modes/horoscope/horoscope_job_view.h"

namespace views::processing {

// What the guest reads for an AI job's stage.
std::string_view processing_stage_text(std::string_view stage);

// The Face Swap session's saved job as the screen shows it.
struct FaceSwapProcessingView {
  std::string job_id;
  enum class Read : std::uint8_t { Found, Missing, Failed } read = Read::Missing;
  std::string status;        // the job's status (found)
  std::string read_error;    // why it could not be read (failed)
  bool run_enabled = false;  // online and no Face Swap run in progress
};

struct ProcessingScreenView {
  bool actions_first = false;                       // the screen setting `processingActionsLeft`
  const platform::Texture* photo = nullptr;         // the slide show's photo of this moment
  bool has_job = false;                             // the session has a pending job id
  bool ai_run_active = false;                       // an AI run for this job is in progress
  bool run_enabled = false;                         // online and no AI processing step running
  std::string ai_status;                            // the AI processing status text
  std::optional<int> seconds_before_skip;           // with a pending job: 45 s minus the time since it was first seen
  std::optional<FaceSwapProcessingView> face_swap;  // a Face Swap session: its job in place of the AI lines
  std::optional<horoscope_job::ProcessingView> horoscope;  // Horoscope mode: its actions in place of the AI ones
};

enum class ProcessingScreenAction {
  RunAiJob,
  NewSession,
  Skip,
  RunFaceSwapJob,
  ChooseAnotherStyle,
  RetakeFaceSwap,
  RunHoroscopeJob,
  NewCardRound
};

// The slide show's photo fitted into the media area (nothing without a usable texture).
void draw_slide_show_photo(const guest::Rect& media, const platform::Texture* photo);

std::optional<ProcessingScreenAction> draw_processing_screen(const ProcessingScreenView& view);

}  // namespace views::processing
