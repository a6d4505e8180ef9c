// The History page over App: the view record, the Local tab's loads and actions, the Cloud tab's
// fetches.
#include "app/history_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <type_traits>
#include <variant>

#include "app/app.h"
#include "app/jobs_cloud_history.h"
#include "app/jobs_events.h"
#include "app/jobs_print.h"
#include "app/modes/registry.h"
#include "app/queue_look.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/window.h"
#include "results/result_identity.h"
#include "results/results.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"

namespace app {

namespace {

namespace vh = views::history;

const results::ResultSummary* find_listed(const App& app, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const auto& r : app.events.history_results)
    if (r.id == id) return &r;
  return nullptr;
}

// The Result's upload job as last looked up (on a worker, every 2 seconds while the Result stays
// selected): none while the first look for it is under way; then the job's status, or none when
// there is no job or the queue cannot be read.
std::optional<std::optional<std::string>> upload_job_status(App& app, const std::string& result_id) {
  if (!app.account.account_id) return std::nullopt;
  auto& look = app.events.history_upload_look;
  const upload_queue::UploadJob* job =
      look_for_upload_job(look, Clock::now(), *app.account.account_id, result_id,
                          [result_id](const upload_queue::UploadJob& j) { return j.id == result_id; });
  if (!look.shown) return std::nullopt;
  if (!job) return std::optional<std::string>();
  return std::optional<std::string>(job->status);
}

std::string share_origin(const App& app) {
  return app.account.client ? app.account.client->origin : api::backend_origin();
}

void select_result(App& app, const std::string& id) {
  auto& e = app.events;
  e.history_selected_id = id;
  e.history_preview.reset();
  const results::ResultSummary* r = find_listed(app, id);
  if (!r) return;
  auto texture = texture_from_preview_cache(ImGui::GetCurrentContext(), r->resultPath, "history-result");
  if (!texture) {
    e.history_status = "Could not show Result: " + texture.error();
    return;
  }
  e.history_preview = std::move(*texture);
}

void queue_result_upload(App& app, const results::ResultSummary& r) {
  std::string& message = app.uploads.upload_status;
  auto data = core::app_data_dir();
  if (!data || !app.account.account_id) {
    message = "Could not queue Result upload: " + (data ? std::string("Account missing") : data.error().text);
    return;
  }
  const upload_queue::LocalResult local{r.id, r.printId.value_or(""), r.shareCode.value_or(""), r.resultPath,
                                        r.originalPaths};
  std::optional<std::string> failure;
  std::optional<upload_queue::UploadJob> queued;
  // Added under the queue's lock: the upload worker may be saving the queue meanwhile.
  auto saved = upload_queue::update_queue(*data, *app.account.account_id, [&](upload_queue::UploadQueue& q) {
    auto added = upload_queue::enqueue_photo_result(q, local, app.account.active_event_id, r.templateId);
    if (!added) {
      failure = added.error().text;
      return false;
    }
    if (*added) queued = q.jobs.back();
    return *added;
  });
  if (!saved) failure = saved.error().text;
  if (failure) {
    message = "Could not queue Result upload: " + *failure;
    return;
  }
  message = "Result queued for upload";
  app.account.heartbeat_at.reset();  // the controller looks at the queue in its next frame
  // The Result's pill shows the job at once, not after the next look.
  auto& look = app.events.history_upload_look;
  if (queued && look.shown_for == upload_job_look_key(*data, *app.account.account_id, r.id))
    show_now(look,
             std::make_shared<const UploadJobLook>(UploadJobLook{.stamp = std::nullopt, .job = std::move(queued)}),
             Clock::now());
}

void open_share_page(App& app, const results::ResultSummary& r) {
  auto& status = app.events.history_status;
  auto url = result_identity::result_share_url(
      share_origin(app), result_identity::ResultIdentity{r.printId.value_or(""), r.shareCode.value_or("")});
  if (!url) {
    status = "Could not open share page: " + url.error().text;
    return;
  }
  if (auto failed = ui::open_in_shell(*url)) {
    status = "Could not open share page: " + *failed;
    return;
  }
  status = "Opened share page";
}

std::string cloud_filter(const App& app) {
  const auto& c = app.events.cloud_history;
  return c.allEvents ? std::string() : app.account.active_event_id;
}

void apply_cloud_action(App& app, const vh::CloudHistoryAction& action) {
  auto& c = app.events.cloud_history;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vh::SetAllEvents>) {
          c.allEvents = act.all;
          if (auto session = history_session(app)) drive_cloud_history(app, *session);
        } else if constexpr (std::is_same_v<A, vh::FetchHistoryPage>) {
          if (c.pending) return;  // one request at a time
          if (auto session = history_session(app)) start_cloud_history_fetch(app, *session, act.page);
        } else {
          static_assert(std::is_same_v<A, vh::OpenHistoryResult>);
          if (auto failed = ui::open_in_shell(act.url)) c.error = *failed;
        }
      },
      action);
}

}  // namespace

