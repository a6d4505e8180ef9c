// The Print Queue and Windows Queue cards: what each job state offers, the help rows of a job whose
// outcome is unknown, the pill tones, and the cards as drawn.
#include <gtest/gtest.h>

#include "ui_harness.h"
#include "views/print_queue_page.h"
#include "views/windows_queue_page.h"

namespace {

using print_queue::DnpCutMode;
using print_queue::JobStatus;
using print_queue::PrintJob;
using print_queue::PrintPaper;
using ui_test::Kind;
namespace vp = views::printing;

// Base job for the cases below, which change just the fields they are about. The id is fixed
// because later checks expect it at the end of the document name and in the returned retry action.
// An empty ipp stands for a job sent through the print system; a set one makes it a network job.
PrintJob job(JobStatus status, std::optional<std::string> ipp = std::nullopt) {
  PrintJob j;
  j.id = "job-1";
  j.result_path = "/r/u1/e1/r1/result.png";
  j.printer = "Office";
  j.status = status;
  j.ipp_endpoint = std::move(ipp);
  return j;
}

// Flattens each button to "text:action", so one comparison covers the wording, the action word,
// the number of buttons and their order.
std::vector<std::string> texts(const std::vector<vp::PrintJobButton>& buttons) {
  std::vector<std::string> out;
  for (const auto& b : buttons) out.push_back(std::string(b.text) + ":" + std::string(b.action));
  return out;
}

// Table test: an empty V means the card must offer no button at all, as for Submitting and
// Submitted. The status text in the failure message tells which row broke.
TEST(PrintQueueCard, ActionsByStatus) {
  using V = std::vector<std::string>;
  struct Case {
    JobStatus status;
    std::optional<std::string> ipp;
    V buttons;
  };
  // The two Unknown rows differ only in the endpoint. It changes where the user is told to look
  // first, while the action word stays "retry", so whoever handles the action needs no second
  // case.
  const Case cases[] = {
      {JobStatus::Queued, {}, V{"Cancel queued job:cancel"}},
      {JobStatus::Failed, {}, V{"Retry:retry", "Remove:remove"}},
      {JobStatus::Cancelled, {}, V{"Retry:retry", "Remove:remove"}},
      {JobStatus::Unknown, {}, V{"Retry (check Print System Queue first):retry", "Remove:remove"}},
      {JobStatus::Unknown, "ipp://p/ipp/print", V{"Retry (check network printer first):retry", "Remove:remove"}},
      {JobStatus::Submitting, {}, V{}},
      {JobStatus::Submitted, {}, V{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(vp::print_job_buttons(job(c.status, c.ipp))), c.buttons) << print_queue::status_text(c.status);
  }
  // The indexes follow the order fixed by the table: 0 is Retry and 1 is Remove. Reordering the
  // buttons means changing these checks too.
  const auto unknown = vp::print_job_buttons(job(JobStatus::Unknown));
  EXPECT_EQ(unknown[0].hover, "The print system may already have accepted this job. Retrying can print another copy.");
  EXPECT_TRUE(unknown[1].danger);
  // With an endpoint the hover text speaks of the printer instead of the print system. The whole
  // text is compared, so the sentence about another copy must not appear here.
  EXPECT_EQ(vp::print_job_buttons(job(JobStatus::Unknown, "ipp://p/ipp/print"))[0].hover,
            "The printer may already have accepted this job.");
  EXPECT_TRUE(vp::print_job_buttons(job(JobStatus::Queued))[0].danger);
}

// The help depends on endpoint, printer, paper and cut mode together, so neighbouring rows change
// as little as possible to show which input tips the choice.
TEST(PrintQueueCard, UnknownJobHelpByTransportAndCutMode) {
  struct Case {
    std::string printer;
    PrintPaper paper;
    std::optional<DnpCutMode> cut;
    std::optional<std::string> ipp;
    vp::UnknownJobHelp help;
  };
  using H = vp::UnknownJobHelp;
  // Rows 1 and 2 differ only in the endpoint: with it the IPP job name is offered, without it the
  // document name. Row 3 adds a cut mode, and even Never moves the same 4x6 job to the DNP helper.
  // Row 4 gets there by the 2x6 paper with no cut mode set. The last row has that paper on
  // "Office" and falls back to the document name, so the paper alone does not decide.
  const Case cases[] = {
      {"DNP DS-RX1HS", PrintPaper::Photo4x6, std::nullopt, "ipp://dnp/ipp/print", H::CopyIppJobName},
      {"DNP DS-RX1HS", PrintPaper::Photo4x6, std::nullopt, std::nullopt, H::CopyDocumentNameAndOpen},
      {"DNP DS-RX1HS", PrintPaper::Photo4x6, DnpCutMode::Never, std::nullopt, H::DnpHelperNoSpoolId},
      {"DNP DS-RX1HS", PrintPaper::Photo2x6, std::nullopt, std::nullopt, H::DnpHelperNoSpoolId},
      {"DNP DS-RX1HS", PrintPaper::Photo4x6DnpCut, DnpCutMode::Always, std::nullopt, H::DnpHelperNoSpoolId},
      {"Office", PrintPaper::Photo2x6, std::nullopt, std::nullopt, H::CopyDocumentNameAndOpen},
  };
  for (const auto& c : cases) {
    PrintJob j = job(JobStatus::Unknown, c.ipp);
    // Replaces the "Office" that job() fills in; the printer name is one of the inputs under test.
    j.printer = c.printer;
    j.paper = c.paper;
    j.dnp_cut_mode = c.cut;
    EXPECT_EQ(vp::unknown_job_help(j), c.help) << c.printer << " " << print_queue::paper_text(c.paper);
  }
  // Help belongs to the Unknown state: a Failed job has a known outcome and gets None.
  EXPECT_EQ(vp::unknown_job_help(job(JobStatus::Failed)), H::None);
}

TEST(PrintQueueCard, TonesCountersAndCaptions) {
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Queued), ui::Tone::Neutral);
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Submitting), ui::Tone::Neutral);
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Submitted), ui::Tone::Success);
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Failed), ui::Tone::Danger);
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Cancelled), ui::Tone::Danger);
  EXPECT_EQ(vp::print_job_status_tone(JobStatus::Unknown), ui::Tone::Warning);

  // One job per status, so each count below equals the number of statuses the function accepts:
  // two count as waiting, one as submitted.
  std::vector<PrintJob> jobs;
  for (JobStatus s : {JobStatus::Queued, JobStatus::Submitting, JobStatus::Submitted, JobStatus::Failed,
                      JobStatus::Unknown, JobStatus::Cancelled})
    jobs.push_back(job(s));
  EXPECT_EQ(vp::count_waiting_print_jobs(jobs), 2u);
  EXPECT_EQ(vp::count_submitted_print_jobs(jobs), 1u);
  // The same single submitted job is visible or not by the second argument alone.
  EXPECT_TRUE(vp::has_visible_print_jobs({job(JobStatus::Submitted)}, true));
  EXPECT_FALSE(vp::has_visible_print_jobs({job(JobStatus::Submitted)}, false));

  // No endpoint here, so the caption is built from the fit and the color management flag. The job
  // with an endpoint below gets the network caption instead.
  PrintJob windows = job(JobStatus::Queued);
  windows.fit = print_queue::PrintFit::Fill;
  windows.color_management = true;
  EXPECT_EQ(vp::print_job_method_caption(windows), "Fill page (crop edges) \u00b7 Little CMS color management");
  EXPECT_EQ(vp::print_job_method_caption(job(JobStatus::Queued, "ipp://p/ipp/print")), "DNP network submission (IPP)");
}

