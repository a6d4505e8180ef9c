#pragma once
// The printing fields of App: the installed printers and the printer page's working copies, the
// print submission and the Photo print authorisation, and the Windows Queue (the print system's
// jobs) with its refresh and job commands. The job starters are in app/jobs_print.h.
//
// For the printer pages: `printer_list`, `printers_status`, `printers_rx` (busy while filled),
// `paper_check_rx` (started and polled by the printer page), the per-printer working copies below,
// and `app.settings.selected_printer` / `print_fit` / `print_copies`. For the queue pages:
// `print_submit_rx` (busy while a print job is being submitted), `spooler_jobs`, `spooler_errors`,
// `spooler_status`, `spooler_list_rx`, `spooler_command_rx`, `windows_cancel_confirm`, and
// `app.frame.print_resume_at` / `windows_queue_at`.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/channels.h"
#include "app/queue_look.h"
#include "print/print_calibration.h"
#include "print/print_settings.h"
#include "print/print_spooler.h"
#include "print/printer_color.h"
#include "views/printer_page.h"
#include "views/windows_queue_page.h"

namespace app {

// The authorisation worker's success: the Result it authorised and the back end's authorisation id
// (64 lower-case hexadecimal characters), for the account the job was started for.
struct PrintAuthorization {
  std::string account_id;
  std::filesystem::path result_path;
  std::optional<std::string> authorization_id;
};

// A spooler job picked for cancelling, waiting for the operator's confirmation.
using WindowsJobRef = views::printing::SpoolerJobRef;

// The readiness of the selected printer: the problem sentence for `printer`, or none when it is
// ready; refreshed by a small check off the GUI thread while the printer page is shown.
struct PrinterReadiness {
  std::optional<std::string> problem;
  std::string printer;
  Slot<std::optional<std::string>> check;
  std::optional<std::chrono::steady_clock::time_point> checked_at;
};

struct PrintingArea {
  // Installed printers (printer page, "Refresh printers").
  std::vector<print::InstalledPrinter> printer_list;
  std::string printers_status;  // the printer page's status line
  Slot<WorkerResult<std::vector<print::InstalledPrinter>>> printers_rx;
  // The paper support check: one text ("… accepts …" / "… could not use …: …").
  Slot<std::string> paper_check_rx;

  // Printer page working copies, each loaded for one printer and kept until the page meets another.
  settings_ui::PrinterPageForm printer_form;
  PrinterReadiness readiness;
  bool printers_requested = false;  // the page has asked for the printer list once

  // Print submission (spool job id, none for IPP and the DNP helper, or the error text) and the
  // Photo print authorisation.
  Slot<WorkerResult<std::optional<std::int32_t>>> print_submit_rx;
  Slot<WorkerResult<PrintAuthorization>> print_authorization_rx;

  // Print Queue page: false shows the queue, true the jobs already handed to a printer.
  bool print_history = false;
  QueueLook<PrintQueueLook> queue_look;  // the print queue as the page last looked at it (on a worker)

  // Windows Queue page.
  std::vector<print::WindowsQueueRow> spooler_jobs;
  std::vector<std::string> spooler_errors;  // one message per printer whose queue could not be read
  std::string spooler_status;
  Slot<WorkerResult<print::WindowsQueueListing>> spooler_list_rx;
  // The confirmation text, none when the job had already left the queue, or the error text.
  Slot<WorkerResult<std::optional<std::string>>> spooler_command_rx;
  std::optional<WindowsJobRef> windows_cancel_confirm;
};

}  // namespace app
