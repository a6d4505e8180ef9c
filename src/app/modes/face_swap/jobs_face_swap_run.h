#pragma once
// The guest's Face Swap jobs over App: the job made from the guest's photo, the run that takes it to
// its Result file (submission, polling, download) and the upload of that Result to the gallery,
// with what their messages change; the account's job list; the automatic upload the guest asked for
// by leaving the result screen; and the Face Swap part of the per-frame job resumption.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"
#include "cloud/session.h"
#include "face_swap/face_swap_job.h"

namespace app {

// The Style of the guest's choice (owner user id and id) among the account's Styles, or none.
std::optional<face_swap::FaceSwapStyle> find_face_swap_style(ModeReadingOf<FaceSwapArea> ctx,
                                                             std::string_view owner_user_id, std::string_view style_id);
// The booth session's chosen Style among the account's Styles, or none (no choice, or gone).
std::optional<face_swap::FaceSwapStyle> session_face_swap_style(ModeReading ctx);
inline constexpr std::string_view kFaceSwapStyleGone =
    "Selected Face Swap Style is no longer available; choose another Style";
// The capture worker's step: a new saved job ("captured") for the photo; its id. "Face Swap Style
// unavailable" without a Style.
WorkerResult<std::string> create_guest_face_swap_job(const std::string& account_id, const std::string& event_id,
                                                     const std::optional<face_swap::FaceSwapStyle>& style,
                                                     const std::vector<std::uint8_t>& photo);

// The run of one saved job, or a silently dropped request (one running, offline, preview mode,
// nobody signed in, no usable session).
void start_face_swap_capture_job(ModeContextOf<FaceSwapArea> ctx, const std::string& job_id);
FaceSwapRunMessage face_swap_job_worker(const session::AccountSession& session, const std::string& account_id,
                                        const std::string& job_id, const face_swap_job::RunPolling& polling);
// The gallery upload of one saved job's Result, dropped on the same conditions.
void start_face_swap_run(App& app, const std::string& job_id);
FaceSwapUploadMessage face_swap_upload_worker(const session::AccountSession& session, const std::string& account_id,
                                              const std::string& job_id);
// The upload queue's worker uploads a "faceswap" job through the same step.
void install_face_swap_queue_upload();

void apply_face_swap_run_message(App& app, FaceSwapRunMessage message);
void apply_face_swap_upload_message(App& app, FaceSwapUploadMessage message);

// The account's saved jobs into the area, read once per account (again after `jobs_account` is cleared).
void reload_face_swap_jobs(ModeContextOf<FaceSwapArea> ctx);
// Starts the upload of the next job the guest asked to upload, each job at most once a program run.
void resume_face_swap_jobs(App& app);
// The resumption rule's Face Swap step: the run of the newest job still waiting on the back end.
// True when one was started.
bool resume_face_swap_job_run(ModeContextOf<FaceSwapArea> ctx);
// The upload queue's external jobs: every finished Result of the account not yet in the gallery
// becomes a "faceswap" job (once; the queue keeps it single), at most every 5 seconds.
void queue_face_swap_results_for_upload(App& app, Instant now);
// The automatic-upload request that found the job busy, made again.
void retry_face_swap_upload_request(App& app);
// No Face Swap run or upload is under way.
bool face_swap_jobs_idle(ModeReadingOf<FaceSwapArea> ctx);

// Leaving a Face Swap Result: its Gallery upload is queued (main status line).
void queue_face_swap_upload(App& app, const std::string& job_id);

// The job of the booth session on show, read afresh (none when it cannot be read).
std::optional<face_swap_job::FaceSwapJob> session_face_swap_job(const App& app);

}  // namespace app
