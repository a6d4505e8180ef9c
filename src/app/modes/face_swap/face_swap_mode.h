#pragma once
// The Face Swap mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "face_swap/face_swap_styles.h"

namespace app {

extern const ModeHooks kFaceSwapMode;

// The capture worker's Face Swap part: the guest's job saved with `style` ("Face Swap Style
// unavailable" without one).
std::shared_ptr<const ModeCaptureWork> face_swap_capture_work(std::optional<face_swap::FaceSwapStyle> style);

// Step 18: the account's Styles and settings.
void poll_face_swap_styles_rx(App& app, Frame& frame);
void poll_face_swap_settings_rx(App& app, Frame& frame);
// Step 22: the run of the guest's job (with the capture jobs), its gallery upload (late).
void poll_face_swap_capture_rx(App& app, Frame& frame);
void poll_face_swap_run_rx(App& app, Frame& frame);
// Step 24: the frame choices of a Face Swap Result.
void poll_face_swap_frame_preview_rx(App& app, Frame& frame);
void poll_face_swap_frame_rx(App& app, Frame& frame);

// The Processing page's card of the selected Face Swap job: its Style, status and result preview,
// and what its buttons start.
void draw_face_swap_jobs_card(App& app, const std::string& selected_job_id);

}  // namespace app
