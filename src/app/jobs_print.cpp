// Starters and worker bodies of the print and Windows Queue jobs (app/jobs_print.h).
#include "app/jobs_print.h"

#include <fmt/format.h>

#include <utility>

#include "cloud/api.h"
#include "core/core.h"
#include "core/worker.h"
#include "print/print_authorization.h"
#include "print/print_gdi.h"
#include "print/print_submit.h"
#include "uploads/upload_worker.h"

namespace app {

bool same_result_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // path::compare works element by element, so redundant separators do not count.
  return a.compare(b) == 0;
}

const upload_queue::UploadJob* find_photo_upload_job(const upload_queue::UploadQueue& queue,
                                                     const std::filesystem::path& result_path) {
  for (const auto& job : queue.jobs)
    if (job.mode == "photo" && same_result_path(job.result_path, result_path)) return &job;
  return nullptr;
}

upload_queue::UploadJob* find_photo_upload_job(upload_queue::UploadQueue& queue,
                                               const std::filesystem::path& result_path) {
  return const_cast<upload_queue::UploadJob*>(find_photo_upload_job(std::as_const(queue), result_path));
}

namespace {

// The booth Photo upload job of the Result while it still needs the back end's authorisation before
// its first print. None in preview mode, without an account, when the upload queue cannot be read,
// or when the Result is not in it or is already authorised or uploaded: such a Result prints at once.
std::optional<upload_queue::UploadJob> photo_job_needing_authorization(const App& app,
                                                                       const std::filesystem::path& result_path) {
  if (app.shell.preview_mode || !app.account.account_id) return std::nullopt;
  auto data = core::app_data_dir();
  if (!data) return std::nullopt;
  auto queue = upload_queue::load_queue(*data, *app.account.account_id);
  if (!queue) return std::nullopt;
  const upload_queue::UploadJob* job = find_photo_upload_job(*queue, result_path);
  if (!job || job->authorization_id || job->remote_result_id) return std::nullopt;
  return *job;
}

}  // namespace

// ---- starters ----

void authorize_photo_print(App& app, const std::filesystem::path& result_path) {
  const AccountArea& account = app.account;
  auto job = photo_job_needing_authorization(app, result_path);
  if (!job) {
    save_print_job(app, result_path);
    return;
  }
  if (app.printing.print_authorization_rx) {
    set_status(app, std::string(kWaitingForAuthorizationStatus));
    return;
  }
  if (!account.backend_online) {
    set_status(app, std::string(kConnectToAuthorizeStatus));
    return;
  }
  std::optional<session::AccountSession> session;
  if (account.account_name && account.client)
    session = api::session_from_client(*account.client, *account.account_id, *account.account_name);
  if (!session) {
    set_status(app, std::string(kSignInBeforePrintingStatus));
    return;
  }
  set_status(app, std::string(kAuthorizingPrintStatus));
  start_job(
      app.printing.print_authorization_rx,
      [session = std::move(*session), account_id = *account.account_id, event_id = std::move(job->event_id),
       share_code = std::move(job->share_code), result = result_path, originals = std::move(job->original_paths)] {
        return print_authorization_worker(session, account_id, event_id, share_code, result, originals);
      });
}

void save_print_job(App& app, const std::filesystem::path& result_path) {
  if (!app.account.account_id) {
    set_status(app, std::string(kSignInBeforePrintingStatus));
    return;
  }
  auto data = core::app_data_dir();
  if (!data) {
    set_status(app, "Could not read printer: " + data.error().text);
    return;
  }
  // The status texts of every refusal come with the error.
  auto queued = print::queue_print_job(*data, *app.account.account_id, result_path);
  if (!queued) {
    set_status(app, queued.error().text);
    return;
  }
  set_status(app, std::string(kPrintJobSavedStatus));
  if (!queued->queue_paused) start_print_submit(app, queued->job_id);
}

void start_print_submit(App& app, std::string job_id) {
  if (app.printing.print_submit_rx || !app.account.account_id) return;
  set_status(app, std::string(kSubmittingPrintStatus));
  app.results.print_submit_running = true;
  start_job(app.printing.print_submit_rx, [account_id = *app.account.account_id, job_id = std::move(job_id)] {
    return print_submit_worker(account_id, job_id);
  });
}

