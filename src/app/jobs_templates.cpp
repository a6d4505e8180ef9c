#include "app/jobs_templates.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include <fmt/format.h>

#include "app/jobs_account.h"
#include "app/jobs_events.h"
#include "app/workspace_steps.h"
#include "base/textutil.h"
#include "cloud/events.h"
#include "core/worker.h"
#include "templates/template_sync.h"
#include "templates/template_sync_detail.h"

namespace app {

namespace {

using Json = nlohmann::json;
using template_sync::TemplateError;

const std::string* text_of(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return (it != entry.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

const Json* find_by_id(const std::vector<Json>& list, const std::string& id) {
  for (const auto& e : list)
    if (const std::string* v = text_of(e, "id"); v && *v == id) return &e;
  return nullptr;
}

void reset_previews(App& app) { app.templates.previews = templates::TemplatePreviewCache{}; }

// Opens the guest booth on a prepared Event: the Event saved as this desktop's active one (the
// launch goes on when that fails), its local history read afresh, a new session put back to its
// start with the Event's Templates read from the store for the choice screens, then the booth
// entered as every launch enters it (operator lock on, kiosk window state).
void launch_prepared_booth(App& app, Frame& frame, const template_sync::BoothPreparation& prep) {
  if (const auto& account = app.account.account_id)
    if (auto saved = auth::select_active_event(*account, prep.event_id, app.account.events); !saved)
      set_status(app, "Booth ready, but the active Event was not saved: " + api::api_error_display(saved.error()));
  app.account.active_event_id = prep.event_id;
  reset_local_history(app);
  guest::BoothConfig config;
  config.event_id = prep.event_id;
  config.enabled_modes = prep.entry_plan.modes;
  config.show_mode_chooser = prep.entry_plan.showModeChooser;
  config.first_mode = prep.entry_plan.firstMode;
  config.first_phase = prep.entry_plan.firstPhase;
  config.referenced_template_ids = prep.referenced_template_ids;
  config.photo_template_ids = prep.photo_template_ids;
  config.ai_styles = prep.usable_ai_style_ids;
  config.reference_ready = prep.reference_readiness;
  app.booth.session = guest::new_booth_session(std::move(config));
  guest::restart_booth_session(*app.booth.session);
  app.booth.local_templates.clear();
  auto root = template_sync::templates_root();
  for (const auto& id : prep.referenced_template_ids) {
    LocalTemplate t{id, std::nullopt};
    if (root && app.account.account_id) {
      if (auto doc = template_sync::load_template_json(*root, *app.account.account_id, id); doc && *doc) {
        t.document = std::move(**doc);
      }
    }
    app.booth.local_templates.push_back(std::move(t));
  }
  app.results.result_texture.reset();
  app.booth.result_shown_at.reset();
  app.booth.after_last_photo_until.reset();
  enter_booth(app, frame);
}

}  // namespace

bool template_job_running(const App& app) {
  return app.templates.cloud_templates_rx.has_value() || app.templates.template_work_rx.has_value();
}

std::vector<Json> local_template_list(const std::string& account_id) {
  auto root = template_sync::templates_root();
  if (!root) return {};
  auto list = template_sync::list_local_templates(*root, account_id);
  return list ? std::move(*list) : std::vector<Json>{};
}

// ---- cloud templates job

void start_cloud_templates(App& app, CloudTemplatesRequest request) {
  if (template_job_running(app)) {
    set_status(app, "A Template operation is already running");
    return;
  }
  std::optional<api::ApiClient> client = std::move(app.account.client);
  app.account.client.reset();
  std::optional<std::string> account_id = app.account.account_id;
  if (!client || !account_id) {
    set_status(app, "Connect to the internet before preparing this Event");
    return;  // a client without an account is discarded
  }
  app.templates.cloud_templates_started = true;
  set_status(app, std::holds_alternative<CloudRefresh>(request) ? "Loading Cloud Templates\u2026"
                                                                : "Preparing Templates\u2026");
  std::vector<Json> cloud_list;
  if (std::holds_alternative<CloudPrepareEvent>(request)) cloud_list = app.templates.cloud_templates;
  start_job(app.templates.cloud_templates_rx, [client = std::move(*client), account = std::move(*account_id),
                                               request = std::move(request), list = std::move(cloud_list)]() mutable {
    return cloud_templates_worker(std::move(client), std::move(account), std::move(request), std::move(list));
  });
}

CloudTemplatesOutcome cloud_templates_worker(api::ApiClient client, std::string account_id,
                                             CloudTemplatesRequest request, std::vector<Json> cloud_list) {
  auto run = [&]() -> std::expected<CloudTemplatesSuccess, TemplateError> {
    CloudTemplatesSuccess ok;
    if (std::holds_alternative<CloudRefresh>(request)) {
      ok.status = "Cloud Templates updated";
    } else {
      auto root = template_sync::templates_root();
      if (!root) return std::unexpected(root.error());
      if (auto* d = std::get_if<CloudDownload>(&request)) {
        auto r = template_sync::sync_templates_by_id(client, *root, account_id, d->ids);
        if (!r) return std::unexpected(r.error());
        ok.status = "Selected Templates are ready";
      } else if (std::holds_alternative<CloudUploadPending>(request)) {
        auto n = template_sync::push_pending_changes(client, *root, account_id);
        if (!n) return std::unexpected(n.error());
        ok.status = fmt::format("{} pending Template change(s) uploaded", *n);
      } else if (std::holds_alternative<CloudSyncAll>(request)) {
        auto s = template_sync::sync_templates(client, *root, account_id);
        if (!s) return std::unexpected(s.error());
        ok.status = fmt::format("Templates synced: {} uploaded, {} downloaded, {} removed", s->uploaded, s->downloaded,
                                s->removed);
      } else {
        const Json& event = std::get<CloudPrepareEvent>(request).event;
        auto prep = template_sync::sync_event_templates(client, event, *root, account_id);
        if (!prep) {
          // A store error keeps its kind (an update demand or a conflict stays recognisable);
          // readiness refusals travel as their text.
          if (auto* store = prep.error().get<template_sync::BoothReadinessError::TemplateStore>()) {
            return std::unexpected(store->error);
          }
          return std::unexpected(TemplateError::Api{api::ApiError::InvalidResponse{prep.error().text()}});
        }
        ok.status = fmt::format("Event {} prepared: {} mode(s), {} Template(s)", prep->event_id,
                                prep->entry_plan.modes.size(), prep->referenced_template_ids.size());
        ok.prepared_event = std::move(*prep);
        ok.cloud_templates = std::move(cloud_list);
        return ok;
      }
    }
    auto list = api::list_templates(client);
    if (!list) return std::unexpected(TemplateError::Api{list.error()});
    ok.cloud_templates = std::move(*list);
    return ok;
  };
  auto result = run();
  return CloudTemplatesOutcome{std::move(account_id), std::move(client), std::move(result)};
}

void apply_cloud_templates_outcome(App& app, Frame& frame, CloudTemplatesOutcome outcome) {
  auto& area = app.templates;
  if (!app.account.account_name || app.account.account_id != outcome.account_id) return;  // signed out or switched
  if (!app.account.client) app.account.client = std::move(outcome.client);
  if (!outcome.result) {
    const TemplateError& error = outcome.result.error();
    if (auto* api_error = error.get<TemplateError::Api>()) {
      note_backend_failure(app.account, api_error->error);
      if (auto* up = api_error->error.get<api::ApiError::UpdateRequired>()) {
        app.frame.update_required = std::make_pair(up->current, up->latest);
      }
    }
    if (auto* conflict = error.get<TemplateError::ConflictPreserved>()) {
      area.local_templates = local_template_list(outcome.account_id);
      area.selected_template_id = conflict->copy;
      const Json* local = find_by_id(area.local_templates, conflict->copy);
      const std::string* name = local ? text_of(*local, "name") : nullptr;
      area.selected_template_name = name ? *name : "Template";
      area.template_editor_open = false;
      reset_previews(app);
      set_status(app, fmt::format("Cloud Template {} changed. Your edits are saved in {}; open it to review and sync "
                                  "as a separate Template.",
                                  conflict->original, conflict->copy));
      return;
    }
    set_status(app, error.text());
    return;
  }
  CloudTemplatesSuccess& ok = *outcome.result;
  app.account.backend_online = true;
  if (const Json* selected = find_by_id(ok.cloud_templates, area.selected_template_id)) {
    const std::string* merged = text_of(*selected, "mergedIntoId");
    if (merged) {
      area.selected_template_id = *merged;
    } else if (selected->is_object() && selected->value("deleted", Json(false)) == Json(true)) {
      area.selected_template_id.clear();
      area.selected_template_name.clear();
    }
  }
  if (const Json* entry = find_by_id(ok.cloud_templates, area.selected_template_id)) {
    if (const std::string* name = text_of(*entry, "name")) area.selected_template_name = *name;
  }
  area.cloud_templates = std::move(ok.cloud_templates);
  area.local_templates = local_template_list(outcome.account_id);
  // The open session is dropped; the editor view stays, and opens the Template again from its
  // package (a Template just downloaded for editing opens in the editor).
  area.editor.reset();
  reset_previews(app);
  set_status(app, std::move(ok.status));
  if (ok.prepared_event && ok.prepared_event->event_id == app.account.active_event_id) {
    launch_prepared_booth(app, frame, *ok.prepared_event);
    area.prepared_event = std::move(ok.prepared_event);
  }
}

// ---- template work job

void start_template_work(App& app, TemplateWorkRequest request) {
  if (!app.account.account_id) {
    set_status(app, "Account missing");
    return;
  }
  if (template_job_running(app)) return;
  set_status(app, "Working on Template\u2026");
  start_job(app.templates.template_work_rx,
            [account = *app.account.account_id, request = std::move(request)]() mutable {
              return template_work_worker(std::move(account), std::move(request));
            });
}

TemplateWorkOutcome template_work_worker(std::string account_id, TemplateWorkRequest request) {
  TemplateWorkOutcome out{account_id, std::unexpected(std::string())};
  auto root_r = template_sync::templates_root();
  if (!root_r) {
    out.result = std::unexpected(root_r.error().text());
    return out;
  }
  const auto& root = *root_r;
  auto done = [&](auto r, auto success) {
    if (!r) {
      out.result = std::unexpected(r.error().text());
    } else {
      out.result = success(*r);
    }
  };
  std::visit(
      [&](auto& req) {
        using T = std::decay_t<decltype(req)>;
        if constexpr (std::is_same_v<T, WorkCreateBlank>) {
          done(template_sync::create_blank_template(root, account_id, req.name, req.width, req.height),
               [&](const std::string& id) {
                 return TemplateWorkSuccess{fmt::format("Template created: {}", req.name), id};
               });
        } else if constexpr (std::is_same_v<T, WorkDuplicate>) {
          done(template_sync::duplicate_template(root, account_id, req.template_id, req.new_name),
               [&](const std::string& id) {
                 return TemplateWorkSuccess{fmt::format("Template duplicated: {}", req.new_name), id};
               });
        } else if constexpr (std::is_same_v<T, WorkImport>) {
          done(template_sync::import_template_package(root, account_id, req.path), [&](const std::string& id) {
            return TemplateWorkSuccess{"Template archive imported", id};
          });
        } else {
          template_sync::Status st;
          TemplateWorkSuccess ok;
          if constexpr (std::is_same_v<T, WorkRename>) {
            st = template_sync::rename_template(root, account_id, req.template_id, req.new_name);
            ok = {fmt::format("Template renamed: {}", req.new_name), req.template_id};
          } else if constexpr (std::is_same_v<T, WorkExport>) {
            st = template_sync::export_template_package(root, account_id, req.template_id, req.path);
            ok = {fmt::format("Template archive exported to {}", req.path.string()), std::nullopt};
          } else if constexpr (std::is_same_v<T, WorkDelete>) {
            st = template_sync::delete_local_template(root, account_id, req.template_id);
            ok = {"Template deleted locally; Cloud deletion queued", std::string()};
          } else {
            st = template_sync::save_edited_template(root, account_id, req.template_id, std::move(req.document),
                                                     std::move(req.new_assets));
            ok = {"Template layout saved locally", req.template_id};
          }
          if (!st) {
            out.result = std::unexpected(st.error().text());
          } else {
            out.result = std::move(ok);
          }
        }
      },
      request);
  return out;
}

void apply_template_work_outcome(App& app, TemplateWorkOutcome outcome) {
  auto& area = app.templates;
  if (!outcome.result) {
    set_status(app, fmt::format("Template operation failed: {}", outcome.result.error()));
    area.leave_after_save = false;  // the editor stays open with its changes
    return;
  }
  set_status(app, std::move(outcome.result->status));
  if (app.account.account_id) area.local_templates = local_template_list(*app.account.account_id);
  const auto& selection = outcome.result->selection;
  if (!selection) return;
  if (selection->empty()) {
    area.selected_template_id.clear();
    area.editor.reset();
    area.template_editor_open = false;
    return;
  }
  area.selected_template_id = *selection;
  const Json* local = find_by_id(area.local_templates, *selection);
  const std::string* name = local ? text_of(*local, "name") : nullptr;
  area.selected_template_name = name ? *name : *selection;
  reset_previews(app);
  area.editor.reset();  // read again from the store
  area.template_editor_open = !area.leave_after_save;
  area.leave_after_save = false;
}

// ---- combined list

std::string template_name_sort_keys(const Json& entry) {
  const std::string* name = text_of(entry, "name");
  if (!name) return {};
  return textutil::to_lower(template_sync::detail::trim_unicode(*name));
}

std::vector<Json> merge_template_dimensions(const std::vector<Json>& cloud, const std::vector<Json>& local) {
  std::vector<Json> out = cloud;
  auto id_of = [](const Json& e) -> Json {
    if (!e.is_object()) return nullptr;
    auto it = e.find("id");
    return it == e.end() ? Json(nullptr) : *it;
  };
  auto has_id = [&](const Json& id) { return std::ranges::any_of(out, [&](const Json& e) { return id_of(e) == id; }); };
  for (const auto& entry : local)
    if (!has_id(id_of(entry))) out.push_back(entry);
  for (auto& entry : out) {
    if (!entry.is_object()) continue;
    Json id = id_of(entry);
    auto match = std::find_if(local.begin(), local.end(), [&](const Json& l) { return id_of(l) == id; });
    if (match == local.end()) continue;
    for (const char* key : {"width", "height", "shotCount", "effectiveShotCount"}) {
      entry[key] = match->is_object() && match->contains(key) ? (*match)[key] : Json(nullptr);
    }
  }
  if (out.size() >= 2) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(template_name_sort_keys(out[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Json> sorted;
    sorted.reserve(out.size());
    for (auto& k : keys) sorted.push_back(std::move(out[k.second]));
    out = std::move(sorted);
  }
  return out;
}

std::vector<Json> merge_template_dimensions(const App& app) {
  return merge_template_dimensions(app.templates.cloud_templates, app.templates.local_templates);
}

std::vector<Json> skip_deleted_templates(const std::vector<Json>& list) {
  std::vector<Json> out;
  for (const auto& e : list) {
    if (e.is_object()) {
      auto d = e.find("deleted");
      if (d != e.end() && d->is_boolean() && d->get<bool>()) continue;
      auto m = e.find("mergedIntoId");
      if (m != e.end() && !m->is_null()) continue;
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace app
