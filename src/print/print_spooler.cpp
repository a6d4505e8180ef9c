/*
 * Turns the print system's jobs into rows an operator can read, and holds, releases or cancels a
 * single job. For a listing, the state and reasons of each job are folded into a word of bits,
 * which supplies the row's paused flag and its fallback status text. Commands meet in
 * run_windows_job_command, which reads the queue afresh and decides from the state found there.
 * Nothing is cached between calls.
 */
#include "print/print_spooler.h"

#include <fmt/format.h>

#include "print/print_settings.h"

namespace print {

namespace {

// The lead byte gives n, the number of continuation bytes that must follow. For C3 A9, n is 1, A9
// >> 6 is 2 and i moves on by 2. An empty string passes.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80)
      n = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // Must precede the loop below, which reads as far as s[i + n]; a string ending in a lone C3 is
    // refused here.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n + 1;
  }
  return true;
}

// Matches by prefix, so "printer-stopped" also finds "printer-stopped-partly".
bool has_reason(const platform::CupsJob& j, std::string_view prefix) {
  for (const auto& r : j.reasons)
    if (std::string_view(r).starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::string windows_job_status_text(uint32_t w) {
  struct Row {
    uint32_t bit;
    const char* text;
  };
  // Row order is the priority, because the first set bit wins: a stopped job with a
  // "printer-stopped" reason has 0x2 | 0x20 = 0x22 and reads "Error", not "Offline".
  static constexpr Row kRows[] = {{kJobError, "Error"},        {kJobOffline, "Offline"},
                                  {kJobPaperOut, "Paper out"}, {kJobUserIntervention, "Needs attention"},
                                  {kJobPaused, "Paused"},      {kJobDeleting, "Deleting"},
                                  {kJobPrinting, "Printing"},  {kJobSpooling, "Spooling"},
                                  {kJobPrinted, "Printed"},    {kJobComplete, "Complete"}};
  for (const auto& r : kRows)
    if (w & r.bit) return r.text;
  return "Queued";
}

uint32_t job_status_word(const platform::CupsJob& j) {
  uint32_t w = 0;
  switch (j.state) {
    case platform::kJobHeld:
      w |= kJobPaused;
      break;
    case platform::kJobProcessing:
      w |= kJobPrinting;
      break;
    case platform::kJobStopped:
      w |= kJobError;
      break;
    case platform::kJobCanceled:
      w |= kJobDeleting;
      break;
    case platform::kJobAborted:
      w |= kJobError;
      break;
    case platform::kJobCompleted:
      w |= kJobComplete;
      break;
    // A state without a case adds no bit; if no reason matches either, the word stays 0 and reads
    // "Queued".
    default:
      break;
  }
  if (has_reason(j, "printer-stopped")) w |= kJobOffline;
  if (has_reason(j, "job-incoming") || has_reason(j, "job-data-insufficient")) w |= kJobSpooling;
  return w;
}

std::vector<WindowsQueueRow> build_queue_rows(const std::vector<platform::CupsJob>& jobs, std::string_view printer) {
  std::vector<WindowsQueueRow> rows;
  rows.reserve(jobs.size());
  for (const auto& j : jobs) {
    WindowsQueueRow r;
    r.printer = std::string(printer);
    r.document = (j.title && !j.title->empty() && valid_utf8(*j.title)) ? *j.title : "Untitled";
    const uint32_t w = job_status_word(j);
    // A non-empty message from the printer takes precedence over the text derived from the bits.
    r.status =
        (!j.printer_message.empty() && valid_utf8(j.printer_message)) ? j.printer_message : windows_job_status_text(w);
    r.job_id = static_cast<uint32_t>(j.id);
    r.pages_printed = j.pages_completed;
    r.total_pages = j.total_pages;
    r.paused = (w & kJobPaused) != 0;
    r.printing = j.state == platform::kJobProcessing;
    rows.push_back(std::move(r));
  }
  return rows;
}

core::Result<std::vector<WindowsQueueRow>> list_printer_jobs(std::string_view printer) {
  auto jobs = platform::print_system().jobs(std::string(printer));
  if (!jobs) return std::unexpected(jobs.error());
  return build_queue_rows(*jobs, printer);
}

core::Result<WindowsQueueListing> list_windows_print_jobs() {
  auto printers = list_installed_printers();
  if (!printers) return std::unexpected(printers.error());
  WindowsQueueListing out;
  for (const auto& p : *printers) {
    auto rows = list_printer_jobs(p.name);
    // One unreadable queue costs its own rows only: the error becomes a message and the remaining
    // printers are still listed.
    if (!rows) {
      out.messages.push_back(fmt::format("{}: {}", p.name, rows.error().text));
      continue;
    }
    out.rows.insert(out.rows.end(), rows->begin(), rows->end());
  }
  return out;
}

core::Result<bool> run_windows_job_command(std::string_view printer, uint32_t job_id, int command) {
  auto& ps = platform::print_system();
  auto jobs = ps.jobs(std::string(printer));
  if (!jobs) return std::unexpected(jobs.error());
  // Points into *jobs, so it must not be used after that list is gone.
  const platform::CupsJob* job = nullptr;
  for (const auto& j : *jobs)
    if (static_cast<uint32_t>(j.id) == job_id) job = &j;
  if (!job) return false;
  platform::CupsJobCommand c;
  switch (command) {
    case kJobControlPause:
      // Holding a held job or releasing one that is not held succeeds without sending a command,
      // so repeating a request does no harm.
      if (job->state == platform::kJobProcessing) return core::fail_other(std::string(kCannotPausePrinting));
      if (job->state == platform::kJobHeld) return true;
      c = platform::CupsJobCommand::Hold;
      break;
    case kJobControlResume:
      if (job->state != platform::kJobHeld) return true;  // nothing is held: already running
      c = platform::CupsJobCommand::Release;
      break;
    case kJobControlDelete:
      c = platform::CupsJobCommand::Cancel;
      break;
    default:
      return core::fail_other("The parameter is incorrect.");
  }
  // The state was read a moment earlier, so the print system has the last word and its refusal is
  // passed on.
  if (auto s = ps.job_command(std::string(printer), static_cast<int32_t>(job_id), c); !s)
    return std::unexpected(s.error());
  return true;
}

core::Result<bool> resume_or_pause_windows_job(std::string_view printer, uint32_t job_id, bool pause) {
  return run_windows_job_command(printer, job_id, pause ? kJobControlPause : kJobControlResume);
}

core::Result<bool> delete_windows_job(std::string_view printer, uint32_t job_id) {
  return run_windows_job_command(printer, job_id, kJobControlDelete);
}

}  // namespace print
