#pragma once
// The AI Booth area of App: the signed-in account's AI settings and AI Style catalog, the catalog
// refresh job, the AI status text of the AI Booth page, and the page's Reference Photo thumbnails.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_settings.h"
#include "ai/processing_job.h"
#include "ai/style_catalog.h"
#include "app/channels.h"
#include "app/shell_area.h"
#include "platform/window.h"

namespace app {

// One start of the AI processing job: a step on the account's saved AI jobs. Every kind but
// Refresh and CheckBackend names one job.
struct AiJobRequest {
  enum class Kind {
    Refresh,
    CheckBackend,
    RetryPreparation,
    StageCaptures,
    SubmitNextAction,
    CollectImages,
    SaveResult,
    QueueUpload,
    RunJob,
  };
  Kind kind = Kind::Refresh;
  std::string job_id;
  bool operator==(const AiJobRequest&) const = default;
};
// The kinds that need the signed-in back-end session.
bool needs_backend(AiJobRequest::Kind kind);

// A copy of the job after each step of a run, for the account it ran for.
struct AiJobProgress {
  std::string account_id;
  ai_processing::ProcessingJob job;
};

// The AI Result the processing screen just handed to the guest.
struct AiResultShown {
  std::string job_id;
  std::filesystem::path result_path;
  std::string event_id;
};

struct AiArea {
  ai_settings::AiSettings settings = ai_settings::default_ai_settings();
  std::optional<ai::StyleCatalog> catalog;  // the account's catalog document, or the last refresh
  std::string ai_status;                    // the AI Booth page's status line
  // The catalog refresh: the account it ran for, the catalog (marked when it came from the
  // selection cache) or the error text.
  Slot<AccountResult<ai::FetchedCatalog>> ai_catalog_rx;
  std::optional<Instant> ai_catalog_at;  // when the last refresh started
  // Reference Photo thumbnails of the AI Booth page, by asset id (the page drops stale ones).
  std::map<std::string, platform::Texture> reference_thumbnails;

  // ---- AI processing ----
  std::vector<ai_processing::ProcessingJob> ai_jobs;  // the account's saved AI jobs as last listed
  std::optional<std::string> ai_jobs_account;         // the account the processing job last ran for
  std::string ai_processing_status;                   // the processing texts ("AI job: {stage}" …)
  Slot<AccountResult<std::vector<ai_processing::ProcessingJob>>> ai_processing_rx;
  Slot<AiJobProgress> ai_progress_rx;
  std::optional<std::string> ai_run_job_id;         // the job of a running RunJob
  std::shared_ptr<std::atomic<bool>> ai_stop_flag;  // a running RunJob's stop flag

  std::optional<AiResultShown> ai_result;  // the AI Result the processing screen just handed over
};

}  // namespace app
