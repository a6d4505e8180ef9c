#pragma once
// The two template jobs (cloud templates: list, download, push, sync, Event preparation; template
// work: one local operation), what their messages change in App, and the combined Template list.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"

namespace app {

// Refused with "A Template operation is already running" while either template job runs, and with
// "Connect to the internet before preparing this Event" without a client or an account.
void start_cloud_templates(App& app, CloudTemplatesRequest request);
// The worker body (also called directly by tests).
CloudTemplatesOutcome cloud_templates_worker(api::ApiClient client, std::string account_id,
                                             CloudTemplatesRequest request, std::vector<nlohmann::json> cloud_list);
void apply_cloud_templates_outcome(App& app, Frame& frame, CloudTemplatesOutcome outcome);

// "Account missing" without an account; silently ignored while a template job runs.
void start_template_work(App& app, TemplateWorkRequest request);
TemplateWorkOutcome template_work_worker(std::string account_id, TemplateWorkRequest request);
void apply_template_work_outcome(App& app, TemplateWorkOutcome outcome);

bool template_job_running(const App& app);

// The account's local list (empty when it cannot be read).
std::vector<nlohmann::json> local_template_list(const std::string& account_id);

// Cloud entries, then local-only ones; local dimensions override cloud ones; sorted by trimmed,
// lower-cased name (stable) when there are two or more.
std::vector<nlohmann::json> merge_template_dimensions(const App& app);
std::vector<nlohmann::json> merge_template_dimensions(const std::vector<nlohmann::json>& cloud,
                                                      const std::vector<nlohmann::json>& local);
// The sort key of one entry: its "name" trimmed and lower-cased, or "" when it is not a text.
std::string template_name_sort_keys(const nlohmann::json& entry);
// Drops entries whose "deleted" is true or whose "mergedIntoId" is present and not null.
std::vector<nlohmann::json> skip_deleted_templates(const std::vector<nlohmann::json>& list);

}  // namespace app
