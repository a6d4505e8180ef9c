#pragma once
// From a Result to a printer, without the application object: saving a print job with the selected
// printer's settings, the print worker's body (claim, hand to one transport, record the outcome), and
// the queue driver's step. Every change of the queue document is a locked read-modify-write
// (print_queue::modify_queue), and a job is marked "submitting" in the stored document before
// anything is sent, so that a crash or a retry never prints it twice.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "print/print_queue.h"

namespace print {

struct QueuedPrintJob {
  std::string job_id;
  bool queue_paused = false;
};

// The settings snapshot of the selected printer, queued as a new job. Errors are the status texts:
// "Could not read printer: …", "Select a printer in Settings > Printer", "Could not queue print job: …".
core::Result<QueuedPrintJob> queue_print_job(const std::filesystem::path& data_dir, std::string_view account_id,
                                             const std::filesystem::path& result_path);

// Which transport a claimed job goes to, by the first rule that applies.
enum class PrintRoute { Ipp, NotReady, ForcedCutWithoutDnp, DnpHelper, Windows };

// The print worker's body. Success: the spool job id when the print system gave one. Failure: the
// message ("Queue paused or job unavailable", the transport's text …); the job's stored status
// says whether it failed or its outcome is unknown.
core::Result<std::optional<int32_t>> submit_queued_job(const std::filesystem::path& data_dir,
                                                       std::string_view account_id, std::string_view job_id);

struct QueuePumpResult {
  size_t removed = 0;                   // jobs of removed Events dropped
  bool recovered = false;               // an interrupted submission became "unknown"
  std::optional<std::string> next_job;  // the first "queued" job, when the queue is not paused
};

// One step of the queue driver: drop the jobs under <results_root>/<account>/<removed Event id>,
// recover interrupted submissions when asked (once per account and program run), and name the next
// job to start.
core::Result<QueuePumpResult> pump_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                                         const std::filesystem::path& results_root,
                                         const std::vector<std::string>& removed_event_ids, bool recover);

}  // namespace print
