#pragma once
// The guest's and the operator's views of one Horoscope job: the processing screen's Horoscope
// actions (the job's status, reading and error, the run button, "New card round"), the result
// screen's Horoscope block (gallery QR, upload state and actions) and the Processing page's
// Horoscope job card. Each reads a view record built by app and returns what was tapped.
#include <optional>
#include <string>

#include "platform/window.h"

namespace views::horoscope_job {

struct JobSummary {
  std::string event_id;
  std::string status;
  std::optional<std::string> reading;
  std::optional<std::string> error;
};

// ---- processing screen ----
struct ProcessingView {
  bool has_job = false;                // the session names a pending job
  std::optional<std::string> problem;  // "Local capture is missing" or "Could not read capture: …"
  std::optional<JobSummary> job;       // the job as read this frame
  bool show_run = false;               // the session is still processing
  bool run_enabled = false;            // online and no Horoscope job run in progress
  std::string status_text;             // the Horoscope jobs' status line
};
enum class ProcessingAction { RunJob, NewCardRound };
// The actions area's Horoscope part (the caller draws the slide show and the area).
std::optional<ProcessingAction> draw_processing_actions(const ProcessingView& view);

// ---- result screen ----
struct ResultBlockView {
  bool job_found = false;
  const platform::Texture* gallery_qr = nullptr;  // the Result's share link (Event QR switch on)
  std::optional<std::string> remote_result_id;    // present once uploaded
  bool upload_enabled = false;                    // online and no Horoscope run in progress
  std::string status_text;                        // shown whenever not empty
};
enum class ResultBlockAction { Upload, OpenSharePage };
std::optional<ResultBlockAction> draw_result_block(const ResultBlockView& view);

// ---- Processing page ----
struct JobCardView {
  std::optional<JobSummary> job;  // the selected job, when it is in the list
  bool card_exists = false;       // the job's result.png is a file
  bool uploaded = false;          // the job has a gallery Result
  bool online = false;
  bool run_free = false, upload_free = false;  // the job and upload slots are free
  const platform::Texture* preview = nullptr;  // the selected job's card preview, when loaded
};
enum class JobCardAction { Run, ViewCard, Upload };
// The status pill's tone for a Horoscope job status.
int status_tone(const std::string& status);
std::optional<JobCardAction> draw_job_card(const JobCardView& view);

}  // namespace views::horoscope_job
