#pragma once
// The Processing page: the guest jobs the booth saved on this computer for the signed-in account
// (each kind of them a mode's) in one filterable, sorted table, the toolbar that refreshes them or
// checks the back end; and the Event AI actions card of an AI Booth job, whose buttons push that job
// through its steps one at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/processing_job.h"

namespace views::processing {

// The kind of a saved job: one byte for each mode that saves jobs on this computer, which is also
// its place among the kinds (the filter chips' order). The filter and the selection hold it.
using ProcessingJobKind = std::uint8_t;
inline constexpr ProcessingJobKind kAllModes = 255;

// A kind as the page shows it: its byte and its display label (the Mode column and its chip).
struct JobKind {
  ProcessingJobKind kind = 0;
  std::string_view label;
};

enum class JobStatusTone : std::uint8_t { Problem = 0, Plain = 1, Done = 2 };
JobStatusTone job_status_tone(std::string_view status, bool error_present);

struct ProcessingJobRow {
  std::optional<std::int64_t> created;  // ms since 1970, when `createdAt` parses
  std::string id;
  std::string event_id;
  std::string status;
  JobStatusTone tone = JobStatusTone::Plain;
  ProcessingJobKind kind = 0;
};
ProcessingJobRow job_row(ProcessingJobKind kind, std::string_view id, std::string_view event_id,
                         std::string_view status, std::string_view created_at, bool error_present);
// Filtered (255: every kind) and sorted: Problem, Plain, Done; newest first (no time last); id.
std::vector<ProcessingJobRow> visible_rows(std::vector<ProcessingJobRow> rows, ProcessingJobKind filter);

// The page's own state, held by app across frames.
struct ProcessingPageState {
  ProcessingJobKind filter = kAllModes;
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

// A saved job of some mode as the list needs it.
struct JobEntry {
  ProcessingJobKind kind = 0;
  std::string id, event_id, status, created_at;
  bool error_present = false;
};

// The filter bar (one chip for every mode, then one for each kind) and the table of the jobs, in
// the order given; returns the selection (kind and id) or none.
std::optional<std::pair<ProcessingJobKind, std::string>> draw_processing_jobs_list(
    ProcessingPageState& state, const std::vector<nlohmann::json>& events, const std::vector<JobKind>& kinds,
    const std::vector<JobEntry>& jobs);

// The Event AI actions card of one AI Booth job: its content (header row, fact rows, "Collect
// finished AI images", the button row and the closing lines) and its button row, over the counts
// the card computed; a click fills `out`.
void draw_event_actions_body(const ai_processing::ProcessingJob& job, std::size_t accepted, bool faces_ready,
                             bool references_ready, std::size_t staged, bool busy, bool online,
                             std::optional<AiProcessingRequest>& out);
void draw_event_actions_buttons(const ai_processing::ProcessingJob& job, bool busy,
                                std::optional<AiProcessingRequest>& out, bool faces_ready, bool references_ready,
                                std::size_t accepted, bool online);
std::optional<AiProcessingRequest> draw_event_actions_card(const ai_processing::ProcessingJob& job, bool busy,
                                                           bool online);

struct ProcessingPageView {
  bool busy = false;                      // an AI processing step or run is in progress
  bool online = false;                    // the back end is reachable
  std::vector<std::string> status_lines;  // one for each mode with something to say, in the kinds' order
  const std::vector<nlohmann::json>* events = nullptr;
  std::vector<JobKind> kinds;  // the kinds of saved jobs, in their order
  std::vector<JobEntry> jobs;  // every mode's saved jobs, in the kinds' order
};
// The page down to the table; the card of a selected job is the caller's (below the table).
std::optional<AiProcessingRequest> draw_processing_page(const ProcessingPageView& view, ProcessingPageState& state);

}  // namespace views::processing