TEST(PrintQueueCard, DrawnCard) {
  ui_test::Harness h(ImVec2(1000, 600));
  PrintJob j = job(JobStatus::Unknown);
  // job() sets a path ending in result.png; clearing it forces the title to its fallback.
  j.result_path.clear();
  j.copies = 2;
  j.attempts = 1;
  j.paper = PrintPaper::Photo4x6;
  j.spool_job_id = 17;
  j.error = "Printer went away";
  std::optional<vp::PrintQueueAction> action;
  // The section writes its result into action, and the lambda captures both j and action by
  // reference. The harness can therefore redraw the same card during a click, and the result is
  // still there afterwards.
  auto draw = [&] { ui_test::in_window([&] { vp::draw_print_queue_jobs_section(j, true, action); }); };
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Result"));  // no file name
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "UNKNOWN"));
  // The paper part comes from paper_label, so rewording a paper name does not break this check;
  // the copies and attempts are the 2 and 1 set above.
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Office \u00b7 2 copy/copies \u00b7 1 attempt(s) \u00b7 " +
                                              std::string(print_queue::paper_label(PrintPaper::Photo4x6))));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Printer went away"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Print system job #17"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Brivantis Booth Result job-1"));
  // This button is there because an Unknown job on "Office" without an endpoint gets the
  // CopyDocumentNameAndOpen help.
  ASSERT_TRUE(h.click(Kind::Button, "Copy document name and open Print System Queue", draw));
  ASSERT_TRUE(action);
  // get_if gives null when the action is of another type, so the assertion has to come before copy
  // is dereferenced.
  const auto* copy = std::get_if<vp::CopyPrintJobName>(&*action);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->text, "Brivantis Booth Result job-1");
  EXPECT_TRUE(copy->open_windows_queue);
  // Drops the copy action, so what is read next can only come from the Retry click.
  action.reset();
  ASSERT_TRUE(h.click(Kind::Button, "Retry (check Print System Queue first)", draw));
  ASSERT_TRUE(action && std::holds_alternative<vp::PrintJobAction>(*action));
  EXPECT_EQ(std::get<vp::PrintJobAction>(*action).action, "retry");
  EXPECT_EQ(std::get<vp::PrintJobAction>(*action).job_id, "job-1");

  // Without actions allowed (preview, or a submission running) there is no action row.
  auto draw_locked = [&] { ui_test::in_window([&] { vp::draw_print_queue_jobs_section(j, false, action); }); };
  h.frame(draw_locked);
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Remove"));
  // The copy button is not part of the action row, so it stays when actions are locked.
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Copy document name and open Print System Queue"));
}

