#pragma once
// The Video AI jobs over App: the run of one saved job (submit or follow it, save its image and
// video, upload a saved Result), the gallery upload of a saved Result on its own, the account's job
// list for the Processing page, what their messages change, the job resumption's Video AI part, the
// Video AI part of the external-upload rule, the upload queue's "reviewai" upload, and the guest
// capture's Video AI job.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"
#include "app/modes/video_ai/video_ai_area.h"
#include "cloud/session.h"
#include "video_ai/video_ai_settings.h"
#include "views/modes/video_ai/video_ai_result.h"
#include "views/result_screen.h"

namespace app {

// Starts the run of a job, or drops the request silently (one runs already, offline, preview mode,
// nobody signed in, no usable session). `automatic`: started by the job resumption.
void start_video_ai_upload(ModeContextOf<VideoAiArea> ctx, const std::string& job_id, bool automatic = false);
VideoAiRunMessage video_ai_job_worker(const session::AccountSession& session, const std::string& account_id,
                                      const std::string& job_id);
// Starts the gallery upload of a saved Result, or drops the request silently.
void start_video_ai_gallery_upload(ModeContextOf<VideoAiArea> ctx, const std::string& job_id);
VideoAiGalleryMessage video_ai_gallery_worker(const session::AccountSession& session, const std::string& account_id,
                                              const std::string& job_id);
// The signed-in account's jobs into `video_ai_jobs`, once per account (empty on any failure).
void load_video_ai_jobs(ModeContextOf<VideoAiArea> ctx);

void apply_video_ai_run_message(App& app, VideoAiRunMessage message);
void apply_video_ai_gallery_message(App& app, VideoAiGalleryMessage message);

// The gallery link of a saved job, or nothing (no such job, no link, any failure).
std::optional<std::string> video_ai_gallery_link_of(const std::string& account_id, const std::string& job_id);

// The job the resumption starts: the first listed (newest first) with a remote job id whose
// status is neither "failed" nor "result-saved", passing over the keys in `passed`.
const video_ai_job::VideoAiJob* video_ai_job_to_resume(const std::vector<video_ai_job::VideoAiJob>& newest_first,
                                                       const std::set<std::string, std::less<>>& passed);
std::string video_ai_resume_key(std::string_view account_id, std::string_view job_id);
// The job resumption's Video AI part: true when it started a run (the rule stops there).
bool resume_video_ai_jobs(ModeContextOf<VideoAiArea> ctx);

// Saved Results not yet in the gallery become "reviewai" jobs of the upload queue (every 5 s).
void queue_video_ai_results_for_upload(App& app, Instant now);
// The upload queue's upload of a "reviewai" job (registered once at start-up).
void register_video_ai_mode_upload();

// The Event's settings for the guest capture request: the refusal text, or the settings when the
// source video exists.
WorkerResult<video_ai::VideoAiSettings> video_ai_capture_settings(const std::string& account_id,
                                                                  const std::string& event_id);
// The capture worker's Video AI job of the final photo: its id.
WorkerResult<std::string> create_guest_video_ai_job(const std::string& account_id, const std::string& event_id,
                                                    std::span<const std::uint8_t> photo,
                                                    const std::optional<video_ai::VideoAiSettings>& settings);

// The Video AI settings page "reviewAi": draws it and carries out its action.
void run_video_ai_page(App& app);
// The Processing page's card of the selected Video AI job, and what its buttons start.
void draw_video_ai_jobs_card(App& app, const std::string& job_id);

// The guest's processing screen in the Video AI mode (the slide show's photo of this moment given):
// reads the session's job on each draw and hands a saved Result to the result screen.
void run_video_ai_processing_screen(App& app, Frame& frame, const platform::Texture* photo);

// The result screen's Video AI block of the session's job: none unless an account is signed in and
// the job reads with both Result files saved.
std::optional<guest::VideoAiResultView> video_ai_result_view(App& app, const std::string& job_id, bool qr_enabled,
                                                             bool download_enabled);

// Another account signed in: the previous account's Video AI state and job answers are dropped.
void reset_video_ai_state(ModeContextOf<VideoAiArea> ctx);

}  // namespace app
