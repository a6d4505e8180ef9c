#pragma once
// The print system of this machine: CUPS destinations stand for the installed printers, CUPS jobs
// for the spooler's jobs (the CUPS job id is the spool job id). Behind a small interface so that the
// print modules can be exercised against a stand-in; the real one talks to the CUPS server named by
// CUPS_SERVER (else the local default), opening a fresh connection for every call.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {

struct CupsDestination {
  std::string name;
  bool network = false;  // shared from another server, or a queue whose device is reached over the network
};

struct CupsPrinterStatus {
  int state = 3;                     // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;  // printer-state-reasons keywords, with their -error/-warning/-report suffix
  bool accepting_jobs = true;
  std::string message;  // printer-state-message
};

// Sizes in hundredths of a millimetre, as CUPS reports them.
struct CupsMediaSize {
  std::string name;  // PWG media name, e.g. "na_index-4x6_4x6in"
  int width = 0;
  int length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
};

inline constexpr int kJobPending = 3, kJobHeld = 4, kJobProcessing = 5, kJobStopped = 6, kJobCanceled = 7,
                     kJobAborted = 8, kJobCompleted = 9;

struct CupsJob {
  int32_t id = 0;
  std::optional<std::string> title;  // job-name; none when missing
  int state = kJobPending;           // job-state
  std::vector<std::string> reasons;  // job-state-reasons
  std::string printer_message;       // job-printer-state-message, the printer's own words
  uint32_t pages_completed = 0;
  uint32_t total_pages = 0;
};

struct CupsDocument {
  std::string title;   // job-name, shown in the queue
  std::string format;  // "image/png" …
  std::span<const uint8_t> bytes;
  std::vector<std::pair<std::string, std::string>> options;  // "copies", "media", …
};

enum class CupsJobCommand { Hold, Release, Cancel };

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual core::Result<std::vector<CupsDestination>> list_destinations() = 0;
  // Errors when the destination does not exist or the server cannot be reached.
  virtual core::Result<CupsPrinterStatus> printer_status(const std::string& name) = 0;
  virtual core::Result<std::vector<CupsMediaSize>> media(const std::string& name) = 0;
  virtual core::Result<CupsMediaSize> default_media(const std::string& name) = 0;
  // The destination's default resolution in dots per inch (300 when it names none).
  virtual core::Result<int> resolution_dpi(const std::string& name) = 0;
  // Creates one job with one document; returns the job id. A job created but not completed is cancelled.
  virtual core::Result<int32_t> submit(const std::string& name, const CupsDocument& doc) = 0;
  // Jobs not yet completed, in the server's order (at most 1000).
  virtual core::Result<std::vector<CupsJob>> jobs(const std::string& name) = 0;
  virtual core::Status job_command(const std::string& name, int32_t job_id, CupsJobCommand command) = 0;
  // The printer's page on the server's web interface.
  virtual std::string printer_page_url(const std::string& name) = 0;
};

// The print system in use: CUPS unless a test installed another.
PrintSystem& print_system();
// Installs `system` (not owned) and returns the previous one; nullptr restores CUPS.
PrintSystem* set_print_system(PrintSystem* system);

}  // namespace platform
