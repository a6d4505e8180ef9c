/*
 * Checks how print jobs become queue rows and how pause, resume and delete requests become
 * commands to the print system. The status and row tests call pure conversions. The others
 * construct a fake print system first, which the called functions then use without being handed
 * it, fill its printers with jobs or errors, and inspect the rows, messages or recorded commands.
 */
#include "print/print_spooler.h"

#include <gtest/gtest.h>

#include "fakes/print_harness.h"

using namespace print;

namespace {

TEST(PrintSpooler, StatusTextFirstBitWins) {
  EXPECT_EQ(windows_job_status_text(0), "Queued");
  // Several bits can be set at once and only one text is shown, so a condition that stops the job
  // hides "Printing", and the precise "Paper out" hides the general call for a user.
  EXPECT_EQ(windows_job_status_text(kJobPrinting | kJobPaused), "Paused");
  EXPECT_EQ(windows_job_status_text(kJobPrinting | kJobError), "Error");
  EXPECT_EQ(windows_job_status_text(kJobPaperOut | kJobUserIntervention), "Paper out");
  EXPECT_EQ(windows_job_status_text(kJobComplete | kJobPrinted), "Printed");
  EXPECT_EQ(windows_job_status_text(kJobSpooling), "Spooling");
}

TEST(PrintSpooler, RowsFromPrintSystemJobs) {
  std::vector<platform::CupsJob> jobs(4);
  jobs[0] = {7, std::nullopt, platform::kJobHeld, {}, "", 0, 0};
  jobs[1] = {8, "Brivantis Booth Result x", platform::kJobProcessing, {}, "Ribbon low", 1, 3};
  // The byte 0xFF cannot occur in UTF-8, so this title is treated like a missing one. The lone
  // 0xC3 below is a lead byte without its continuation and is just as invalid.
  jobs[2] = {9, std::string("bad \xFF name"), platform::kJobPending, {}, "", 0, 0};
  jobs[3] = {10, "doc", platform::kJobStopped, {"printer-stopped"}, std::string("\xC3"), 0, 0};
  const auto rows = build_queue_rows(jobs, "P");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (WindowsQueueRow{"P", "Untitled", "Paused", 7, 0, 0, true, false}));
  // A readable message from the printer takes the place of the state's own text, so a job in
  // progress shows "Ribbon low".
  EXPECT_EQ(rows[1], (WindowsQueueRow{"P", "Brivantis Booth Result x", "Ribbon low", 8, 1, 3, false, true}));
  EXPECT_EQ(rows[2].document, "Untitled");
  EXPECT_EQ(rows[2].status, "Queued");
  EXPECT_EQ(rows[3].status, "Error");  // invalid driver text replaced by the table's
}

TEST(PrintSpooler, ListingKeepsGoingPastAnUnreadablePrinter) {
  print_harness::FakePrintSystem ps;
  EXPECT_TRUE(list_windows_print_jobs()->rows.empty());
  ps.printers["b-local"].jobs = {{3, "x", platform::kJobPending, {}, "", 0, 1}};
  // One printer's failure becomes a message prefixed with its name and the call still succeeds.
  // Only failing to list the printers at all, tested last, fails the whole call.
  ps.printers["A-net"].jobs_error = "Network is unreachable";
  auto l = list_windows_print_jobs();
  ASSERT_TRUE(l);
  ASSERT_EQ(l->messages.size(), 1u);
  EXPECT_EQ(l->messages[0], "A-net: Network is unreachable");
  ASSERT_EQ(l->rows.size(), 1u);
  EXPECT_EQ(l->rows[0].printer, "b-local");
  ps.list_error = "Cannot reach the print service";
  EXPECT_EQ(list_windows_print_jobs().error().text, "Cannot reach the print service");
}

TEST(PrintSpooler, JobCommands) {
  print_harness::FakePrintSystem ps;
  auto& jobs = ps.printers["P"].jobs;
  jobs = {{1, "a", platform::kJobPending, {}, "", 0, 0},
          {2, "b", platform::kJobHeld, {}, "", 0, 0},
          {3, "c", platform::kJobProcessing, {}, "", 0, 0}};
  using C = platform::CupsJobCommand;
  // The last argument is true to pause and false to resume, which reach the print system as Hold
  // and Release.
  EXPECT_TRUE(resume_or_pause_windows_job("P", 1, true).value());
  EXPECT_TRUE(resume_or_pause_windows_job("P", 2, false).value());
  EXPECT_TRUE(delete_windows_job("P", 3).value());
  ASSERT_EQ(ps.commands.size(), 3u);
  EXPECT_EQ(ps.commands[0].command, C::Hold);
  EXPECT_EQ(ps.commands[0].job_id, 1);
  EXPECT_EQ(ps.commands[1].command, C::Release);
  EXPECT_EQ(ps.commands[2].command, C::Cancel);
  // Holding a job that is printing would restart it later from the beginning: refused.
  EXPECT_EQ(resume_or_pause_windows_job("P", 3, true).error().text, std::string(kCannotPausePrinting));
  // Gone from the queue: false, and nothing is sent.
  EXPECT_FALSE(delete_windows_job("P", 99).value());
  EXPECT_EQ(ps.commands.size(), 3u);
  // Here the result itself is an error, since an unknown printer cannot be asked. The missing job
  // above is a successful answer holding false.
  EXPECT_FALSE(resume_or_pause_windows_job("Missing", 1, true));
}

}  // namespace