std::optional<session::AccountSession> history_session(const App& app) {
  const auto& a = app.account;
  if (!a.client || !a.account_id || !a.account_name) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

void load_local_history_page(App& app, std::uint64_t page) {
  auto& e = app.events;
  const auto& a = app.account;
  e.history_loaded_generation = e.history_generation;
  auto root = results::results_folder();
  if (!root || !a.account_id) {
    e.history_load_rx.reset();
    e.history_status = "History storage is unavailable";
    return;
  }
  // Read beside the drawing thread: the listing reads every Result of the Event. The page on show
  // stays until the new one arrives; a first reading says so in the status line.
  if (e.history_status.empty()) e.history_status = kLoadingLocalHistory;
  e.history_load_generation = e.history_generation;
  start_job(e.history_load_rx, [root = *root, account = *a.account_id, event = a.active_event_id, page] {
    return results::list_results_page(root, account, event, page, vh::kLocalHistoryPageSize);
  });
}

void poll_local_history(App& app) {
  auto& e = app.events;
  auto dropped = [&] {
    if (e.history_status == kLoadingLocalHistory) e.history_status = "Could not load History: the reading stopped";
  };
  poll_slot(
      e.history_load_rx,
      [&](results::Result<results::ResultPage> listed) {
        if (e.history_load_generation != e.history_generation) {  // read for an Event no longer active
          if (e.history_status == kLoadingLocalHistory) e.history_status.clear();
          return;
        }
        if (!listed) {
          e.history_status = "Could not load History: " + listed.error().text();
          return;
        }
        e.history_results = std::move(listed->results);
        e.history_total = listed->total;
        e.history_page = listed->page;
        e.history_page_count = listed->pageCount;
        e.history_preview.reset();
        e.history_selected_id.clear();
        e.history_status = fmt::format("{} local result(s)", listed->total);
      },
      dropped);
}

void load_local_history(App& app) {
  auto& e = app.events;
  const auto& a = app.account;
  if (e.history_cloud_tab || !find_event_by_id(a.events, a.active_event_id)) return;
  if (!e.history_status.empty() || !e.history_results.empty()) return;
  load_local_history_page(app, 1);
}

void start_cloud_history_fetch(App& app, const session::AccountSession& session, std::uint64_t page) {
  auto& c = app.events.cloud_history;
  c.error.reset();  // the shown page stays until the new one arrives
  start_job(c.pending, [session, filter = cloud_filter(app), page]() -> WorkerResult<vh::Page> {
    return cloud_history_worker(session, filter, page);
  });
}

void drive_cloud_history(App& app, const session::AccountSession& session) {
  auto& c = app.events.cloud_history;
  vh::CloudHistoryKey key{session.userId, session.origin, cloud_filter(app)};
  if (c.key != key) {
    c.pending.reset();  // an awaited answer is for the old key: it is dropped
    c.page.reset();
    c.error.reset();
    c.key = std::move(key);
  } else {
    poll_slot(
        c.pending,
        [&](WorkerResult<vh::Page> answer) {
          if (answer) {
            c.page = std::move(*answer);
          } else {
            c.error = std::move(answer.error());
          }
        },
        [&] { c.error = "History request stopped"; });
  }
  if (!c.pending && !c.page && !c.error) start_cloud_history_fetch(app, session, 1);
}

void apply_history_action(App& app, const vh::HistoryAction& action) {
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
        } else if constexpr (std::is_same_v<A, vh::LoadHistoryPage>) {
          load_local_history_page(app, act.page);
        } else if constexpr (std::is_same_v<A, vh::SelectResult>) {
          select_result(app, act.id);
        } else if constexpr (std::is_same_v<A, vh::PrintSelectedResult>) {
          if (const auto* r = find_listed(app, e.history_selected_id); r && !app.printing.print_submit_rx)
            authorize_photo_print(app, r->resultPath);
        } else if constexpr (std::is_same_v<A, vh::QueueSelectedResult>) {
          if (const auto* r = find_listed(app, e.history_selected_id)) {
            const results::ResultSummary copy = *r;
            queue_result_upload(app, copy);
          }
        } else if constexpr (std::is_same_v<A, vh::OpenSelectedSharePage>) {
          if (const auto* r = find_listed(app, e.history_selected_id)) {
            const results::ResultSummary copy = *r;
            open_share_page(app, copy);
          }
        } else {
          static_assert(std::is_same_v<A, vh::CloudHistoryAction>);
          apply_cloud_action(app, act);
        }
      },
      action);
}

