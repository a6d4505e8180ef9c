#pragma once
// The operator's view of the print system's queues: every installed printer's jobs, and pause,
// resume and cancel of one job. A job the printer is already printing cannot be paused: holding it
// would make the print system start it again from the beginning later, so it would print twice.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/cups_printing.h"

namespace print {

struct WindowsQueueRow {
  std::string printer;
  std::string document;
  std::string status;
  uint32_t job_id = 0;
  uint32_t pages_printed = 0;
  uint32_t total_pages = 0;
  bool paused = false;
  bool printing = false;  // already printing: "Pause job" is not offered for it
  bool operator==(const WindowsQueueRow&) const = default;
};

struct WindowsQueueListing {
  std::vector<WindowsQueueRow> rows;
  std::vector<std::string> messages;  // "<printer>: <error>" per printer whose queue could not be read
};

// The job status word, with the spooler's bit values.
inline constexpr uint32_t kJobPaused = 0x1, kJobError = 0x2, kJobDeleting = 0x4, kJobSpooling = 0x8,
                          kJobPrinting = 0x10, kJobOffline = 0x20, kJobPaperOut = 0x40, kJobPrinted = 0x80,
                          kJobUserIntervention = 0x400, kJobComplete = 0x1000;
inline constexpr int kJobControlPause = 1, kJobControlResume = 2, kJobControlDelete = 5;

inline constexpr std::string_view kCannotPausePrinting =
    "This print job is already printing and cannot be paused; cancel it instead";

std::string windows_job_status_text(uint32_t status_word);
// The status word of a print-system job (its state and reasons).
uint32_t job_status_word(const platform::CupsJob& job);
std::vector<WindowsQueueRow> build_queue_rows(const std::vector<platform::CupsJob>& jobs, std::string_view printer);
core::Result<std::vector<WindowsQueueRow>> list_printer_jobs(std::string_view printer);
core::Result<WindowsQueueListing> list_windows_print_jobs();

// true: applied; false: the job is no longer in that printer's queue; or an error text.
core::Result<bool> run_windows_job_command(std::string_view printer, uint32_t job_id, int command);
core::Result<bool> resume_or_pause_windows_job(std::string_view printer, uint32_t job_id, bool pause);
core::Result<bool> delete_windows_job(std::string_view printer, uint32_t job_id);

}  // namespace print
