#include "app/jobs_compose.h"

#include <fmt/format.h>
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"

#include "core/worker.h"
#include "results/preview_cache.h"
#include "store/crash_log.h"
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
  req.load_template = booth_template_loader(app);
  set_status(app, "Composing Result\u2026");
  start_job(r.compose_result_rx, [req = std::move(req)] { return compose_result_worker(req); });
}

std::expected<results::SavedResult, std::string> save_session_result(
    const results::TemplateLoader& load_template, const std::string& template_id, const std::string& account_id,
    const std::string& event_id, std::span<const results::Photo> photos, const std::string& origin) {
  results::TemplateLoader loader = load_template;
  if (!loader) {
    auto templates = template_sync::templates_root();
    if (!templates) return std::unexpected(templates.error().text());
    loader = results::template_store_loader(*templates);
  }
  auto root = results::results_folder();
  if (!root) return std::unexpected(root.error().text);
  auto saved = results::save_result_for_template(loader, *root, template_id, account_id, event_id, photos, origin);
  if (!saved) {
    // The log keeps the whole error; the guest and the operator read its plain sentence.
    const results::ResultError& e = saved.error();
    const bool bare = e.kind == results::ResultError::Kind::InvalidIdentity && !e.detail.empty();
    crash_log::write_entry(
        "result-save", fmt::format("Could not save Result of Event {} with Template {}: {}{}", event_id, template_id,
                                   e.text(), bare ? ": " + e.detail : std::string()));
    return std::unexpected(saved.error().plain_text());
  }
  return std::move(*saved);
}

WorkerResult<ComposedResult> compose_result_worker(const ComposeRequest& req) {
  auto saved =
      save_session_result(req.load_template, req.template_id, req.account_id, req.event_id, req.photos, req.origin);
  if (!saved) return std::unexpected(std::move(saved.error()));
  auto preview = result_preview_picture(saved->resultPath);
  return ComposedResult{req.account_id, req.event_id, std::move(*saved), std::move(preview)};
}

std::optional<image::RgbaImage> result_preview_picture(const std::filesystem::path& result) {
  return preview_cache::cached_preview_picture(result, kPreviewSide);
}

}  // namespace app
