#include "app/jobs_results.h"

#include <algorithm>
#include <chrono>

#include "app/jobs_camera.h"
#include "app/jobs_compose.h"
#include "app/modes/registry.h"
#include "core/core.h"
#include "core/worker.h"
#include "templates/template_media.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"

namespace app {

namespace {

constexpr const char* kEditPrefix = "Could not edit Result: ";

// The steps of a decoration save up to the edit; the failure's text, or nothing.
std::optional<std::string> save_decoration_steps(App& app, Frame& frame) {
  ResultsArea& r = app.results;
  if (!app.account.account_id) return "Sign in to edit Result";
  if (!app.booth.session || !app.booth.session->result_path) return "Result not available";
  if (app.uploads.upload_run_rx) return "Wait until the current upload finishes";
  const std::string account = *app.account.account_id;
  const std::filesystem::path result = *app.booth.session->result_path;
  auto dir = core::app_data_dir();
  if (!dir) return dir.error().text;
  auto effects = template_media::effects_folder(account);
  if (!effects) return effects.error().text;
  // Every placed Sticker is resolved to its picture first, stopping at the first that fails.
  std::vector<std::pair<PlacedSticker, std::vector<std::uint8_t>>> stickers;
  for (const PlacedSticker& placed : r.placed_stickers) {
    auto bytes = live_view::sticker_image(app.effects.settings, *effects, placed.id);
    if (!bytes) return bytes.error().text;
    stickers.emplace_back(placed, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  }
  // The edit changes the stored queue inside its read-modify-write, so a change the upload worker
  // or another step makes meanwhile (a live clip attached) is kept.
  std::optional<std::string> failure;
  std::optional<std::filesystem::path> image;
  auto changed = upload_queue::update_queue(*dir, account, [&](upload_queue::UploadQueue& queue) {
    upload_queue::UploadJob* job = nullptr;
    for (auto& j : queue.jobs)
      if (j.result_path == result) {  // compared component by component
        job = &j;
        break;
      }
    if (!job) {
      failure = "Result is not in the Upload Queue";
      return false;
    }
    if (job->status != upload_queue::kPending || job->remote_result_id) {
      failure = "Result can no longer be edited after upload starts";
      return false;
    }
    if (!r.render_decoration) {
      failure = "Result editing is not available on this computer";
      return false;
    }
    auto rendered =
        r.render_decoration(queue, account, job->id, r.result_filter, r.strokes, stickers, app.effects.settings);
    if (!rendered) {
      failure = rendered.error().text;
      return false;
    }
    image = *rendered;
    return true;
  });
  if (!changed) return changed.error().text;
  if (failure) return failure;
  if (!image) return "Result is not in the Upload Queue";
  // The edited picture is prepared off the GUI thread; the one on show stays until it arrives.
  start_job(r.edited_preview_rx, [shown = result, edited = *image] {
    return EditedResultPreview{shown, result_preview_picture(edited)};
  });
  app.booth.result_shown_at = frame.now;
  r.result_timers_armed = true;
  r.print_decided = false;
  r.result_printed = false;
  app.booth.result_saved = true;
  return std::nullopt;
}

}  // namespace

void save_result_decoration(App& app, Frame& frame) {
  if (auto failure = save_decoration_steps(app, frame)) {
    set_status(app, kEditPrefix + *failure);
    return;
  }
  set_status(app, "Result decoration saved locally");
}

void apply_edited_result_preview(App& app, EditedResultPreview message) {
  ResultsArea& r = app.results;
  // The guest may have left that Result meanwhile.
  const auto& s = app.booth.session;
  if (!s || s->phase != guest::BoothPhase::Result || s->result_path != message.shown) return;
  r.result_texture.reset();
  if (message.picture)
    if (auto tex = texture_from_picture(*message.picture)) r.result_texture = std::move(*tex);
}

void poll_edited_result_preview(App& app, Frame&) {
  poll_slot(app.results.edited_preview_rx,
            [&](EditedResultPreview m) { apply_edited_result_preview(app, std::move(m)); });
}

void request_result_print(App& app, const std::filesystem::path& result) {
  if (app.results.print_hook) {
    app.results.print_hook(result);
    return;
  }
  app.results.print_requested = result;  // taken by the printing area
}

std::optional<std::string> open_result_link(const std::string& target) {
  auto ok = core::open_with_shell(target);
  if (!ok) return ok.error().text;
  return std::nullopt;
}

void run_result_commands(App& app, Frame& frame, ResultScreenRequests& req) {
  if (req.save_decoration) save_result_decoration(app, frame);
  if (req.print && app.booth.session && app.booth.session->result_path)
    request_result_print(app, *app.booth.session->result_path);
  if (req.auto_print) request_result_print(app, *req.auto_print);
  if (req.finish_editing) {
    app.results.decoration_locked = true;
    app.results.result_final = true;   // the upload queue may take this Result now
    app.account.heartbeat_at.reset();  // the upload restart rule runs on the next frame
    frame.request_repaint_after(std::chrono::milliseconds(0));
  }
  if (req.stop_video) stop_video_preview(app);
  if (req.play_video) start_video_preview(app, *req.play_video, frame.now);
  for (const auto& own : req.mode_requests) own->run(app, frame);
  req = ResultScreenRequests{};
}

}  // namespace app