void draw_history_page(App& app) {
  auto& e = app.events;
  const auto& a = app.account;
  poll_local_history(app);
  load_local_history(app);
  std::optional<session::AccountSession> session;
  if (e.history_cloud_tab && a.backend_online) session = history_session(app);
  if (session) drive_cloud_history(app, *session);
  const auto& c = e.cloud_history;
  vh::HistoryPageView view{
      .cloud_tab = e.history_cloud_tab,
      .backend_online = a.backend_online,
      .signed_in = session.has_value(),
      .cloud =
          vh::CloudHistoryView{
              .has_active_event = !a.active_event_id.empty(),
              .all_events = c.allEvents,
              .pending = c.pending.has_value(),
              .page = c.page ? &*c.page : nullptr,
              .error = c.error ? &*c.error : nullptr,
              .origin = session ? session->origin : std::string(),
          },
      .event = find_event_by_id(a.events, a.active_event_id),
      .active_event_id = a.active_event_id,
      .status = e.history_status,
      .results = e.history_results,
      .reading = e.history_results.empty() && e.history_load_rx.has_value(),
      .page = e.history_page,
      .page_count = e.history_page_count,
      .selected_id = e.history_selected_id,
      .main_status = app.shell.status,
  };
  if (e.history_preview)
    view.preview = ui::TextureRef{e.history_preview->id(), static_cast<float>(e.history_preview->width()),
                                  static_cast<float>(e.history_preview->height())};
  if (const auto* r = find_listed(app, e.history_selected_id); r && !e.history_cloud_tab) {
    view.selected.result = r;
    view.selected.print_busy = app.printing.print_submit_rx.has_value();
    view.selected.upload_row = a.account_id && r->printId && r->shareCode;
    // The row waits for the first look at the Result's job (a frame or two), so that it never
    // offers to queue a Result that is queued already.
    const auto status = view.selected.upload_row ? upload_job_status(app, r->id) : std::nullopt;
    view.selected.upload_row = status.has_value();
    if (view.selected.upload_row) {
      view.selected.upload_status = *status;
      view.selected.ai_result = false;  // no AI job store on this machine yet: no Result is an AI Result
      view.selected.upload_message = &app.uploads.upload_status;
    }
  }
  const auto action = vh::draw_history_page(view, [&app] { draw_modes_history_sections(app); });
  if (!action) return;
  apply_history_action(app, *action);
  load_local_history(app);  // a refresh or the Local tab reads the list at once
  platform::wake_gui();     // the next frame shows the outcome
}

}  // namespace app
