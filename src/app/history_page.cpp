// The History page over App: the view record, the Local tab's load, the toolbar's actions.
#include "app/history_page.h"

#include <type_traits>
#include <variant>

#include "app/animated_recordings.h"
#include "app/app.h"
#include "app/jobs_events.h"
#include "core/core.h"
#include "platform/window.h"
#include "results/results.h"

namespace {
constexpr std::size_t kHistoryPageSize = 24;
}  // namespace

namespace app {

std::optional<session::AccountSession> history_session(const App& app) {
  const auto& a = app.account;
  if (!a.client || !a.account_id || !a.account_name) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

void load_local_history(App& app) {
  auto& e = app.events;
  const auto& a = app.account;
  if (e.history_cloud_tab || !find_event_by_id(a.events, a.active_event_id)) return;
  if (!e.history_status.empty() || !e.history_results.empty()) return;
  if (e.history_loaded_generation == e.history_generation || !a.account_id) return;
  e.history_loaded_generation = e.history_generation;
  auto root = results::results_folder();
  if (!root) {
    e.history_status = "History storage is unavailable";
  } else if (auto page = results::list_results_page(*root, *a.account_id, a.active_event_id, 1, kHistoryPageSize)) {
    e.history_results = std::move(page->results);
    e.history_total = page->total;
  } else {
    e.history_status = "Could not load local Results: " + page.error().text();
  }
}

void apply_history_action(App& app, const views::history::HistoryAction& action) {
  namespace vh = views::history;
  auto& e = app.events;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vh::ShowHistoryTab>) {
          e.history_cloud_tab = act.cloud;
        } else if constexpr (std::is_same_v<A, vh::RefreshLocalResults>) {
          e.history_results.clear();
          e.history_total = 0;
          e.history_status.clear();
          e.history_loaded_generation.reset();
        } else if constexpr (std::is_same_v<A, vh::OpenResultsFolder>) {
          auto folder = results::results_folder();
          core::Status opened =
              folder ? core::open_with_shell(folder->string()) : core::Status(std::unexpected(folder.error()));
          e.history_status =
              opened ? std::string("Opened Results folder") : "Could not open Results folder: " + opened.error().text;
        }
      },
      action);
}

void draw_history_page(App& app) {
  auto& e = app.events;
  const auto& a = app.account;
  load_local_history(app);
  const views::history::HistoryPageView view{
      .cloud_tab = e.history_cloud_tab,
      .backend_online = a.backend_online,
      .signed_in = e.history_cloud_tab && history_session(app).has_value(),
      .event = find_event_by_id(a.events, a.active_event_id),
      .active_event_id = a.active_event_id,
      .status = e.history_status,
      .results = e.history_results,
      .total = e.history_total,
      .recordings_section = [&app] { draw_recordings_section(app); },
  };
  const auto action = views::history::draw_history_page(view);
  if (!action) return;
  apply_history_action(app, *action);
  load_local_history(app);  // a refresh or the Local tab reads the list at once
  platform::wake_gui();     // the next frame shows the outcome
}

}  // namespace app
