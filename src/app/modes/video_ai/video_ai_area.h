#pragma once
// The Video AI area of App: the active Event's Video AI settings as the settings page edits them,
// the signed-in account's saved Video AI jobs for the Processing page, the two jobs (the run of one
// job, and the gallery upload of a saved Result), the Video AI status text, and what the job
// resumption remembers of this program run.
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/channels.h"
#include "app/shell_area.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_settings.h"

namespace app {

// What one run of a Video AI job found.
struct VideoAiPending {
  std::string stage;  // the back end's stage, or "reconciliation-required"
  bool operator==(const VideoAiPending&) const = default;
};
struct VideoAiSaved {
  bool operator==(const VideoAiSaved&) const = default;
};
struct VideoAiFailed {
  std::string message;
  bool operator==(const VideoAiFailed&) const = default;
};
using VideoAiOutcome = std::variant<VideoAiPending, VideoAiSaved, VideoAiFailed>;

struct VideoAiRunMessage {
  std::string account_id;
  std::string job_id;
  WorkerResult<VideoAiOutcome> result = std::unexpected(std::string());
  bool automatic = false;  // started by the job resumption
  std::string status;      // the job's stored status after the run (empty when it was not read)
};

struct VideoAiGalleryMessage {
  std::string account_id;
  std::string job_id;
  WorkerResult<std::string> link = std::unexpected(std::string());  // the gallery link
};

struct VideoAiArea {
  video_ai::VideoAiSettings video_ai_settings;  // the active Event's, as the page edits them
  std::optional<std::string> settings_event;    // "<account>/<Event>" the settings were loaded for
  std::string video_ai_status;                  // the Video AI pages' and the Processing card's line
  std::string guest_status;  // the line of the runs and Gallery uploads alone: the guest's processing screen shows it
  std::vector<video_ai_job::VideoAiJob> video_ai_jobs;
  std::optional<std::string> video_ai_jobs_account;  // the account `video_ai_jobs` was listed for
  std::optional<std::string> video_ai_job_id;        // the job whose run is in progress
  // The guest's job whose run was asked for while another run held the slot: it starts as soon as
  // that run ends, not at the next resumption (up to 30 s later, with the guest waiting).
  std::optional<std::string> guest_run_waiting;
  Slot<VideoAiRunMessage> video_ai_rx;
  Slot<VideoAiGalleryMessage> video_ai_gallery_rx;
  // "<account>/<job id>" of jobs whose last automatic run of this program run left them
  // "reconciliation-required": the resumption passes over them.
  std::set<std::string, std::less<>> resume_passed;
  std::optional<Instant> upload_scan_at;  // the Video AI part of the external-upload rule ran
};

}  // namespace app
