#pragma once
// The Upload page over App (page id "upload"; the page itself is views::upload's): the view record
// from the stored queue and the uploads area, and the operator's changes written to the stored queue.
#include "app/app.h"
#include "views/upload_page.h"

namespace app {

using views::upload::clamp_upload_page;
using views::upload::count_completed_uploads;
using views::upload::count_failed_uploads;
using views::upload::count_waiting_uploads;
using views::upload::filter_uploads_by_status;
using views::upload::kUploadsPerPage;
using views::upload::upload_matches_filter;
using views::upload::upload_page_count;

// The page body for the page id "upload".
void draw_upload_page(App& app);

}  // namespace app
