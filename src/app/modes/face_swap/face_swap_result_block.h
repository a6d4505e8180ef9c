#pragma once
// The Face Swap block of the result screen (views/modes/face_swap/face_swap_result.h): its view
// record from the session's job and the Frames section's state, the automatic frame preview, the
// guest's presses, and the requests they make, carried out after the screen.
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/result_block.h"
#include "app/results_area.h"
#include "views/result_screen.h"

namespace app {

// The Face Swap requests of the result screen in one frame, each with the job it is about, carried
// out in this order; a second request of one kind replaces the first.
class FaceSwapResultRequests final : public ModeResultRequests {
 public:
  std::optional<std::string> upload;         // "Upload Result to Gallery"
  std::optional<std::string> frame_apply;    // "Apply Frame"
  std::optional<std::string> frame_preview;  // "Preview Frame", or the automatic preview after a change
  std::optional<std::string> session_ended;  // leaving the Result: its Gallery upload is queued

  void run(App& app, Frame& frame) override;
};

// The block of a Face Swap session whose job can be read (none otherwise).
std::unique_ptr<ModeResultBlock> face_swap_result_block(App& app, Frame& frame, const guest::ResultSettings& s,
                                                        ResultScreenRequests& out);
// Leaving a Face Swap Result hands its job to the Gallery upload.
void face_swap_result_ended(const guest::BoothSession& s, ResultScreenRequests& out);

}  // namespace app
