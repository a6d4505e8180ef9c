#pragma once
// The Face Swap block of the result screen (views/modes/face_swap/face_swap_result.h): its view
// record from the session's job and the Frames section's state, the automatic frame preview, the
// guest's presses, and the requests they make, carried out after the screen.
#include <memory>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/result_block.h"
#include "app/results_area.h"
#include "views/result_screen.h"

namespace app {

// The Face Swap requests of the result screen, in the order they are carried out.
enum FaceSwapResultRequest : int {
  kFaceSwapUpload,        // "Upload Result to Gallery"
  kFaceSwapFrameApply,    // "Apply Frame"
  kFaceSwapFramePreview,  // "Preview Frame", or the automatic preview after a change
  kFaceSwapSessionEnded,  // leaving the Result: its Gallery upload is queued
};

// The block of a Face Swap session whose job can be read (none otherwise).
std::unique_ptr<ModeResultBlock> face_swap_result_block(App& app, Frame& frame, const guest::ResultSettings& s,
                                                        ResultScreenRequests& out);
// Leaving a Face Swap Result hands its job to the Gallery upload.
void face_swap_result_ended(const guest::BoothSession& s, ResultScreenRequests& out);
// One of the requests above, for the job `job_id`.
void run_face_swap_result_request(App& app, Frame& frame, int kind, const std::string& job_id);

}  // namespace app
