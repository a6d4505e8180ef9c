// What the print and Windows Queue messages change in App, and the per-frame print rules
// (app/jobs_print.h).
#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "app/jobs_print.h"
#include "cloud/auth.h"
#include "core/core.h"
#include "print/print_submit.h"

namespace app {

using namespace std::chrono_literals;

// Carries worker answers about printers, photo prints and the Windows queue into App, and runs two
// timed steps from the frame. A print request taken from the results is authorized first; its
// answer is recorded on the photo's upload job and saved as a print job. The resume step then
// pumps the print queue and starts one submission at a time, whose answer ends in the status line.
// Failed answers change status texts and leave the lists as they were.
void apply_printers(App& app, WorkerResult<std::vector<print::InstalledPrinter>> message) {
  if (!message) {
    app.printing.printers_status = message.error();
    return;
  }
  app.printing.printers_status = fmt::format("{} printer(s) found", message->size());
  app.printing.printer_list = std::move(*message);
}

void apply_print_submit(App& app, const WorkerResult<std::optional<std::int32_t>>& message) {
  app.results.print_submit_running = false;
  if (!message) {
    // Three outcomes: an error, a job number, or success without a number, which gets its own
    // text.
    set_status(app, "Print failed: " + message.error());
  } else if (*message) {
    set_status(app, fmt::format("Print job {} submitted", **message));
  } else {
    set_status(app, "Printer accepted submission");
  }
}

void apply_print_submit_closed(App& app) {
  // The worker vanished: recover and resume the queue on the next frame.
  app.results.print_submit_running = false;
  // With both values empty, the next resume skips its two-second wait and asks the queue for
  // recovery again.
  app.frame.print_recovery_account.reset();
  app.frame.print_resume_at.reset();
  set_status(app, std::string(kPrintWorkerStoppedStatus));
}

void record_print_authorization(App& app, const PrintAuthorization& authorization) {
  bool kept = false;
  if (auto data = core::app_data_dir(); data && authorization.authorization_id) {
    // A failure to record the id only changes the status: the print goes ahead all the same.
    auto saved = upload_queue::update_queue(*data, authorization.account_id, [&](upload_queue::UploadQueue& q) {
      upload_queue::UploadJob* job = find_photo_upload_job(q, authorization.result_path);
      if (job) job->authorization_id = authorization.authorization_id;
      return job != nullptr;
    });
    // True only if the update succeeded and the photo's job was found in the queue; a missing
    // folder or id leaves it false.
    kept = saved && *saved;
  }
  set_status(app, std::string(kept ? kPhotoPrintAuthorizedStatus : kPhotoPrintAuthorizedWithoutReceiptStatus));
}

void apply_print_authorization(App& app, WorkerResult<PrintAuthorization> message) {
  if (!message) {
    set_status(app, "Print authorization failed: " + message.error());
    return;
  }
  // Started for another account than the one signed in now: nothing of it applies.
  if (!app.account.account_id || *app.account.account_id != message->account_id) return;
  record_print_authorization(app, *message);
  save_print_job(app, message->result_path);
}

void apply_spooler_list(App& app, WorkerResult<print::WindowsQueueListing> message) {
  PrintingArea& p = app.printing;
  if (!message) {
    p.spooler_status = "Could not load queue: " + message.error();
    return;
  }
  p.spooler_status = fmt::format("{} print job(s)", message->rows.size());
  // Moved after the count is taken, since a moved-from list would no longer give it.
  p.spooler_jobs = std::move(message->rows);
  p.spooler_errors = std::move(message->messages);
}

void apply_spooler_command(App& app, const WorkerResult<std::optional<std::string>>& message, Instant now) {
  PrintingArea& p = app.printing;
  if (!message) {
    p.spooler_status = "Could not update print job: " + message.error();
  } else if (*message) {
    p.spooler_status = **message;
  } else {
    p.spooler_status = "Print job is no longer in the queue";
  }
  // Listed again after a failure too, so the page shows what the queue really holds.
  start_windows_queue_refresh(app, now);
}

void take_result_print_request(App& app) {
  // The exchange empties the request before it is acted on, so one request authorizes one print.
  if (auto requested = std::exchange(app.results.print_requested, std::nullopt)) authorize_photo_print(app, *requested);
  // Derived from the channel on each call, so the flag follows the submission actually under way.
  app.results.print_submit_running = app.printing.print_submit_rx.has_value();
}

void print_queue_resume(App& app, Frame& frame) {
  if (app.shell.preview_mode || app.printing.print_submit_rx) return;
  // An attempt at 10.0 s blocks one at 11.5 s; at 12.0 s the next goes ahead.
  if (app.frame.print_resume_at && frame.now - *app.frame.print_resume_at < 2s) return;
  // Stamped before the steps that can fail, so a failure also waits two seconds instead of
  // repeating every frame.
  app.frame.print_resume_at = frame.now;
  frame.request_repaint_after(2s);
  if (!app.account.account_id) return;
  const std::string account_id = *app.account.account_id;
  auto data = core::app_data_dir();
  if (!data) {
    set_status(app, "Could not resume Print Queue: " + data.error().text);
    return;
  }
  // Jobs of Events removed from this desktop go; without a readable list or Results folder none do.
  std::vector<std::string> removed = cloud::removed_event_ids_or_empty(account_id).value_or(std::vector<std::string>{});
  std::filesystem::path results_root;
  if (auto root = core::results_dir()) {
    results_root = *root;
  } else {
    removed.clear();
  }
  // An empty account differs from any id, so recovery runs on the first pass, after an account
  // change and after a vanished worker.
  const bool recover = app.frame.print_recovery_account != account_id;
  auto pumped = print::pump_queue(*data, account_id, results_root, removed, recover);
  if (!pumped) {
    set_status(app, "Could not resume Print Queue: " + pumped.error().text);
    return;
  }
  // Set only once the pump succeeded; a failed recovery is tried again on the next pass.
  if (recover) app.frame.print_recovery_account = account_id;
  if (pumped->next_job) start_print_submit(app, *pumped->next_job);
}

void windows_queue_page_refresh(App& app, Frame& frame) {
  if (app.shell.page_id != "windowsQueue") return;
  // Requested before the early returns, so the page keeps waking while a listing or command is
  // still running.
  frame.request_repaint_after(5s);
  if (app.shell.preview_mode || app.printing.spooler_list_rx || app.printing.spooler_command_rx) return;
  if (app.frame.windows_queue_at && frame.now - *app.frame.windows_queue_at < 5s) return;
  start_windows_queue_refresh(app, frame.now);
}

}  // namespace app
