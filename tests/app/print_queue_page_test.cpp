// The Print Queue and Windows Queue pages over App: actions on the stored queue (by job id, beside
// the Event clean-up), the pause switch, the gates, and the Windows Queue on a real print system.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "app/app.h"
#include "app/jobs_events.h"
#include "app/print_queue_page.h"
#include "app/steps.h"
#include "core/core.h"
#include "fakes/print_harness.h"
#include "platform/process.h"
#include "queue_look_wait.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui_harness.h"
#include "uploads/event_cleanup.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using print_queue::JobStatus;
using print_queue::PrintJob;
using ui_test::Kind;
namespace vp = views::printing;

struct PrintQueuePage : ::testing::Test {
  test_support::TempDataDir data;
  fs::path dir = data.data_dir();
  ui_test::Harness h{ImVec2(1100, 1400)};
  app::App app;
  // A frame of the page once the look under way has ended (the first frame starts the first look).
  std::function<void()> draw = [this] {
    queue_look_wait::settle(app.printing.queue_look);
    // Each drawing gets a fresh Frame, so nothing asked for in one frame is carried into the next.
    ui_test::in_window([&] {
      app::Frame f;
      app::draw_print_queue_page(app, f);
    });
  };

  void SetUp() override { app_builder::given(app).account_id("u1"); }

  // The Event's id goes only into the result path, as in u1/e2/b/result.png. That path is what
  // ties the job to its Event, so the clean-up tests depend on this layout.
  PrintJob job(const std::string& id, const std::string& event, JobStatus status) {
    PrintJob j;
    j.id = id;
    j.result_path = core::results_dir().value() / "u1" / event / id / "result.png";
    fs::create_directories(j.result_path.parent_path());
    std::ofstream(j.result_path) << "png";
    j.printer = "Office";
    j.status = status;
    return j;
  }
  // Replaces the stored jobs and the pause flag together. The app is not told, so the page shows
  // the change only after its next look.
  void store(std::vector<PrintJob> jobs, bool paused = false) {
    ASSERT_TRUE(print_queue::modify_queue(dir, "u1", [&](print_queue::QueueState& q) -> core::Result<bool> {
      q.jobs = jobs;
      q.paused = paused;
      return true;
    }));
  }
  print_queue::QueueState stored() { return print_queue::load_queue(dir, "u1").value(); }
};

// The Event clean-up removes a job of another Event between the page's read and its action: the
// page changes only the job it names, so the removal stays.
TEST_F(PrintQueuePage, CleanUpBesideACancelKeepsBothChanges) {
  // Lets the Event clean-up reach the print queue too. The report's printJobs count below shows
  // that it did.
  app::register_print_queue_cleaner();
  store({job("a", "e1", JobStatus::Queued), job("b", "e2", JobStatus::Queued)});
  // The first frame starts the look at the stored queue, and the second waits for it to end and
  // draws what it found.
  h.frame(draw);
  h.frame(draw);
  EXPECT_TRUE(
      ui_test::drawn(Kind::Label, "Office \u00b7 1 copy/copies \u00b7 0 attempt(s) \u00b7 " +
                                      std::string(print_queue::paper_label(print_queue::PrintPaper::DriverDefault))));
  // Removes job b after the page has read both jobs, so the page goes on with an outdated view.
  const auto report = event_cleanup::remove_event_local_data("u1", "e2");
  ASSERT_EQ(report.printJobs, 1u) << event_cleanup::event_cleanup_summary(report);
  app::apply_print_queue_action(app, vp::PrintJobAction{"cancel", "a"});
  EXPECT_EQ(app.shell.status, "Print Queue updated");
  const auto q = stored();
  // An action that wrote the page's own copy back would bring b to life again and leave two jobs
  // here.
  ASSERT_EQ(q.jobs.size(), 1u);
  EXPECT_EQ(q.jobs[0].id, "a");
  EXPECT_EQ(q.jobs[0].status, JobStatus::Cancelled);
}

