#pragma once
// The guest's processing screen of a Face Swap session: its actions block (the saved job, the
// button its state asks for, the run), drawn by the host screen in place of its own lines.
#include <cstdint>
#include <optional>
#include <string>

namespace views::processing {

// The Face Swap session's saved job as the screen shows it.
struct FaceSwapProcessingView {
  std::string job_id;
  enum class Read : std::uint8_t { Found, Missing, Failed } read = Read::Missing;
  std::string status;        // the job's status (found)
  std::string read_error;    // why it could not be read (failed)
  bool run_enabled = false;  // online and no Face Swap run in progress
};

enum class FaceSwapProcessingAction : std::uint8_t { RunJob, ChooseAnotherStyle, Retake };

// The heading, the job's lines and buttons, and the note on the stored capture.
std::optional<FaceSwapProcessingAction> draw_face_swap_processing_actions(const FaceSwapProcessingView& view);

}  // namespace views::processing
