// Starters and worker bodies of the Event, billing and public gallery jobs, and the local Wi-Fi share
// start.
#include <nlohmann/json.hpp>

#include <mutex>
#include <utility>

#include "app/jobs_events.h"
#include "app/jobs_uploads.h"
#include "cloud/auth.h"
#include "cloud/event_settings.h"
#include "cloud/events.h"
#include "core/core.h"
#include "core/worker.h"
#include "print/print_queue.h"
#include "store/crash_log.h"
#include "templates/template_media.h"

namespace app {

namespace {

// The action of one request; the updated Event or nothing on success.
api::Status run_action(api::ApiClient& client, const std::string& account_id, EventsRequest& request) {
  return std::visit(
      [&](auto& r) -> api::Status {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, EventsRequest::Create>) {
          if (auto done = cloud::create_event(client, account_id, r.name); !done) return api::fail(done.error());
        } else if constexpr (std::is_same_v<R, EventsRequest::Rename>) {
          if (auto done = cloud::rename_event(client, account_id, r.event_id, r.name); !done)
            return api::fail(done.error());
        } else if constexpr (std::is_same_v<R, EventsRequest::SaveSettings>) {
          if (auto done = event_settings::save_event_settings(client, account_id, r.event, r.settings); !done)
            return api::fail(done.error());
        } else if constexpr (std::is_same_v<R, EventsRequest::RenameAndSaveSettings>) {
          if (auto done = cloud::rename_event(client, account_id, r.settings.id, r.name); !done)
            return api::fail(done.error());
          // The PATCH body carries the settings only; the Event's record is the one listed.
          if (auto done = event_settings::save_event_settings(client, account_id, r.event, r.settings); !done)
            return api::fail(done.error());
        } else if constexpr (std::is_same_v<R, EventsRequest::SaveModeSettings>) {
          if (auto done = r.save(client, account_id, r.event); !done) return api::fail(done.error());
        }
        return {};
      },
      request.kind);
}

api::Result<EventsOutcome> run_events_request(api::ApiClient& client, const std::string& account_id,
                                              EventsRequest& request) {
  EventsOutcome outcome;
  outcome.saved = request.saves();
  auto* removal = std::get_if<EventsRequest::RemoveFromDesktop>(&request.kind);
  if (removal) {
    // The removal is recorded in the session first and resent later when the back end is not reached.
    auto pending = cloud::remove_event_from_desktop(client, account_id, removal->event_id);
    if (!pending) return api::fail(pending.error());
    outcome.sync_pending = *pending;
  } else if (auto done = run_action(client, account_id, request); !done) {
    return api::fail(done.error());
  }

  auto listed = api::list_events(client, account_id);
  if (listed) {
    auto kept = cloud::filter_removed_events(account_id, *listed);
    if (!kept) return api::fail(kept.error());
    outcome.events = std::move(*kept);
  } else if (removal) {
    auto cached = cloud::cached_events_without_removed(account_id);
    if (!cached) return api::fail(cached.error());
    outcome.events = std::move(*cached);
    outcome.sync_pending = true;
  } else {
    return api::fail(listed.error());
  }

  if (removal) {
    register_print_queue_cleaner();
    outcome.cleanup = event_cleanup::remove_event_local_data(account_id, removal->event_id);
  }
  return outcome;
}

}  // namespace

void register_print_queue_cleaner() {
  static std::once_flag once;
  std::call_once(once, [] {
    event_cleanup::set_print_queue_cleaner(event_cleanup::PrintQueueCleaner{
        [](const std::filesystem::path& data_dir, std::string_view account_id, const std::filesystem::path& folder,
           std::string& save_error) -> core::Result<std::size_t> {
          std::size_t dropped = 0;
          bool changed = false;
          auto done =
              print_queue::modify_queue(data_dir, account_id, [&](print_queue::QueueState& q) -> core::Result<bool> {
                const auto before = q.jobs.size();
                // A job being submitted stays: its printer may already be printing it.
                std::erase_if(q.jobs, [&](const print_queue::PrintJob& j) {
                  return j.status != print_queue::JobStatus::Submitting &&
                         event_cleanup::path_is_under(j.result_path, folder);
                });
                dropped = before - q.jobs.size();
                changed = true;
                return dropped > 0;
              });
          if (!done) {
            if (!changed) return core::fail_other(done.error().text);  // the queue could not be read
            save_error = done.error().text;
            return std::size_t{0};  // nothing was removed when the save failed
          }
          return dropped;
        }});
  });
}

EventsMessage events_worker(api::ApiClient client, const std::string& account_id, EventsRequest request,
                            std::uint64_t epoch) {
  EventsMessage message{epoch, account_id, std::move(client), api::fail(api::ApiError::Local{"Events job failed"})};
  // The client must go back to App whatever happens inside.
  try {
    message.outcome = run_events_request(message.client, account_id, request);
  } catch (...) {
    crash_log::report_exception(std::current_exception());
  }
  return message;
}