// Many clean-ups and page actions at once, from two threads: every change lands.
TEST_F(PrintQueuePage, CleanUpsAndPageActionsRacing) {
  app::register_print_queue_cleaner();
  std::vector<PrintJob> jobs;
  for (int i = 0; i < 12; ++i) {
    jobs.push_back(job("keep" + std::to_string(i), "e1", JobStatus::Queued));
    // Each drop job has an Event of its own, e10 to e21, while all keep jobs share e1. So drop3
    // belongs to e13, and each clean-up takes away exactly one job.
    jobs.push_back(job("drop" + std::to_string(i), "e" + std::to_string(10 + i), JobStatus::Queued));
  }
  store(jobs);
  // This thread works on the stored data only. The app is used by the main thread alone, so the
  // race is between the two writers of the queue.
  std::thread cleanup([] {
    for (int i = 0; i < 12; ++i) event_cleanup::remove_event_local_data("u1", "e" + std::to_string(10 + i));
  });
  for (int i = 0; i < 12; ++i)
    app::apply_print_queue_action(app, vp::PrintJobAction{"cancel", "keep" + std::to_string(i)});
  cleanup.join();
  const auto q = stored();
  // A lost update would show in one of two ways: a drop job that came back, or a keep job that is
  // still queued.
  ASSERT_EQ(q.jobs.size(), 12u);
  for (const auto& j : q.jobs) {
    EXPECT_TRUE(j.id.starts_with("keep")) << j.id;
    EXPECT_EQ(j.status, JobStatus::Cancelled) << j.id;
  }
}

TEST_F(PrintQueuePage, ViewsCountersAndActions) {
  // One job for each status, so the two views can be told apart by their pills. The order matters
  // later, where jobs[0] is q1.
  store({job("q1", "e1", JobStatus::Queued), job("f1", "e1", JobStatus::Failed), job("s1", "e1", JobStatus::Submitted),
         job("u1", "e1", JobStatus::Unknown), job("c1", "e1", JobStatus::Cancelled)});
  h.frame(draw);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "PRINTER \u00b7 None"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "QUEUED"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "FAILED"));
  // The first view leaves out jobs that were submitted. They appear in the history, which in turn
  // leaves out the queued ones.
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "SUBMITTED"));
  ASSERT_TRUE(h.click(Kind::Button, "Print History", draw));
  // The click changes the view, and one more frame draws it. Checking at once could still read the
  // items of the old view.
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "SUBMITTED"));
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "QUEUED"));
  ASSERT_TRUE(h.click(Kind::Button, "Back to Print Queue", draw));

  // One click cancels the queued job, without confirmation; the controller looks again at once.
  app_builder::given(app).timer(app_builder::Timer::PrintResumeDue, app::Clock::now());
  ASSERT_TRUE(h.click(Kind::Button, "Cancel queued job", draw));
  EXPECT_EQ(app.shell.status, "Print Queue updated");
  EXPECT_FALSE(app.frame.print_resume_at);
  EXPECT_EQ(stored().jobs[0].status, JobStatus::Cancelled);

  // A cancel of a job that is no longer queued changes and writes nothing.
  app::set_status(app, "");
  // Calls the action directly with f1, which has failed and so cannot be cancelled. This is what a
  // click on an outdated page would send.
  app::apply_print_queue_action(app, vp::PrintJobAction{"cancel", "f1"});
  EXPECT_EQ(app.shell.status, "");

  // While a submission runs, and in preview mode, nothing is offered and nothing is applied.
  app_builder::given(app).running(app_builder::Job::PrintSubmission, true);
  h.frame(draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Remove"));
  // The switch stays visible but disabled, while the buttons of the single jobs are not drawn at
  // all.
  EXPECT_FALSE(ui_test::find(Kind::Button, "Pause Queue")->enabled);
  // Passes by the missing button, to show that the action has its own check and does not rely on
  // what the page draws.
  app::apply_print_queue_action(app, vp::PrintJobAction{"remove", "f1"});
  EXPECT_EQ(stored().jobs.size(), 5u);
  app_builder::given(app).running(app_builder::Job::PrintSubmission, false);
  // The submission is ended first, so preview mode alone is the reason for the two checks below.
  app_builder::given(app).preview(true);
  h.frame(draw);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Retry"));
  EXPECT_FALSE(ui_test::find(Kind::Button, "Pause Queue")->enabled);
}

TEST_F(PrintQueuePage, PauseSwitchSavesTheStoredQueue) {
  store({job("q1", "e1", JobStatus::Queued)}, true);
  h.frame(draw);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Print Queue is paused. New Results wait until it resumes."));
  // A job the booth saves meanwhile stays.
  ASSERT_TRUE(print_queue::modify_queue(dir, "u1", [&](print_queue::QueueState& q) -> core::Result<bool> {
    // Added after the page has read the queue, so the page does not know this job when Resume
    // Queue is clicked. Saving its own list would lose the job, and the count of 2 would fail.
    q.jobs.push_back(job("late", "e1", JobStatus::Queued));
    return true;
  }));
  ASSERT_TRUE(h.click(Kind::Button, "Resume Queue", draw));
  EXPECT_EQ(app.shell.status, "Print Queue updated");
  EXPECT_FALSE(stored().paused);
  EXPECT_EQ(stored().jobs.size(), 2u);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Pause Queue"));
}

