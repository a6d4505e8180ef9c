#pragma once
// The AI processing job over App: one start runs one step on the account's saved AI jobs (list,
// check the back end, retry preparation, stage, submit, collect, save, queue, or the whole remaining
// run with a stop flag), and the application of its messages; and the AI job creation of the guest's
// last capture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/processing_job.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"
#include "cloud/session.h"

namespace app {

// Starts the step, sets a refusal text, or drops the request silently (preview mode, a step
// already running, nobody signed in).
void start_ai_processing(ModeContextOf<AiArea> ctx, AiJobRequest request);

// What the worker needs, copied off App.
struct AiWorkerInput {
  AiJobRequest request;
  std::string account_id;
  std::string origin;                              // the back-end origin (for the Result's link)
  std::optional<session::AccountSession> session;  // exactly for the back-end steps
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};
// The worker's work: the step, then the account's job list as the step left it, or the error.
// `progress` receives a copy of the job after every step of a RunJob.
AccountResult<std::vector<ai_processing::ProcessingJob>> ai_processing_worker(
    const AiWorkerInput& input, const std::function<void(const ai_processing::ProcessingJob&)>& progress);

void apply_ai_progress(App& app, AiJobProgress message);
void apply_ai_processing_message(App& app, AccountResult<std::vector<ai_processing::ProcessingJob>> message);

// The job id when the account's saved AI job exists, has not failed and holds a face count for
// every shot; otherwise nothing.
std::optional<std::string> ai_job_ready_to_run(const std::optional<std::string>& account_id, const std::string& job_id);

// The AI job of a guest's last capture: created with its captures, then prepared (Reference Merge
// images, guest face counts). A failed preparation is saved in the job ("AI preparation: …") and the
// capture still succeeds with the job's id.
WorkerResult<std::string> create_guest_ai_job(const std::string& account_id, const std::string& event_id,
                                              const std::string& template_id, const std::optional<std::string>& style,
                                              const std::vector<std::vector<std::uint8_t>>& captures);

// Signing out: a running RunJob stops between its steps.
void stop_ai_run(ModeContextOf<AiArea> ctx);

}  // namespace app
