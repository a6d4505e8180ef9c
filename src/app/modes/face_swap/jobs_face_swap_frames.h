#pragma once
// The Frames section of a Face Swap Result over App: the offered frames (the Event's one-photo
// Templates, each with a small preview of the guest's Result in it), the preview of the chosen
// frame at the chosen position, and the guest's "Apply Frame", which stores the framed Result on the
// job (or takes the frame away) and shows it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "face_swap/face_swap_job.h"

namespace app {

// The editing state follows the job on show: taken from the job when another job shows. True when
// it was taken (the offered frames are then asked for again).
bool take_frame_state_from_job(App& app, const face_swap_job::FaceSwapJob& job);
// The choice on screen differs from the one stored with the job.
bool face_swap_frame_pending(const App& app, const face_swap_job::FaceSwapJob& job);

// The preview of the chosen frame, started only for the session's own job, a frame of the Event,
// and while no preview renders.
void start_face_swap_frame_preview(App& app, const std::string& job_id);
FaceSwapFramePreviewMessage face_swap_frame_preview_worker(const std::string& account_id, const std::string& job_id,
                                                           const std::string& template_id,
                                                           std::array<float, 2> position);
// The offered frames; a newer request replaces a running one.
void start_face_swap_frame_choices(App& app, const std::string& job_id, std::vector<std::string> template_ids);
FaceSwapFrameChoicesMessage face_swap_frame_choices_worker(const std::string& account_id, const std::string& job_id,
                                                           const std::vector<std::string>& template_ids);

void apply_face_swap_frame_preview_message(App& app, FaceSwapFramePreviewMessage message);
void apply_face_swap_frame_choices_message(App& app, FaceSwapFrameChoicesMessage message);

// "Apply Frame": the chosen frame stored on the job (or removed); the session shows the new Result.
void apply_face_swap_frame(App& app, Frame& frame, const std::string& job_id);

}  // namespace app