TEST(WindowsQueueCard, PausedPrintingAndTheCancelConfirmation) {
  // Both spellings must give the same tone, so the letter case of the status text does not matter
  // for "Paused".
  EXPECT_EQ(vp::spooler_status_tone("Paused"), ui::Tone::Neutral);
  EXPECT_EQ(vp::spooler_status_tone("paused"), ui::Tone::Neutral);
  EXPECT_EQ(vp::spooler_status_tone("Printing"), ui::Tone::Warning);
  EXPECT_EQ(vp::spooler_status_tone("Spooling"), ui::Tone::Accent);

  // Each row starts with printer, document and status, then job id, pages printed and total pages:
  // 7, 0, 1 is drawn as "job #7" and "0/1 pages". The last two flags are swapped between the
  // paused row and the printing row.
  std::vector<print::WindowsQueueRow> rows{{"Office", "Brivantis Booth Result a", "Paused", 7, 0, 1, true, false},
                                           {"Lab", "Brivantis Booth Result b", "Printing", 9, 1, 2, false, true}};
  const std::vector<std::string> errors{"Annex: offline"};
  const std::string status;
  vp::WindowsQueuePageView view{.rows = rows, .printer_errors = errors, .status = status};
  ui_test::Harness h(ImVec2(1000, 800));
  std::optional<vp::WindowsQueueAction> action;
  // The view is captured by reference, so the edits further down show on the next frame. Unlike
  // the card test above, action is overwritten on each draw, also with an empty result, so it must
  // be read before another frame is drawn.
  auto draw = [&] { ui_test::in_window([&] { action = vp::draw_windows_queue_page(view); }); };
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "2 SPOOL JOB(S)"));
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "PAUSED"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Office \u00b7 job #7 \u00b7 0/1 pages"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Annex: offline"));
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Resume job"));
  // The printing job is not offered a pause.
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Pause job"));

  ASSERT_TRUE(h.click(Kind::Button, "Resume job", draw));
  ASSERT_TRUE(action && std::holds_alternative<vp::RunSpoolerCommand>(*action));
  EXPECT_EQ(std::get<vp::RunSpoolerCommand>(*action).command, vp::SpoolerCommand::Resume);
  // Printer and id together name a job: 7 belongs to Office, 9 to Lab.
  EXPECT_EQ(std::get<vp::RunSpoolerCommand>(*action).job, (vp::SpoolerJobRef{"Office", 7}));

  // The second job's confirmation: the first keeps its "Cancel job".
  view.cancel_confirm = vp::SpoolerJobRef{"Lab", 9};
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Cancel this print job?"));
  EXPECT_TRUE(ui_test::drawn(Kind::Button, "Cancel job"));
  ASSERT_TRUE(h.click(Kind::Button, "Confirm cancel", draw));
  EXPECT_EQ(std::get<vp::RunSpoolerCommand>(*action).command, vp::SpoolerCommand::Cancel);
  EXPECT_EQ(std::get<vp::RunSpoolerCommand>(*action).job, (vp::SpoolerJobRef{"Lab", 9}));

  // In preview mode the job buttons and the refresh are disabled.
  view.preview_mode = true;
  // Closes the Lab confirmation, so that preview mode is checked on the ordinary job buttons.
  view.cancel_confirm.reset();
  h.frame(draw);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Resume job")->enabled);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Cancel job")->enabled);
  EXPECT_FALSE(ui_test::find(Kind::Button, "Refresh jobs")->enabled);
}

}  // namespace
