#pragma once
// The Result composition job: after the guest chose the Template for photos already taken, the
// Result is composed and saved off the GUI thread; its apply step hands it to the session.
#include <expected>
#include <span>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/results_area.h"

namespace app {

struct ComposeRequest {
  std::string account_id;
  std::string event_id;
  std::string template_id;
  std::vector<results::Photo> photos;
  std::string origin;
  results::TemplateLoader load_template;  // empty: the local Template store
};

// The worker side of both compositions: the Template from `load_template` (empty: the local
// Template store, whose root must then be found), then a new Result in the Results folder.
std::expected<results::SavedResult, std::string> save_session_result(
    const results::TemplateLoader& load_template, const std::string& template_id, const std::string& account_id,
    const std::string& event_id, std::span<const results::Photo> photos, const std::string& origin);

// Starts the composition of the session's Result (only while none runs).
void start_compose_result(App& app);
WorkerResult<ComposedResult> compose_result_worker(const ComposeRequest& request);

void apply_composed_result(App& app, Frame& frame, WorkerResult<ComposedResult> message);
void poll_compose_job(App& app, Frame& frame);

// Shared by both apply steps: the Result goes into the account's upload queue as a "photo" job.
// Returns the first failing step and its error's text, or no error when queued.
struct QueueOutcome {
  enum class Stage { Locate, Enqueue, Save };  // Locate: the data folder or the queue load
  std::optional<std::string> error;
  Stage stage = Stage::Locate;
};
QueueOutcome queue_photo_result(const std::string& account_id, const results::SavedResult& saved,
                                const std::string& event_id, const std::optional<std::string>& template_id);
// The workers' part of showing a Result: its picture at the preview size (the preview cache's
// thumbnail, made on a miss, decoded), none when it cannot be read.
std::optional<image::RgbaImage> result_preview_picture(const std::filesystem::path& result);
// A new result on show: decorations back to none, timers armed again.
void reset_result_decorations(ResultsArea& r);
// Shows a saved Result on the result screen: `preview` (the worker's picture) becomes its texture,
// none without one.
void show_saved_result(App& app, const results::SavedResult& saved, const std::string& event_id,
                       const std::optional<image::RgbaImage>& preview);

}  // namespace app