TEST_F(PrintQueuePage, UnknownJobCopiesItsNameAndOpensTheWindowsQueue) {
  PrintJob ipp = job("ipp1", "e1", JobStatus::Unknown);
  // The endpoint decides which button is drawn. With it the job's name is only copied and the page
  // stays, and without it the click also opens the Windows Queue.
  ipp.ipp_endpoint = "ipp://dnp.local/ipp/print";
  store({ipp, job("win1", "e1", JobStatus::Unknown)});
  app_builder::given(app).on_page("printQueue");
  ASSERT_TRUE(h.click(Kind::Button, "Copy IPP job name", draw));
  EXPECT_STREQ(ImGui::GetClipboardText(), "Brivantis Booth Result ipp1");
  EXPECT_EQ(app.shell.page_id, "printQueue");
  // A refresh time is set so that the click can be seen to clear it. Without a time the Windows
  // Queue is due to load as soon as it opens.
  app_builder::given(app).timer(app_builder::Timer::PrintSystemQueueDue, app::Clock::now());
  ASSERT_TRUE(h.click(Kind::Button, "Copy document name and open Print System Queue", draw));
  EXPECT_STREQ(ImGui::GetClipboardText(), "Brivantis Booth Result win1");
  EXPECT_EQ(app.shell.page_id, "windowsQueue");
  EXPECT_FALSE(app.frame.windows_queue_at);
}

TEST_F(PrintQueuePage, GatesAndReadFailure) {
  // Without an account there is no queue to read, so one frame is enough to show the request to
  // sign in.
  app_builder::given(app).no_account();
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Sign in to view this account's Print Queue"));
  app_builder::given(app).account_id("u1");
  app_builder::given(app).selected_printer("Lab");
  h.frame(draw);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "PRINTER \u00b7 Lab"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Queue is clear"));
  // Replaces the stored queue document with text that is not JSON, so the next read has to fail.
  ASSERT_TRUE(store::put_setting(print_queue::queue_document_path(dir, "u1").value(), "{not json"));
  // The last look is made old, so the next frame starts a new one. Otherwise the page could go on
  // showing the earlier good result.
  queue_look_wait::age(app.printing.queue_look);
  h.frame(draw);
  h.frame(draw);
  bool found = false;
  // Only the fixed beginning is compared, since the rest is the text of the read error.
  for (const auto& i : probe_log::items()) found = found || i.text.starts_with("Could not read Print Queue: ");
  EXPECT_TRUE(found);
  // No pause switch after a failed read: the page does not know whether the queue is paused.
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Pause Queue"));
}

// ---- the Windows Queue on a real print system ----

bool wait_for(const std::function<bool()>& cond, std::chrono::seconds limit) {
  // The steady clock does not jump when the system time is set, so the limit holds.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last check after the limit, so a condition that came true during the final sleep still
  // counts. A limit of zero gives exactly this one check.
  return cond();
}

void run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  auto r = platform::run_process(argv);
  // The result is empty when the program could not be run at all, and then the error text is
  // shown. Otherwise a non-zero exit code fails with what the program wrote to stderr.
  ASSERT_TRUE(r && r->exit_code == 0) << argv[0] << ": " << (r ? r->stderr_data : r.error().text);
  if (out) *out = r->stdout_data;
}

// ipptool's report when the job is not in `state`, or nothing.
std::optional<std::string> job_state_differs(const std::string& uri, int job_id, int state, const fs::path& file) {
  // The doubled braces are fmt's way to write single ones, and the two empty pairs take the job
  // number and the state. The names with a dollar sign are left for ipptool to fill in. The stream
  // is a temporary, so the file is complete and closed before ipptool reads it.
  std::ofstream(file) << fmt::format(R"({{
  NAME "job state"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id {}
  ATTR name requesting-user-name $user
  ATTR keyword requested-attributes job-id,job-state
  STATUS successful-ok
  EXPECT job-state OF-TYPE enum WITH-VALUE {}
}}
)",
                                     job_id, state);
  auto r = platform::run_process({"ipptool", "-tv", uri, file.string()});
  // A program that could not be run counts as a difference too, so a broken tool cannot pass for a
  // matching state.
  if (!r) return r.error().text;
  if (r->exit_code != 0) return r->stdout_data + r->stderr_data;
  return std::nullopt;
}

