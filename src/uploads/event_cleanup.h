#pragma once
// Removing one Event's local data from this desktop: its queued uploads and prints, its result,
// studio, Video AI and Horoscope folders with their stored documents, and its jobs' working folders.
// Nothing stops at the first problem: every failure becomes a line of the report.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "uploads/upload_queue.h"

namespace event_cleanup {

struct EventCleanupReport {
  std::vector<std::string> failures;
  std::size_t folders = 0;
  std::size_t uploads = 0;
  std::size_t printJobs = 0;
};

// The jobs of one kind for an account: (job id, Event id) pairs.
struct ListedJob {
  std::string id;
  std::string event_id;
};

// The print queue's part of the clean-up: removes the account's jobs whose result lies inside the
// folder and returns how many, or the error text of the load ("could not be read") or the save.
struct PrintQueueCleaner {
  std::function<core::Result<std::size_t>(const std::filesystem::path& data_dir, std::string_view account_id,
                                          const std::filesystem::path& folder, std::string& save_error)>
      drop_under;
};

// The printing module registers its cleaner. Each job kind's documents below its folder are read
// for their Event id.
void set_print_queue_cleaner(PrintQueueCleaner cleaner);

EventCleanupReport remove_event_local_data(std::string_view account_id, std::string_view event_id);
void remove_path_tree(const std::filesystem::path& path, EventCleanupReport& report);
std::size_t drop_event_upload_jobs(upload_queue::UploadQueue& queue, std::string_view event_id);
// True when `path` lies inside `folder`, compared by whole components.
bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& folder);
std::string event_cleanup_summary(const EventCleanupReport& report);

// The generic job listing: every "<root>/<account>/<job id>/job.json" document with an Event id.
core::Result<std::vector<ListedJob>> list_jobs_from_documents(const std::filesystem::path& kind_root,
                                                              std::string_view account_id);

}  // namespace event_cleanup
