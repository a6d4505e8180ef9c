#pragma once
// The end of an AI job and the run that drives it there: the AI Result saved under the job's own
// identity, its hand-off to the upload queue, and the bounded run loop (submit every Action, poll
// until every output image is on disk, save, hand over) that stops between steps on request.
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ai/processing_job.h"
#include "cloud/api.h"
#include "results/results.h"

namespace ai_processing {

// Composes the Event's Template with processed-<n>.png as its photos and saves the Result under
// the job's id and identity; the job becomes "result-ready".
std::expected<results::SavedResult, std::string> save_ai_result(ProcessingJob& job, const std::filesystem::path& root,
                                                                const std::filesystem::path& templates_root,
                                                                const std::filesystem::path& results_folder,
                                                                std::string_view origin);
// Puts one "ai" upload job for the saved Result into the account's upload queue (under the queue's
// lock): true when added, false when it was queued already. Does not change the job.
std::expected<bool, std::string> queue_ai_result_upload(const ProcessingJob& job,
                                                        const std::filesystem::path& results_folder,
                                                        const std::filesystem::path& data_folder);

// The clock of a run: a monotonic now and a sleep. Tests step a clock of their own.
struct RunClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
RunClock system_run_clock();

inline constexpr std::chrono::seconds kRunDeadline{600};
inline constexpr std::chrono::milliseconds kPollSlice{100};
inline constexpr int kPollSlices = 30;

struct RunFolders {
  std::filesystem::path root;            // the processing root
  std::filesystem::path templates_root;  // the local Template store
  std::filesystem::path results_folder;
  std::filesystem::path data_folder;  // the upload queue lives under it
};

using ProgressReporter = std::function<void(const ProcessingJob&)>;

// One bounded run of a job (never longer than one step past 600 s). Leaves the job as its last
// step saved it whatever ends the run.
std::expected<void, std::string> ai_run_loop(api::ApiClient& client, const RunFolders& folders, ProcessingJob& job,
                                             const std::atomic<bool>& stop, const ProgressReporter& report,
                                             const RunClock& clock = system_run_clock());

}  // namespace ai_processing