TEST(WindowsQueuePage, HeldJobPausedResumedAndCancelledOnARealPrintSystem) {
  print_harness::PrivateCups cups;
  REQUIRE_PRIVATE_CUPS(cups);
  ASSERT_TRUE(platform::program_available("ipptool")) << "ipptool is not installed";
  test_support::TempDir tmp;
  // The queue is stopped, so a released job waits instead of printing (stopped again before each
  // command: the print system was seen to start a queue again on its own shortly after it started).
  auto stop_queue = [&] {
    // Disables the queue and then asks for its state, again and again, until lpstat reports it as
    // disabled. Sending the command once would not show that the queue stays stopped.
    ASSERT_TRUE(wait_for(
        [&] {
          (void)platform::run_process({"cupsdisable", cups.queue()});
          std::this_thread::sleep_for(300ms);
          auto r = platform::run_process({"lpstat", "-p", cups.queue()});
          return r && r->stdout_data.find("disabled") != std::string::npos;
        },
        60s));
  };
  stop_queue();
  const fs::path doc = tmp.path() / "result.jpg";
  std::ofstream(doc) << "not really a picture";
  std::string out;
  // The job is put on hold as it is sent, so it is still there when the page first lists it. The
  // title is the one the page has to show.
  run({"lp", "-d", cups.queue(), "-t", "Brivantis Booth Result held-1", "-H", "hold", doc.string()}, &out);
  // The matches point into `out`, so that string must not change before the job number has been
  // read from it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(cups.queue() + "-([0-9]+)"))) << out;
  const int job_id = std::stoi(m[1]);
  const std::string uri = "ipp://" + cups.server() + "/printers/" + cups.queue();
  const fs::path test_file = tmp.path() / "state.test";

  ui_test::Harness h(ImVec2(1100, 900));
  app::App app;
  auto draw = [&] { ui_test::in_window([&] { app::draw_windows_queue_page(app); }); };
  // Runs the controller's polls until no spooler job is under way.
  auto settle = [&] {
    // Both slots have to be empty in the same round. A finished command starts a new listing, so
    // waiting for the command alone would leave the page with the old jobs.
    ASSERT_TRUE(wait_for(
        [&] {
          app::Frame f;
          app::poll_spooler_list_rx(app, f);
          app::poll_spooler_command_rx(app, f);
          return !app.printing.spooler_list_rx && !app.printing.spooler_command_rx;
        },
        60s));
  };
  ASSERT_TRUE(h.click(Kind::Button, "Refresh jobs", draw));
  settle();
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Brivantis Booth Result held-1"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "PAUSED"));
  std::optional<std::string> report;
  // The assignment keeps the report for the failure message, and an empty report means that the
  // state matches. The numbers are IPP job states: 3 is pending, 4 is held and 7 is cancelled.
  EXPECT_FALSE(report = job_state_differs(uri, job_id, 4, test_file)) << *report;  // held

  stop_queue();
  ASSERT_TRUE(h.click(Kind::Button, "Resume job", draw));
  settle();
  // The text is that of the listing and not of the command, because the refresh after the command
  // has already replaced it.
  EXPECT_EQ(app.printing.spooler_status, "1 print job(s)");
  // The state may change some time after the command is accepted, so it is asked for repeatedly
  // for up to 30 seconds. If the wait gives up, its last check has left a report, so there is one
  // to print.
  EXPECT_TRUE(wait_for([&] { return !(report = job_state_differs(uri, job_id, 3, test_file)); }, 30s)) << *report;

  stop_queue();
  ASSERT_TRUE(h.click(Kind::Button, "Pause job", draw));
  settle();
  EXPECT_TRUE(wait_for([&] { return !(report = job_state_differs(uri, job_id, 4, test_file)); }, 30s)) << *report;

  ASSERT_TRUE(h.click(Kind::Button, "Cancel job", draw));
  // The first click only notes which job is meant, by printer and number. Both are needed, since
  // the list can hold jobs of several printers.
  EXPECT_EQ(app.printing.windows_cancel_confirm,
            (app::WindowsJobRef{cups.queue(), static_cast<std::uint32_t>(job_id)}));
  // Nothing happens before the confirmation.
  EXPECT_FALSE(job_state_differs(uri, job_id, 4, test_file));
  ASSERT_TRUE(h.click(Kind::Button, "Confirm cancel", draw));
  EXPECT_FALSE(app.printing.windows_cancel_confirm);
  settle();
  EXPECT_TRUE(wait_for([&] { return !(report = job_state_differs(uri, job_id, 7, test_file)); }, 30s)) << *report;
  // settle() takes in the new list but draws nothing, so one more frame is needed before the page
  // can be checked.
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "0 SPOOL JOB(S)"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "No print system jobs"));
}

}  // namespace
