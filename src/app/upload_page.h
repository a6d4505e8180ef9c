#pragma once
// The Upload page over App (page id "upload"; the page itself is views::upload's): the view record
// from the stored queue and the uploads area, and the operator's changes applied to the stored queue.
#include "app/app.h"
#include "app/frame.h"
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

// The page body for the page id "upload". Runs the external upload rule first. The queue is read
// on a worker (`app.uploads.page_look`): a frame shows the last look and starts the next when it is
// due (at once for another account, else every 2 seconds); an action shows the queue it saved at once.
void draw_upload_page(App& app, Frame& frame);
// The look part of a frame of the page (draw_upload_page calls it): polls the look under way and
// starts the next when it is due. Returns the data folder's error when there is none.
std::optional<std::string> refresh_upload_page_look(App& app, Instant now);
// Carries out the operator's action. Queue changes are made on the stored queue by job id under its
// lock, so that jobs the worker or the booth added or changed meanwhile stay; nothing changes while
// an upload action is not allowed.
void apply_upload_action(App& app, const views::upload::UploadAction& action);
// Not in preview mode, and neither the upload worker nor a mode's job that writes the queue runs.
bool upload_actions_allowed(const App& app);

}  // namespace app
