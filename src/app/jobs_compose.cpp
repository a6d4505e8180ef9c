#include "app/jobs_compose.h"

#include "app/jobs_capture.h"
#include "core/worker.h"
#include "results/preview_cache.h"
#include "templates/template_sync.h"
#include "ui/textures.h"

namespace app {

void start_compose_result(App& app) {
  ResultsArea& r = app.results;
  if (r.compose_result_rx) return;  // a composition already runs
  if (!app.account.account_id || !app.booth.session) return;
  const guest::BoothSession& s = *app.booth.session;
  if (!s.template_id || s.template_id->empty()) {
    set_status(app, "Choose a Template before composing the Result");
    return;
  }
  ComposeRequest req;
  req.account_id = *app.account.account_id;
  req.event_id = s.config.event_id;
  req.template_id = *s.template_id;
  for (const auto& c : s.captures) req.photos.emplace_back(c.begin(), c.end());
  req.origin = app.account.client ? app.account.client->origin : default_share_origin();
  set_status(app, "Composing Result\u2026");
  start_job(r.compose_result_rx, [req = std::move(req)] { return compose_result_worker(req); });
}

WorkerResult<ComposedResult> compose_result_worker(const ComposeRequest& req) {
  auto templates = template_sync::templates_root();
  if (!templates) return std::unexpected(templates.error().text());
  auto root = results::results_folder();
  if (!root) return std::unexpected(root.error().text);
  auto saved = results::save_result_for_template(*templates, *root, req.template_id, req.account_id, req.event_id,
                                                 req.photos, req.origin);
  if (!saved) return std::unexpected(saved.error().text());
  auto preview = result_preview_picture(saved->resultPath);
  return ComposedResult{req.account_id, req.event_id, std::move(*saved), std::move(preview)};
}

std::optional<image::RgbaImage> result_preview_picture(const std::filesystem::path& result) {
  return preview_cache::cached_preview_picture(result, kPreviewSide);
}

}  // namespace app