void start_windows_queue_refresh(App& app, Instant now) {
  if (app.printing.spooler_list_rx) return;
  app.printing.spooler_status = std::string(kLoadingPrintJobsStatus);
  app.frame.windows_queue_at = now;
  start_job(app.printing.spooler_list_rx, [] { return windows_queue_worker(); });
}

void start_windows_job_command(App& app, std::string printer, std::uint32_t job_id, WindowsJobAction action) {
  if (app.printing.spooler_command_rx) return;
  app.printing.spooler_status = fmt::format("Updating print job {}\u2026", job_id);
  start_job(app.printing.spooler_command_rx, [printer = std::move(printer), job_id, action] {
    return windows_job_command_worker(printer, job_id, action);
  });
}

void start_printer_list(App& app) {
  if (app.shell.preview_mode) return;
  app.printing.printers_status = std::string(kFindingPrintersStatus);
  start_job(app.printing.printers_rx, [] { return printers_worker(); });
}

void start_paper_check(App& app, std::string printer, print_queue::PrintPaper paper) {
  if (app.shell.preview_mode || app.printing.paper_check_rx) return;
  app.printing.printers_status = std::string(kCheckingPaperStatus);
  start_job(app.printing.paper_check_rx,
            [printer = std::move(printer), paper] { return paper_check_worker(printer, paper); });
}

// ---- workers ----

WorkerResult<std::optional<std::int32_t>> print_submit_worker(const std::string& account_id,
                                                              const std::string& job_id) {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error().text);
  auto submitted = print::submit_queued_job(*data, account_id, job_id);
  if (!submitted) return std::unexpected(submitted.error().text);
  return *submitted;
}

WorkerResult<PrintAuthorization> print_authorization_worker(const session::AccountSession& session,
                                                            const std::string& account_id, const std::string& event_id,
                                                            const std::string& share_code,
                                                            const std::filesystem::path& result_path,
                                                            const std::vector<std::filesystem::path>& original_paths) {
  auto client = api::client_from_session(session);
  if (!client) return std::unexpected(api::api_error_display(client.error()));
  auto id =
      print_authorization::authorize_result(*client, account_id, event_id, share_code, result_path, original_paths);
  if (!id) return std::unexpected(id.error());
  return PrintAuthorization{account_id, result_path, *id};
}

WorkerResult<print::WindowsQueueListing> windows_queue_worker() {
  auto listing = print::list_windows_print_jobs();
  if (!listing) return std::unexpected(listing.error().text);
  return std::move(*listing);
}

WorkerResult<std::optional<std::string>> windows_job_command_worker(const std::string& printer, std::uint32_t job_id,
                                                                    WindowsJobAction action) {
  core::Result<bool> done = false;
  std::string confirmation;
  switch (action) {
    case WindowsJobAction::Resume:
      done = print::resume_or_pause_windows_job(printer, job_id, false);
      confirmation = "Print job resumed";
      break;
    case WindowsJobAction::Pause:
      done = print::resume_or_pause_windows_job(printer, job_id, true);
      confirmation = "Print job paused";
      break;
    case WindowsJobAction::Cancel:
      done = print::delete_windows_job(printer, job_id);
      confirmation = "Print job cancelled";
      break;
  }
  if (!done) return std::unexpected(done.error().text);
  if (!*done) return std::optional<std::string>();
  return std::optional<std::string>(std::move(confirmation));
}

WorkerResult<std::vector<print::InstalledPrinter>> printers_worker() {
  auto printers = print::list_installed_printers();
  if (!printers) return std::unexpected(printers.error().text);
  return std::move(*printers);
}

std::string paper_check_worker(const std::string& printer, print_queue::PrintPaper paper) {
  const std::string_view label = print_queue::paper_label(paper);
  if (auto checked = print::check_printer_paper(printer, paper); !checked)
    return fmt::format("{} could not use {}: {}", printer, label, checked.error().text);
  return fmt::format("{} accepts {}", printer, label);
}

}  // namespace app
