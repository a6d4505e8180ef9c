#pragma once
// The Processing page: the guest jobs the booth saved on this computer for the signed-in account
// (AI Booth, Face Swap, Video AI, Horoscope) in one filterable, sorted table, the toolbar that
// refreshes them or checks the back end, and below the table the Event AI actions card of a
// selected AI Booth job, whose buttons push that job through its steps one at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/processing_job.h"

namespace views::processing {

enum class ProcessingJobKind : std::uint8_t { AiBooth = 0, FaceSwap = 1, VideoAi = 2, Horoscope = 3 };
std::string_view kind_label(ProcessingJobKind kind);
inline constexpr std::uint8_t kAllModes = 255;

enum class JobStatusTone : std::uint8_t { Problem = 0, Plain = 1, Done = 2 };
JobStatusTone job_status_tone(std::string_view status, bool error_present);

struct ProcessingJobRow {
  std::optional<std::int64_t> created;  // ms since 1970, when `createdAt` parses
  std::string id;
  std::string event_id;
  std::string status;
  JobStatusTone tone = JobStatusTone::Plain;
  ProcessingJobKind kind = ProcessingJobKind::AiBooth;
};
ProcessingJobRow job_row(ProcessingJobKind kind, std::string_view id, std::string_view event_id,
                         std::string_view status, std::string_view created_at, bool error_present);
// Filtered (255: every kind) and sorted: Problem, Plain, Done; newest first (no time last); id.
std::vector<ProcessingJobRow> visible_rows(std::vector<ProcessingJobRow> rows, std::uint8_t filter);

// The page's own state, held by app across frames.
struct ProcessingPageState {
  std::uint8_t filter = kAllModes;
  std::optional<std::pair<ProcessingJobKind, std::string>> selection;
};

// A request of the toolbar (kinds 0 and 1) or of the AI card (kinds 2 to 8, with the job id).
struct AiProcessingRequest {
  std::uint8_t kind = 0;
  std::string job_id;
  bool operator==(const AiProcessingRequest&) const = default;
};

// "Refresh jobs" and "Check AI Backend status", and a spinner while a run is in progress.
std::optional<AiProcessingRequest> draw_jobs_toolbar(bool busy, bool online);

// A job of the other modes as the list needs it.
struct OtherJobEntry {
  ProcessingJobKind kind = ProcessingJobKind::FaceSwap;
  std::string id, event_id, status, created_at;
  bool error_present = false;
};

// The table; returns the selection (kind and id) or none.
std::optional<std::pair<ProcessingJobKind, std::string>> draw_processing_jobs_list(
    ProcessingPageState& state, const std::vector<nlohmann::json>& events,
    const std::vector<ai_processing::ProcessingJob>& ai_jobs, const std::vector<OtherJobEntry>& other_jobs);

// The Event AI actions card of one AI Booth job.
std::optional<AiProcessingRequest> draw_event_actions_card(const ai_processing::ProcessingJob& job, bool busy,
                                                           bool online);

struct ProcessingPageView {
  bool busy = false;                      // an AI processing step or run is in progress
  bool online = false;                    // the back end is reachable
  std::vector<std::string> status_lines;  // AI processing, Face Swap, Video AI, Horoscope
  const std::vector<nlohmann::json>* events = nullptr;
  const std::vector<ai_processing::ProcessingJob>* ai_jobs = nullptr;
  std::vector<OtherJobEntry> other_jobs;
};
// The whole page; the card's request wins over the toolbar's.
std::optional<AiProcessingRequest> draw_processing_page(const ProcessingPageView& view, ProcessingPageState& state);

}  // namespace views::processing
