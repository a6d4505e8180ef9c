// Printing in App: the print action's refusals and texts, the Photo print authorisation with the
// fake back end, saving and submitting through the queue to the stand-in print system, the queue's
// resume after a restart, the result screen's print requests, and the printer and Windows Queue
// jobs. One print goes end to end to a private print system.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/jobs_print.h"
#include "app/result_screen.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "fakes/print_harness.h"
#include "headless.h"
#include "image/codec.h"
#include "print/print_settings.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using print_queue::JobStatus;
using print_queue::PrintPaper;

// A helper with ASSERT has to return void. A failed assertion leaves only this helper, so the
// calling test goes on.
void write_png(const fs::path& p, uint32_t w, uint32_t h) {
  fs::create_directories(p.parent_path());
  auto png = image::encode_png(image::RgbaImage(w, h, 200, 40, 40, 255)).value();
  ASSERT_TRUE(fsutil::write_file_atomic(p, std::string(png.begin(), png.end())));
}

// Runs `poll` until `slot` is empty (each worker sends exactly one message).
template <class Slot>
void finish(app::App& app, Slot& slot, void (*poll)(app::App&, app::Frame&), app::Instant now = app::Clock::now()) {
  // At most 4000 rounds with 5 ms of sleep, about 20 seconds, so a silent worker fails the test
  // instead of hanging it. Every frame carries the same `now`, so timed rules see a clock that
  // stands still. A slot that is empty at the start returns at once.
  for (int i = 0; i < 4000 && slot; ++i) {
    app::Frame f;
    f.now = now;
    poll(app, f);
    if (slot) std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(slot) << "the job sent no message";
}

struct PrintApp : ::testing::Test {
  // Declared first, so the data folder is built before the app and the fake print system and is
  // removed after them.
  test_support::TempDataDir data;
  print_harness::FakePrintSystem ps;
  app::App app;
  fs::path dir = data.data_dir();
  fs::path result;

  void SetUp() override {
    ps.printers["Office"].media = print_harness::photo_media();
    ps.printers["Lab"].media = print_harness::photo_media();
    // The folders are account, Event and Result: u1, e1 and r1. The account matches the one signed
    // in below, and the Event matches photo_upload.
    result = core::results_dir().value() / "u1" / "e1" / "r1" / "result.png";
    write_png(result, 1200, 1800);
    app_builder::given(app).signed_in("u1", "Booth u1");
  }
  // Stores the choice and the paper on disk under `dir`. SetUp leaves the printer unselected, so
  // each test that needs one has to call this first.
  void select_printer(const std::string& name, PrintPaper paper = PrintPaper::Photo4x6) {
    ASSERT_TRUE(print::save_selected_printer(dir, name, {{"Office", false}, {"Lab", false}}));
    ASSERT_TRUE(print::save_printer_paper(dir, name, paper));
  }
  // Reads the stored queue anew on each call, so the tests see what was really saved and not a
  // copy held in the app.
  print_queue::QueueState queue() { return print_queue::load_queue(dir, "u1").value(); }
  void set_paused(bool paused) {
    ASSERT_TRUE(print_queue::modify_queue(dir, "u1", [&](print_queue::QueueState& q) -> core::Result<bool> {
      q.paused = paused;
      return true;
    }));
  }
  // A booth Photo with neither a remote id nor an authorisation id, the state in which printing
  // needs an authorisation. Tests change one field of it to reach the other cases.
  upload_queue::UploadJob photo_upload(const fs::path& path) {
    upload_queue::UploadJob job;
    job.id = "up1";
    job.event_id = "e1";
    job.template_id = "tpl1";
    job.print_id = "img_170000000000010001";
    job.share_code = "SHARECODEabcdefghijkl";
    job.result_path = path;
    job.original_paths = {path.parent_path() / "original-1.jpg"};
    EXPECT_TRUE(fsutil::write_file_atomic(job.original_paths[0], "jpg"));
    return job;
  }
  void put_upload(const upload_queue::UploadJob& job) {
    ASSERT_TRUE(upload_queue::update_queue(dir, "u1", [&](upload_queue::UploadQueue& q) {
      // Replaces the whole upload queue, so jobs.at(0) is the job given here whatever an earlier
      // round stored.
      q.jobs = {job};
      return true;
    }));
  }
};

TEST_F(PrintApp, SavingAPrintJobRefusesWithTheStatusTexts) {
  // Each step below removes the cause of one refusal and so reaches the next one: account, printer
  // choice, readable printer name, then a paper that fits the connection.
  app_builder::given(app).no_account();
  app::save_print_job(app, result);
  EXPECT_EQ(app.shell.status, "Sign in before printing");
  app_builder::given(app).account_id("u1");
  app::save_print_job(app, result);
  EXPECT_EQ(app.shell.status, "Select a printer in Settings > Printer");
  fs::create_directories(dir);
  // A name of 300 characters is refused as invalid, which is a different answer from having no
  // printer selected. The folder is made first because a stream does not create it.
  std::ofstream(dir / "printer.conf") << std::string(300, 'x');
  app::save_print_job(app, result);
  EXPECT_EQ(app.shell.status, "Could not read printer: invalid printer name");
  select_printer("Office", PrintPaper::A4);
  // The endpoint makes the A4 choice above unacceptable: a job for this connection needs a photo
  // paper size.
  ASSERT_TRUE(print::save_ipp_endpoint(dir, "Office", "ipp://printer.local/printers/booth"));
  app::save_print_job(app, result);
  EXPECT_EQ(app.shell.status, "Could not queue print job: Choose a photo paper size in Settings > Printer for DNP IPP");
  // None of the four refusals may leave a job behind or start a worker.
  EXPECT_TRUE(queue().jobs.empty());
  EXPECT_FALSE(app.printing.print_submit_rx);
}

// What a saved job takes from the printer's settings: the default bleed and the DNP cut mode.
TEST_F(PrintApp, SavedJobTakesTheBleedAndCutModeOfItsPrinter) {
  // A paused queue keeps the saved jobs from being submitted, so the loop can look at the stored
  // settings alone.
  set_paused(true);
  struct Case {
    const char* printer;
    PrintPaper paper;
    int bleed;
    // Empty means that the job carries no cut mode. The table shows this for 5x7 on the DNP
    // printer and for a printer of another kind.
    std::optional<print_queue::DnpCutMode> cut;
  };
  const Case cases[] = {
      {"DNP DS-RX1HS", PrintPaper::Photo4x6DnpCut, 8, print_queue::DnpCutMode::Always},
      {"DNP DS-RX1HS", PrintPaper::Photo2x6, 8, print_queue::DnpCutMode::Auto},
      {"DNP DS-RX1HS", PrintPaper::Photo5x7, 8, std::nullopt},
      {"Office", PrintPaper::Photo4x6, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(print::save_selected_printer(dir, c.printer, {{"DNP DS-RX1HS", false}, {"Office", false}}));
    ASSERT_TRUE(print::save_printer_paper(dir, c.printer, c.paper));
    app::save_print_job(app, result);
    EXPECT_EQ(app.shell.status, "Print job saved to queue");
    // Jobs of earlier rounds stay in the queue, so the one just saved is the last.
    const auto job = queue().jobs.back();
    EXPECT_EQ(job.printer, c.printer);
    EXPECT_EQ(job.paper, c.paper);
    EXPECT_EQ(job.calibration.bleed, c.bleed) << c.printer;
    EXPECT_EQ(job.dnp_cut_mode, c.cut) << c.printer << " " << print_queue::paper_text(c.paper);
  }
}

// A booth Photo that is neither authorised nor uploaded: authorised once, then queued and printed.
TEST_F(PrintApp, PhotoPrintIsAuthorisedThenQueuedAndSubmitted) {
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  select_printer("Office");
  put_upload(photo_upload(result));

  // The printer and the upload job are already in place, so the two refusals come from the
  // connection and the missing client. The account id alone is not enough to authorise.
  app::authorize_photo_print(app, result);
  EXPECT_EQ(app.shell.status, "Connect to the internet to authorize this Photo print");
  app_builder::given(app).online(true);
  app::authorize_photo_print(app, result);
  EXPECT_EQ(app.shell.status, "Sign in before printing");
  EXPECT_TRUE(queue().jobs.empty()) << "nothing is queued before the authorisation";

  app_builder::given(app).client(upload_test::signed_in_client(backend));
  // The same Result under another spelling of its path.
  const fs::path respelled = result.parent_path().string() + "//result.png";
  // The doubled slash gives a different string for the same file. Finding the upload job by
  // comparing raw text would miss it, and the print would be queued without an authorisation.
  app::authorize_photo_print(app, respelled);
  EXPECT_EQ(app.shell.status, "Authorizing Photo print\u2026");
  ASSERT_TRUE(app.printing.print_authorization_rx);
  // Asking again while the first request runs only reports that it is waiting. The single
  // authorisation counted below shows that no second request was sent.
  app::authorize_photo_print(app, result);
  EXPECT_EQ(app.shell.status, "Waiting for print authorization\u2026");
  EXPECT_TRUE(queue().jobs.empty());

  finish(app, app.printing.print_authorization_rx, app::poll_print_authorization_rx);
  ASSERT_EQ(uploads.authorizations().size(), 1u);
  // The id is written to the stored upload job, which is how the later print of this Result knows
  // that it is already authorised.
  const auto upload = upload_queue::load_queue(dir, "u1").value().jobs.at(0);
  EXPECT_EQ(upload.authorization_id, uploads.authorizations()[0].id);
  EXPECT_EQ(upload.status, "pending") << "the upload job is otherwise unchanged";
  // The poll that receives the authorisation also saves the print job and starts its submission,
  // so this text has already replaced the one about authorising.
  EXPECT_EQ(app.shell.status, "Submitting queued print job\u2026");
  ASSERT_EQ(queue().jobs.size(), 1u);

  finish(app, app.printing.print_submit_rx, app::poll_print_submit_rx);
  // 41 is the number the fake print system gives to the first job it receives. The same number has
  // to arrive in the stored job as spool_job_id.
  EXPECT_EQ(app.shell.status, "Print job 41 submitted");
  const auto job = queue().jobs.at(0);
  EXPECT_EQ(job.status, JobStatus::Submitted);
  EXPECT_EQ(job.spool_job_id, 41);
  ASSERT_EQ(ps.submitted.size(), 1u);
  // The title carries the queue job's own id, so a job in the print system can be matched with its
  // entry in the queue.
  EXPECT_EQ(ps.submitted[0].title, "Brivantis Booth Result " + job.id);

  // Authorised now: a second print is queued at once.
  app::authorize_photo_print(app, result);
  // If the second print had asked for an authorisation, the submission slot would be empty, this
  // wait would end at once and the count of two below would fail.
  finish(app, app.printing.print_submit_rx, app::poll_print_submit_rx);
  EXPECT_EQ(uploads.authorizations().size(), 1u);
  EXPECT_EQ(ps.submitted.size(), 2u);
  app_builder::given(app).client(std::nullopt);  // its open connection would hold up the back end's stop
}

TEST_F(PrintApp, AuthorisationFailureAndAnotherAccountsAnswer) {
  app::apply_print_authorization(app, std::unexpected(std::string("Sign in required")));
  EXPECT_EQ(app.shell.status, "Print authorization failed: Sign in required");
  // With a printer selected, a missing printer cannot be the reason why the next answer queues
  // nothing.
  select_printer("Office");
  app::set_status(app, "unchanged");
  // The answer belongs to u2 while u1 is signed in, as after a change of account during the
  // request. It is dropped without a word and prints nothing.
  app::apply_print_authorization(app, app::PrintAuthorization{"u2", result, std::string(64, 'a')});
  EXPECT_EQ(app.shell.status, "unchanged");
  EXPECT_TRUE(queue().jobs.empty());
}

// The authorisation's id is kept on the Result's upload job: the status tells when it could not be.
TEST_F(PrintApp, AnAuthorisationSaysWhetherItsReceiptWasKept) {
  struct Case {
    const char* what;
    // Tells whether the stored upload job is for the printed Result or for another file.
    bool upload_job;
    std::optional<std::string> id;
    const char* status;
  };
  const Case cases[] = {
      {"kept on the upload job", true, std::string(64, 'b'), "Photo print authorized"},
      {"no upload job to keep it", false, std::string(64, 'b'), "Photo print authorized without a receipt"},
      {"no id in the answer", true, std::nullopt, "Photo print authorized without a receipt"},
  };
  for (const auto& c : cases) {
    // Without a matching job the queue still holds one for other.png, so the check below can read
    // jobs.at(0) and see that the id was not put on the wrong job.
    auto upload = photo_upload(c.upload_job ? result : result.parent_path() / "other.png");
    put_upload(upload);
    app::record_print_authorization(app, app::PrintAuthorization{"u1", result, c.id});
    EXPECT_EQ(app.shell.status, c.status) << c.what;
    // Two ways lead to an empty id here: the answer had one but no job matched, or the job matched
    // but the answer had none. In both the print still counts as authorised.
    EXPECT_EQ(upload_queue::load_queue(dir, "u1").value().jobs.at(0).authorization_id,
              c.upload_job ? c.id : std::nullopt)
        << c.what;
  }
}

// Results that need no authorisation are queued at once.
TEST_F(PrintApp, ResultsThatNeedNoAuthorisationAreQueuedAtOnce) {
  select_printer("Office");
  set_paused(true);  // keeps each job "queued" so that the queue tells what was saved
  auto uploaded = photo_upload(result);
  // A remote id marks the Photo as uploaded, which is enough to print it without asking. The other
  // fields stay as in the case that needs an authorisation.
  uploaded.remote_result_id = "remote-1";
  const fs::path other = result.parent_path().parent_path() / "r2" / "result.png";
  write_png(other, 600, 400);
  struct Case {
    const char* what;
    fs::path path;
    std::optional<upload_queue::UploadJob> upload;
    bool preview;
  };
  auto animated = photo_upload(result);
  animated.mode = "animated";
  const Case cases[] = {
      {"uploaded", result, uploaded, false},
      {"not in the upload queue", other, photo_upload(result), false},
      {"not a photo job", result, animated, false},
      {"preview mode", result, photo_upload(result), true},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    if (c.upload) put_upload(*c.upload);
    // Set in every round, so only the last case runs in preview mode. That case uses the plain
    // Photo upload, which outside preview mode would have to be authorised.
    app_builder::given(app).preview(c.preview);
    app::authorize_photo_print(app, c.path);
    EXPECT_EQ(app.shell.status, "Print job saved to queue") << c.what;
    EXPECT_FALSE(app.printing.print_authorization_rx) << c.what;
    // The queue grows by exactly one job per case, from 1 to 4, so a case that saved nothing or
    // saved twice is caught in its own round.
    ASSERT_EQ(queue().jobs.size(), ++expected) << c.what;
    EXPECT_EQ(queue().jobs.back().result_path, c.path) << c.what;
    EXPECT_EQ(queue().jobs.back().status, JobStatus::Queued) << c.what;
  }
  EXPECT_FALSE(app.printing.print_submit_rx) << "a paused queue starts no submission";
}

// A job saved while another submission runs waits "queued" until the resume rule starts it.
TEST_F(PrintApp, JobSavedDuringASubmissionWaitsForTheResumeRule) {
  select_printer("Office");
  // refill puts a fresh channel into the slot and returns its sending end. The slot counts as busy
  // until a message is polled or the sender is seen to be gone.
  auto busy = app::refill(app.printing.print_submit_rx);  // a submission that runs
  app::save_print_job(app, result);
  EXPECT_EQ(app.shell.status, "Print job saved to queue");
  ASSERT_EQ(queue().jobs.size(), 1u);
  EXPECT_EQ(queue().jobs[0].status, JobStatus::Queued);
  const app::Instant t0 = app::Clock::now();
  app::Frame f;
  f.now = t0;
  // With the slot busy the rule does not even set its next time, so it can act in the very frame
  // that finds the slot free.
  app::frame_print_queue_resume(app, f);
  EXPECT_FALSE(app.frame.print_resume_at) << "the rule waits while a submission runs";

  // The 7 belongs to no job of the fake print system. It only shows that the message reaches the
  // status line and empties the slot.
  busy.send(std::optional<std::int32_t>(7));
  app::poll_print_submit_rx(app, f);
  EXPECT_EQ(app.shell.status, "Print job 7 submitted");
  // The saved job was left alone by save_print_job, so the submission that starts here comes from
  // the rule. It also asks for another frame in 2000 ms.
  app::frame_print_queue_resume(app, f);
  EXPECT_EQ(f.repaint_after, std::chrono::milliseconds(2000));
  ASSERT_TRUE(app.printing.print_submit_rx);
  finish(app, app.printing.print_submit_rx, app::poll_print_submit_rx, t0);
  EXPECT_EQ(queue().jobs[0].status, JobStatus::Submitted);

  // Paused between saving and the claim: the worker claims nothing and the job stays queued.
  // (A running submission holds the new job back until the queue is paused, so the claim cannot
  // win the race.)
  {
    auto held = app::refill(app.printing.print_submit_rx);
    app::save_print_job(app, result);
  }
  // The held sender is gone, but nothing has polled the slot, so it still looks busy. It is
  // emptied here to make room for the submission started below.
  app_builder::given(app).running(app_builder::Job::PrintSubmission, false);
  set_paused(true);
  // Started directly with the job's id, which passes by the rule that leaves a paused queue alone.
  // The worker itself has to notice the pause when it claims the job.
  app::start_print_submit(app, queue().jobs.back().id);
  finish(app, app.printing.print_submit_rx, app::poll_print_submit_rx, t0);
  EXPECT_EQ(app.shell.status, "Print failed: Queue paused or job unavailable");
  EXPECT_EQ(queue().jobs.back().status, JobStatus::Queued);
  // Only the first job was sent. The refused one is still queued and can be printed once the queue
  // resumes.
  EXPECT_EQ(ps.submitted.size(), 1u);
}

TEST_F(PrintApp, SubmissionMessagesAndAWorkerThatStopped) {
  struct Case {
    // Three outcomes in one type: a job number, success without a number, or an error text.
    app::WorkerResult<std::optional<std::int32_t>> message;
    const char* status;
  };
  const Case cases[] = {
      {std::optional<std::int32_t>(17), "Print job 17 submitted"},
      {std::optional<std::int32_t>(), "Printer accepted submission"},
      {std::unexpected(std::string("Printer rejected the IPP job (0x0400)")),
       "Print failed: Printer rejected the IPP job (0x0400)"},
  };
  for (const auto& c : cases) {
    app::apply_print_submit(app, c.message);
    EXPECT_EQ(app.shell.status, c.status);
  }
  // Both markers are filled in so that the checks below can tell that they were cleared, and not
  // that they were empty all along.
  app_builder::given(app).print_recovery_for("u1").timer(app_builder::Timer::PrintResumeDue, app::Clock::now());
  { auto gone = app::refill(app.printing.print_submit_rx); }  // the worker ended without a message
  app::Frame f;
  app::poll_print_submit_rx(app, f);
  EXPECT_EQ(app.shell.status, "Print worker stopped. Check the printer before retrying.");
  EXPECT_FALSE(app.printing.print_submit_rx);
  EXPECT_FALSE(app.frame.print_recovery_account);
  EXPECT_FALSE(app.frame.print_resume_at) << "the next frame recovers and resumes the queue";
}

// The program stopped during a submission: after the restart that job is "unknown" and never sent
// again, and the job that was still waiting is printed exactly once.
TEST_F(PrintApp, QueueResumeAfterARestartNeverPrintsTwice) {
  select_printer("Office");
  // Paused while saving, so neither job is submitted before the edit below sets up the state of an
  // interrupted run.
  set_paused(true);
  app::save_print_job(app, result);
  app::save_print_job(app, result);
  ASSERT_TRUE(print_queue::modify_queue(dir, "u1", [&](print_queue::QueueState& q) -> core::Result<bool> {
    q.paused = false;
    q.jobs[0].status = JobStatus::Submitting;  // claimed when the program stopped
    q.jobs[0].attempts = 1;
    return true;
  }));
  // The ids are taken by position: the first job was interrupted and the second was still waiting.
  const auto ids = std::pair(queue().jobs[0].id, queue().jobs[1].id);

  // A new App shares nothing with the old one but the stored data, which is what a restart leaves.
  app::App restarted;
  app_builder::given(restarted).signed_in("u1", "Booth u1");
  app::Instant now = app::Clock::now();
  // The steps of 3 s are longer than the 2000 ms the rule waits between looks, so it is due in
  // each round without real waiting. Four rounds are more than two jobs need, which gives a
  // wrongly repeated print the chance to show.
  for (int round = 0; round < 4; ++round, now += 3s) {
    app::Frame f;
    f.now = now;
    app::frame_print_queue_resume(restarted, f);
    finish(restarted, restarted.printing.print_submit_rx, app::poll_print_submit_rx, now);
  }
  EXPECT_EQ(restarted.frame.print_recovery_account, std::optional<std::string>("u1"));
  const auto q = queue();
  EXPECT_EQ(q.jobs[0].status, JobStatus::Unknown);
  EXPECT_EQ(q.jobs[0].error, std::string(print_queue::kInterruptedText));
  // Marking the job as interrupted is not a new attempt, so the count stays at the 1 set before
  // the restart.
  EXPECT_EQ(q.jobs[0].attempts, 1u);
  EXPECT_EQ(q.jobs[1].status, JobStatus::Submitted);
  // One submission in total, and its title names the second job. The interrupted one may already
  // be on paper, so sending it again could print it twice.
  ASSERT_EQ(ps.submitted.size(), 1u);
  EXPECT_EQ(ps.submitted[0].title, "Brivantis Booth Result " + ids.second);
}

// PRINT on the result screen (or the automatic print) reaches the queue through the next frame.
TEST_F(PrintApp, ResultScreenPrintRequestIsQueuedAndSubmitted) {
  select_printer("Lab");
  headless::Gui gui;
  app::Instant now = app::Clock::now();
  headless::run_update(app, gui, {}, now);  // the resume rule's first look: nothing queued yet
  // No upload job is stored for this Result, so the request needs no authorisation and can go
  // straight to the queue.
  guest::request_result_print(app, result);
  ASSERT_TRUE(app.results.print_requested);
  // One update takes the request, saves the job and starts its submission, which the four checks
  // below look at together.
  headless::run_update(app, gui, {}, now);
  EXPECT_FALSE(app.results.print_requested);
  EXPECT_TRUE(app.results.print_submit_running) << "PRINT is disabled while the job is submitted";
  ASSERT_EQ(queue().jobs.size(), 1u);
  EXPECT_EQ(queue().jobs[0].printer, "Lab");
  // Whole updates are run here instead of finish(), because the result screen's own flag has to
  // follow the slot as well. The limit is 2000 rounds of 5 ms, about 10 seconds.
  for (int i = 0; i < 2000 && app.printing.print_submit_rx; ++i) {
    std::this_thread::sleep_for(5ms);
    headless::run_update(app, gui, {}, now);
  }
  EXPECT_FALSE(app.printing.print_submit_rx);
  EXPECT_FALSE(app.results.print_submit_running);
  EXPECT_EQ(app.shell.status, "Print job 41 submitted");
  EXPECT_EQ(ps.submitted.size(), 1u);
}

TEST_F(PrintApp, PrinterListAndPaperCheck) {
  // An old list is put in first, so that the two printers found below prove a replacement and not
  // an addition.
  app::apply_printers(app, std::vector<print::InstalledPrinter>{{"Old", false}});
  app::start_printer_list(app);
  EXPECT_EQ(app.printing.printers_status, "Finding print system printers\u2026");
  finish(app, app.printing.printers_rx, app::poll_printers_rx);
  EXPECT_EQ(app.printing.printers_status, "2 printer(s) found");
  ASSERT_EQ(app.printing.printer_list.size(), 2u);
  EXPECT_EQ(app.printing.printer_list[0].name, "Lab");
  // Makes the listing as a whole fail. The status then shows the error text unchanged, while the
  // printers found before stay available.
  ps.list_error = "Print system unavailable";
  app::start_printer_list(app);
  finish(app, app.printing.printers_rx, app::poll_printers_rx);
  EXPECT_EQ(app.printing.printers_status, "Print system unavailable");
  EXPECT_EQ(app.printing.printer_list.size(), 2u) << "a failure keeps the last list";

  EXPECT_EQ(app::paper_check_worker("Office", PrintPaper::Photo4x6), "Office accepts Photo 4 \u00d7 6 in");
  // Without any media the printer cannot take the paper. Only the start of the answer is compared,
  // since the reason after the colon comes from the print check.
  ps.printers["Office"].media.clear();
  const std::string refused = app::paper_check_worker("Office", PrintPaper::Photo5x7);
  EXPECT_TRUE(refused.starts_with("Office could not use Photo 5 \u00d7 7 in: ")) << refused;
}

TEST_F(PrintApp, WindowsQueueRefreshAndJobCommands) {
  platform::CupsJob pending;
  pending.id = 5;
  pending.title = "Brivantis Booth Result a";
  ps.printers["Office"].jobs = {pending};
  // One printer lists a job and the other fails. The failure is kept in a list of its own and does
  // not hide the job, so the status still counts 1.
  ps.printers["Lab"].jobs_error = "Printer not reachable";
  app_builder::given(app).on_page("windowsQueue");
  const app::Instant t0 = app::Clock::now();
  app::Frame f;
  f.now = t0;
  app::frame_windows_queue_refresh(app, f);
  EXPECT_EQ(app.printing.spooler_status, "Loading print jobs\u2026");
  // The time comes from the frame and not from the real clock, so it can be compared exactly.
  EXPECT_EQ(app.frame.windows_queue_at, t0);
  EXPECT_EQ(f.repaint_after, std::chrono::milliseconds(5000));
  app::start_windows_queue_refresh(app, t0 + 1s);  // a second refresh while one runs does nothing
  EXPECT_EQ(app.frame.windows_queue_at, t0);
  finish(app, app.printing.spooler_list_rx, app::poll_spooler_list_rx, t0);
  EXPECT_EQ(app.printing.spooler_status, "1 print job(s)");
  ASSERT_EQ(app.printing.spooler_jobs.size(), 1u);
  EXPECT_EQ(app.printing.spooler_jobs[0].job_id, 5u);
  EXPECT_EQ(app.printing.spooler_errors.size(), 1u);
  // Not yet 5 s since the refresh: nothing new.
  app::frame_windows_queue_refresh(app, f);
  EXPECT_FALSE(app.printing.spooler_list_rx);

  app::start_windows_job_command(app, "Office", 5, app::WindowsJobAction::Cancel);
  EXPECT_EQ(app.printing.spooler_status, "Updating print job 5\u2026");
  app::start_windows_job_command(app, "Office", 6, app::WindowsJobAction::Pause);  // one at a time
  // Polled one second later than the first refresh, so the time checked below can only come from
  // the listing that follows the command.
  finish(app, app.printing.spooler_command_rx, app::poll_spooler_command_rx, t0 + 1s);
  // Just the cancel of job 5 arrived. The pause of job 6 was dropped while that command ran, and
  // was not kept for later.
  ASSERT_EQ(ps.commands.size(), 1u);
  EXPECT_EQ(ps.commands[0].job_id, 5);
  EXPECT_EQ(ps.commands[0].command, platform::CupsJobCommand::Cancel);
  EXPECT_TRUE(app.printing.spooler_list_rx) << "the queue is listed again after a command";
  EXPECT_EQ(app.frame.windows_queue_at, t0 + 1s);

  // The worker's answers and their texts.
  EXPECT_EQ(app::windows_job_command_worker("Office", 99, app::WindowsJobAction::Cancel).value(), std::nullopt);
  // The listing that followed the cancel is taken in first, so the failure applied next meets an
  // empty slot and its text is the last one set.
  finish(app, app.printing.spooler_list_rx, app::poll_spooler_list_rx, t0);
  app::apply_spooler_list(app, std::unexpected(std::string("Print system unavailable")));
  EXPECT_EQ(app.printing.spooler_status, "Could not load queue: Print system unavailable");
}

TEST_F(PrintApp, SpoolerCommandTexts) {
  struct Case {
    app::WorkerResult<std::optional<std::string>> message;
    const char* status;
  };
  // The empty answer is a success of its own kind: the command worker gives it for a job number
  // the printer does not have, such as 99 in the test above.
  const Case cases[] = {
      {std::optional<std::string>("Print job paused"), "Print job paused"},
      {std::optional<std::string>(), "Print job is no longer in the queue"},
      {std::unexpected(std::string("denied")), "Could not update print job: denied"},
  };
  for (const auto& c : cases) {
    auto busy = app::refill(app.printing.spooler_list_rx);  // keeps the follow-up refresh from replacing the text
    app::apply_spooler_command(app, c.message, app::Clock::now());
    EXPECT_EQ(app.printing.spooler_status, c.status);
  }
}

// One print from the result screen to a real private print system.
TEST(PrintCupsApp, ResultScreenPrintReachesThePrinter) {
  print_harness::PrivateCups cups;
  REQUIRE_PRIVATE_CUPS(cups);
  test_support::TempDataDir data;
  const fs::path dir = data.data_dir();
  const fs::path result = core::results_dir().value() / "u1" / "e1" / "r1" / "result.png";
  write_png(result, 1200, 1800);
  ASSERT_TRUE(print::save_selected_printer(dir, cups.queue(), {{cups.queue(), false}}));
  ASSERT_TRUE(print::save_printer_paper(dir, cups.queue(), PrintPaper::Photo4x6));
  app::App app;
  app_builder::given(app).signed_in("u1", "Booth u1");

  guest::request_result_print(app, result);
  app::Frame f;
  // No authorisation is running, but this poll also picks up the pending print request, so it has
  // to come before the wait for the submission.
  app::poll_print_authorization_rx(app, f);
  finish(app, app.printing.print_submit_rx, app::poll_print_submit_rx);
  const auto job = print_queue::load_queue(dir, "u1").value().jobs.at(0);
  // Submitted means only that the print system took the job. Whether the document came through is
  // checked separately below.
  ASSERT_EQ(job.status, JobStatus::Submitted) << job.error.value_or("") << "\n" << cups.diagnostics();
  ASSERT_TRUE(job.spool_job_id);
  EXPECT_EQ(app.shell.status, fmt::format("Print job {} submitted", *job.spool_job_id));
  // Printing goes on outside this process, so the document is awaited for up to 90 seconds. The
  // check after the loop then tells a timeout from a success.
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (cups.kept_documents().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(cups.kept_documents().size(), 1u) << cups.diagnostics();
}

}  // namespace
