#pragma once
// The Upload page (page id "upload"): the signed-in account's upload queue with its counters, a
// status filter, pages of 24 jobs and per-job actions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "uploads/upload_queue.h"

namespace app {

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

// The page body for the page id "upload".
void draw_upload_page(App& app);

}  // namespace app
