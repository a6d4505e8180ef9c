#pragma once
// The Upload page (page id "upload"): the signed-in account's upload queue with its counters, a
// status filter, pages of 24 jobs and per-job actions. The page reads a view record and returns
// what the operator asked for; the application changes the stored queue.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/cards.h"
#include "uploads/upload_queue.h"

namespace views::upload {

inline constexpr std::size_t kUploadsPerPage = 24;

// "done": completed; "attention": failed or blocked; anything else: every job.
bool upload_matches_filter(std::string_view filter, const upload_queue::UploadJob& job);
std::vector<upload_queue::UploadJob> filter_uploads_by_status(const std::vector<upload_queue::UploadJob>& jobs,
                                                              std::string_view filter);
std::size_t count_waiting_uploads(const std::vector<upload_queue::UploadJob>& jobs);
std::size_t count_failed_uploads(const std::vector<upload_queue::UploadJob>& jobs);
std::size_t count_completed_uploads(const std::vector<upload_queue::UploadJob>& jobs);
// ceil(n / 24), at least 1.
std::uint32_t upload_page_count(std::size_t matching);
// 0 becomes 1; above the count becomes the count.
std::uint32_t clamp_upload_page(std::uint32_t page, std::uint32_t count);
// The pill tone of a job status: failed or blocked Danger, completed Success, uploading Warning.
ui::Tone upload_status_tone(std::string_view status);

// The card's title: the print id, else the Result file's name (when it is valid UTF-8), else the mode.
std::string upload_job_title(const upload_queue::UploadJob& job);
// The upload steps done and in all: one step for the modes sent as one file, two (the Result, then
// its originals) for the others.
struct UploadSteps {
  std::uint32_t done = 0, total = 2;
  bool operator==(const UploadSteps&) const = default;
};
UploadSteps upload_steps(const upload_queue::UploadJob& job);

// The buttons of a job's actions row (empty for a job that is neither pending nor failed).
struct UploadJobButton {
  std::string_view text;
  enum class Does { Retry, AskRemove, Remove, Keep } does;
  bool danger = false;
};
std::vector<UploadJobButton> upload_job_buttons(const upload_queue::UploadJob& job, bool confirm_remove);

// One job card on the shown page.
struct UploadJobCard {
  const upload_queue::UploadJob* job = nullptr;
  int progress = 0;             // percent, shown while the job uploads
  bool confirm_remove = false;  // its removal waits for confirmation
};

struct UploadPageView {
  bool signed_in = false;                 // an account id exists
  std::optional<std::string> read_error;  // the queue could not be read
  bool looking = false;                   // the queue's first look is under way: nothing below the heading yet
  // An upload action is allowed: not in preview mode, and neither the upload worker nor a mode's
  // job that writes the queue (an export) runs.
  bool actions_allowed = false;
  // The counters over the whole queue.
  std::size_t waiting = 0, failed = 0, completed = 0;
  std::string filter;  // "all", "attention" or "done"
  std::uint32_t page = 1, pages = 1;
  std::vector<UploadJobCard> cards;  // the jobs of the shown page that match the filter
  const std::string& status;         // the page's status line
};

struct RetryFailedUploads {};
struct RetryUpload {
  std::string job_id;
};
struct AskRemoveUpload {
  std::string job_id;
};
struct RemoveUpload {
  std::string job_id;
};
struct KeepUpload {};
struct ShowUploadFilter {
  std::string filter;
};
struct ShowUploadPage {
  std::uint32_t page = 1;
};
using UploadAction = std::variant<RetryFailedUploads, RetryUpload, AskRemoveUpload, RemoveUpload, KeepUpload,
                                  ShowUploadFilter, ShowUploadPage>;

std::optional<UploadAction> draw_upload_page(const UploadPageView& view);
// The counter tiles ("Waiting", "Needs attention", "Completed") and "Retry All" at their right.
void draw_upload_summary(const UploadPageView& view, std::optional<UploadAction>& action);
// The filter chips "All uploads", "Needs attention", "Uploaded" over `filter`.
void draw_upload_filter(std::string_view filter, std::optional<UploadAction>& action);
// "Previous", "PAGE {} / {}", "Next", while there is more than one page.
void draw_upload_pager(std::uint32_t page, std::uint32_t pages, std::optional<UploadAction>& action);
// The job card's body: what the job is, its steps and progress, its error and its actions.
void draw_upload_jobs_section(const UploadJobCard& card, bool actions_allowed, std::optional<UploadAction>& action);
// "Retry All", at the right end of the tiles row.
void draw_retry_all_uploads(std::size_t failed, bool actions_allowed, std::optional<UploadAction>& action);

}  // namespace views::upload