void start_events_sync(App& app, EventsRequest request) {
  auto& a = app.account;
  std::optional<api::ApiClient> client = std::exchange(a.client, std::nullopt);
  if (!client || !a.account_id) return;  // a client taken without an account id is dropped
  set_status(app, std::string(std::holds_alternative<EventsRequest::Refresh>(request.kind) ? kRefreshingEventsStatus
                                                                                           : kSavingEventStatus));
  start_job(app.events.events_rx, [client = std::move(*client), id = *a.account_id, request = std::move(request),
                                   epoch = a.account_epoch]() mutable {
    auto message = events_worker(std::move(client), id, std::move(request), epoch);
    platform::wake_gui();
    return message;
  });
}

BillingMessage billing_worker(const session::AccountSession& s, std::string account_id, BillingRequest request,
                              std::uint64_t epoch) {
  BillingMessage message{epoch, account_id, std::unexpected(std::string())};
  auto client = api::client_from_session(s);
  if (!client) {
    message.reply = std::unexpected(api::api_error_display(client.error()));
    return message;
  }
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, BillingRequest::Packages>) {
          auto got = cloud::fetch_packages(*client, account_id);
          if (got)
            message.reply = BillingReply(std::move(*got));
          else
            message.reply = std::unexpected(api::api_error_display(got.error()));
        } else if constexpr (std::is_same_v<R, BillingRequest::BillingHistory>) {
          auto got = cloud::fetch_billing_history(*client, account_id, r.page);
          if (got)
            message.reply = BillingReply(std::move(*got));
          else
            message.reply = std::unexpected(api::api_error_display(got.error()));
        } else {
          auto got = cloud::create_checkout_link(*client, account_id, r.package_id);
          if (got)
            message.reply = BillingReply(CheckoutLink{std::move(*got)});
          else
            message.reply = std::unexpected(api::api_error_display(got.error()));
        }
      },
      request.kind);
  return message;
}

void start_billing_request(App& app, BillingRequest request) {
  auto& a = app.account;
  auto& e = app.events;
  if (app.shell.preview_mode || e.billing_rx || !a.backend_online) return;
  if (!a.account_name || !a.account_id || !a.client) return;
  auto s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!s) {
    e.billing_status = "Account session unavailable";
    return;
  }
  e.billing_status.clear();
  if (std::holds_alternative<BillingRequest::Packages>(request.kind)) e.packages_requested_at = Clock::now();
  if (std::holds_alternative<BillingRequest::BillingHistory>(request.kind)) e.billing_requested_at = Clock::now();
  start_job(e.billing_rx,
            [s = std::move(*s), id = *a.account_id, request = std::move(request), epoch = a.account_epoch]() mutable {
              auto message = billing_worker(s, std::move(id), std::move(request), epoch);
              platform::wake_gui();
              return message;
            });
}

PublicGalleryMessage public_gallery_worker(const session::AccountSession& s, const std::string& account_id,
                                           const std::string& event_id, bool show_qr) {
  PublicGalleryMessage message{event_id, show_qr, std::unexpected(std::string())};
  auto client = api::client_from_session(s);
  if (!client) {
    message.link = std::unexpected(api::api_error_display(client.error()));
    return message;
  }
  auto reply = cloud::enable_public_gallery(*client, account_id, event_id);
  if (!reply) {
    message.link = std::unexpected(api::api_error_display(reply.error()));
    return message;
  }
  message.link = std::move(reply->second);
  if (show_qr)
    if (auto qr = template_media::render_qr_rgba(*message.link, 256)) message.qr = std::move(*qr);
  return message;
}

void start_public_gallery(App& app, std::string event_id, bool show_qr) {
  auto& a = app.account;
  auto& e = app.events;
  if (app.shell.preview_mode || !a.backend_online || e.public_gallery_rx) return;
  if (!a.account_name || !a.account_id || !a.client) return;
  auto s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!s) {
    app.uploads.local_share_status = "Account session unavailable";
    return;
  }
  app.uploads.local_share_status = std::string(kPreparingGalleryStatus);
  start_job(e.public_gallery_rx,
            [s = std::move(*s), id = *a.account_id, event_id = std::move(event_id), show_qr]() mutable {
              auto message = public_gallery_worker(s, id, event_id, show_qr);
              platform::wake_gui();
              return message;
            });
}

void start_local_share(App& app) { app::start_local_share(app.uploads, upload_account_view(app)); }

void stop_local_share(App& app) {
  app::stop_local_share(app.uploads);
  app.events.local_share_qr.reset();
}

}  // namespace app
