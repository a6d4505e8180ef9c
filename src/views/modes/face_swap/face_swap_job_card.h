#pragma once
// The Processing page's card of a selected Face Swap job: its Style and status, the step its state
// allows (run or resume, view the Result, upload it), its last error, and the Result's preview.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "ui/cards.h"

namespace views::processing {

// The pill's tone of a Face Swap job's status.
ui::Tone face_swap_status_tone(std::string_view status);

struct FaceSwapJobCardView {
  struct Job {
    std::string style_name, style_type, status;
    std::optional<std::string> error;
  };
  std::optional<Job> job;  // none: the selected id is not in the list
  std::string selected_id;
  bool run_enabled = false;                    // online and no Face Swap run in progress
  bool upload_enabled = false;                 // online and no Face Swap upload in progress
  const platform::Texture* preview = nullptr;  // the selected job's Result, once "View Result" loaded it
};

enum class FaceSwapJobCardAction : std::uint8_t { Run, ViewResult, Upload };

std::optional<FaceSwapJobCardAction> draw_face_swap_job_card(const FaceSwapJobCardView& view);

}  // namespace views::processing
