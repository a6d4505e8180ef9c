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
// The pill tone of a job status: completed Success, failed or blocked Danger, uploading Accent.
ui::Tone upload_status_tone(std::string_view status);

// One job card on the shown page.
struct UploadJobCard {
  const upload_queue::UploadJob* job = nullptr;
  int progress = 0;             // percent, shown while the job uploads
  bool confirm_remove = false;  // "Remove" was pressed: "Confirm remove" shows
};

struct UploadPageView {
  bool signed_in = false;                 // an account id exists
  std::optional<std::string> read_error;  // the queue could not be read
  bool preview_mode = false;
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
struct ShowUploadFilter {
  std::string filter;
};
struct ShowUploadPage {
  std::uint32_t page = 1;
};
using UploadAction =
    std::variant<RetryFailedUploads, RetryUpload, AskRemoveUpload, RemoveUpload, ShowUploadFilter, ShowUploadPage>;

std::optional<UploadAction> draw_upload_page(const UploadPageView& view);
// The job card's body: what the job is, its state and its actions (retry, remove with confirmation).
void draw_upload_job(const UploadJobCard& card, bool preview_mode, std::optional<UploadAction>& action);

}  // namespace views::upload
