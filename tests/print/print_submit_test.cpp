/*
 * Follows a print job from the saved queue through submission to its final stored status. The
 * fixture supplies a fake print system, a fake IPP printer and a fake helper program, so a test
 * can see which of the three received a job. Tests add a job, submit it by id and reload it from
 * disk, because the stored status decides whether it may be sent again. The last tests cover
 * creating jobs from the settings, saving during a running submission, and the step that cleans
 * the queue and picks the next job.
 */
#include "print/print_submit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "fakes/print_harness.h"
#include "image/codec.h"
#include "print/print_dnp.h"
#include "print/print_settings.h"
#include "test_support.h"

using namespace print;
using print_queue::DnpCutMode;
using print_queue::JobStatus;
using print_queue::PrintPaper;
namespace fs = std::filesystem;

namespace {

// The temporary directory is declared first, so it outlives the other members, which are destroyed
// in reverse order.
class PrintSubmitTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  print_harness::FakePrintSystem ps;
  print_harness::FakeIppPrinter ipp;
  fs::path helper_dir;
  fs::path tall, strip;
  const std::string acct = "acct";

  void SetUp() override {
    for (const char* name : {"Office", "DNP DS-RX1HS", "Broken"})
      ps.printers[name].media = print_harness::photo_media();
    // Broken reports itself stopped and out of paper, so a job that goes through the readiness
    // check fails before it is sent.
    ps.printers["Broken"].status.state = 5;
    ps.printers["Broken"].status.reasons = {"media-empty-error"};
    helper_dir = data.root() / "dnp-print";
    fs::create_directories(helper_dir);
    fs::copy_file(fs::path(FAKES_DIR) / "fake_rxprint", helper_dir / "rxprint");
    std::ofstream(helper_dir / "dnp-rx1-default-profile.json") << "{}";
    // The override is shared by the whole process and not tied to this object, which is why
    // TearDown clears it again. Otherwise a later test would look for the helper in a deleted
    // directory.
    set_dnp_helper_dir_for_testing(helper_dir);
    // The proportions match the papers: 1200 by 1800 is 2:3 like 4x6, and 600 by 1800 is 1:3 like
    // a 2x6 strip.
    tall = write_png("tall.png", 1200, 1800);
    strip = write_png("strip.png", 600, 1800);
  }
  void TearDown() override { set_dnp_helper_dir_for_testing({}); }

  fs::path write_png(const char* name, uint32_t w, uint32_t h) {
    auto png = image::encode_png(image::RgbaImage(w, h, 90, 90, 90, 255));
    const auto p = data.root() / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return p;
  }
  // Queues one copy and returns its id. The endpoint and cut mode are set on the new job inside
  // the same callback, so they are stored together with it and do not depend on saved settings.
  std::string add_job(const std::string& printer, PrintPaper paper, const fs::path& result,
                      std::optional<std::string> endpoint = std::nullopt,
                      std::optional<DnpCutMode> cut = std::nullopt) {
    std::string id;
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // returning a string. If queuing fails, the id stays empty.
    EXPECT_TRUE(print_queue::modify_queue(data.data_dir(), acct, [&](print_queue::QueueState& q) -> core::Result<bool> {
      auto r = print_queue::enqueue_job(q, result, printer, 1, print_queue::PrintFit::Fit, paper, false, std::nullopt,
                                        {}, {});
      if (!r) return std::unexpected(r.error());
      q.jobs.back().ipp_endpoint = endpoint;
      q.jobs.back().dnp_cut_mode = cut;
      id = *r;
      return true;
    }));
    return id;
  }
  // A small PNG whose header claims 30000 × 30000 pixels.
  fs::path huge_png() {
    auto png = image::encode_png(image::RgbaImage(4, 4, 90, 90, 90, 255)).value();
    // PNG numbers are stored most significant byte first: 30000 is 0x7530, written as 00 00 75 30.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    // After the 8-byte signature, the 4-byte length and the 4-byte chunk type, the width starts at
    // byte 16 and the height at byte 20. As RGBA the claimed picture would need 3.6 billion bytes.
    put32(16, 30000);
    put32(20, 30000);
    // The checksum must be worked out after both sizes are changed. With the old one, a decoder
    // could refuse the file as corrupt, and the test would no longer be about its size.
    uint32_t crc = 0xffffffffu;  // over the chunk type and data: bytes 12..28
    for (size_t i = 12; i < 29; ++i) {
      crc ^= png[i];
      // One step per bit, lowest first. The subtraction gives a mask of all ones when the low bit
      // is set and zero otherwise, so the polynomial is applied only in the first case.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // CRC-32 ends with all bits inverted, and the result belongs right after the 13 data bytes, at
    // byte 29.
    put32(29, ~crc);
    const auto p = data.root() / "huge.png";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return p;
  }
  // Loads the queue from disk on each call, so the checks see what was saved and not a copy in
  // memory. An unknown id records a failure and returns an empty job, which lets the test go on.
  print_queue::PrintJob stored(const std::string& id) {
    auto q = print_queue::load_queue(data.data_dir(), acct);
    for (const auto& j : q->jobs)
      if (j.id == id) return j;
    ADD_FAILURE() << "no job";
    return {};
  }
  // The fake helper's log has one JSON object per line. Before its first run there is no file, and
  // the loop then yields an empty list.
  std::vector<nlohmann::json> helper_log() {
    std::vector<nlohmann::json> out;
    std::ifstream in(helper_dir / "rxprint-log.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

// Which transport each job goes to, and what its status is afterwards.
TEST_F(PrintSubmitTest, RoutingAndOutcomes) {
  enum Via { Windows, Helper, Ipp, Nothing };
  struct Case {
    const char* what;
    std::string printer;
    PrintPaper paper;
    bool use_strip;
    bool with_ipp;
    std::optional<DnpCutMode> cut;
    Via via;
    JobStatus status;
    std::string error;  // "" for none
  };
  // The printer name alone does not choose the route. The same DNP queue with 4x6 paper goes to
  // the print system when no cut mode is set and to the helper with Never. An endpoint on the job
  // takes precedence over the queue, so even Broken succeeds over IPP.
  const Case cases[] = {
      {"windows", "Office", PrintPaper::Photo4x6, false, false, {}, Windows, JobStatus::Submitted, ""},
      {"not ready",
       "Broken",
       PrintPaper::Photo4x6,
       false,
       false,
       {},
       Nothing,
       JobStatus::Failed,
       "Printer Broken is out of paper. Fix the printer, then retry this job."},
      {"forced cut",
       "Office",
       PrintPaper::Photo4x6DnpCut,
       false,
       false,
       {},
       Nothing,
       JobStatus::Failed,
       "Forced cut requires a recognized DNP RX1/RX1HS printer queue"},
      {"strip helper", "DNP DS-RX1HS", PrintPaper::Photo2x6, true, false, {}, Helper, JobStatus::Submitted, ""},
      {"4x6 no cut mode", "DNP DS-RX1HS", PrintPaper::Photo4x6, false, false, {}, Windows, JobStatus::Submitted, ""},
      {"4x6 never", "DNP DS-RX1HS", PrintPaper::Photo4x6, false, false, DnpCutMode::Never, Helper, JobStatus::Submitted,
       ""},
      {"forced cut on dnp",
       "DNP DS-RX1HS",
       PrintPaper::Photo4x6DnpCut,
       false,
       false,
       {},
       Helper,
       JobStatus::Submitted,
       ""},
      {"ipp skips readiness", "Broken", PrintPaper::Photo4x6, false, true, {}, Ipp, JobStatus::Submitted, ""},
  };
  for (const auto& c : cases) {
    // The fakes keep adding up over all cases, so each case compares with the counts taken just
    // before its own submission.
    const size_t windows_before = ps.submitted.size();
    const size_t helper_before = helper_log().size();
    const int ipp_before = ipp.requests;
    const auto id = add_job(c.printer, c.paper, c.use_strip ? strip : tall,
                            c.with_ipp ? std::optional(ipp.endpoint()) : std::nullopt, c.cut);
    auto r = submit_queued_job(data.data_dir(), acct, id);
    const auto job = stored(id);
    EXPECT_EQ(job.status, c.status) << c.what;
    // An attempt is counted even when the job fails the readiness or paper check, because it has
    // been claimed by then.
    EXPECT_EQ(job.attempts, 1u) << c.what;
    EXPECT_EQ(job.error.value_or(""), c.error) << c.what;
    EXPECT_EQ(r.has_value(), c.status == JobStatus::Submitted) << c.what;
    if (!r) {
      EXPECT_EQ(r.error().text, c.error) << c.what;
    }
    const bool went_windows = ps.submitted.size() > windows_before;
    const bool went_helper = helper_log().size() > helper_before;
    const bool went_ipp = ipp.requests > ipp_before;
    EXPECT_EQ(went_windows, c.via == Windows) << c.what;
    EXPECT_EQ(went_ipp, c.via == Ipp) << c.what;
    EXPECT_EQ(went_helper, c.via == Helper) << c.what;
    if (c.via == Windows) {
      // The fake's counter already points at the next id, so the job just accepted has the one
      // before it.
      EXPECT_EQ(job.spool_job_id, std::optional<int32_t>(ps.next_job_id - 1)) << c.what;
      EXPECT_EQ(*r, job.spool_job_id) << c.what;
    } else if (r) {
      // Only the print system hands out a spool id; a job sent by helper or IPP succeeds without
      // one.
      EXPECT_FALSE(job.spool_job_id) << c.what;
    }
  }
  // The strip went to the helper with "auto", which cuts a strip; "never" does not cut.
  const auto log = helper_log();
  // Three cases reach the helper, in table order: the strip, 4x6 with Never, and the forced cut.
  // The last has no cut mode of its own, so its "enable" comes from the paper.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0]["args"][6], "enable");
  EXPECT_EQ(log[1]["args"][6], "disable");
  EXPECT_EQ(log[2]["args"][6], "enable");
}

TEST_F(PrintSubmitTest, UncertainOutcomesBecomeUnknownAndAreNotSentAgain) {
  // The error comes from the submit call itself, so the job may or may not have reached the
  // printer. A second try is therefore refused, and the attempt count stays at 1.
  ps.submit_error = "Printer not connected";
  auto id = add_job("Office", PrintPaper::Photo4x6, tall);
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text, "Printer not connected");
  EXPECT_EQ(stored(id).status, JobStatus::Unknown);
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text, "Queue paused or job unavailable");
  EXPECT_EQ(stored(id).attempts, 1u);

  // The fake helper does start and then exits with code 3, so part of the strip could already be
  // printed.
  std::ofstream(helper_dir / "fault-script") << "exit 3";
  id = add_job("DNP DS-RX1HS", PrintPaper::Photo2x6, strip);
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text, "DNP helper returned 3");
  EXPECT_EQ(stored(id).status, JobStatus::Unknown);

  // An HTTP error does not tell whether the job was taken, so the outcome stays open.
  ipp.http_status = 500;
  id = add_job("Office", PrintPaper::Photo5x7, tall, ipp.endpoint());
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text,
            "IPP printer HTTP status 500 Internal Server Error");
  EXPECT_EQ(stored(id).status, JobStatus::Unknown);
  ipp.http_status = 200;
  // The length is given because the text contains zero bytes and would otherwise end after the
  // first one. The bytes are version 2.0, status 0x0406 and request id 1. This is a clear refusal
  // by the printer, so the job becomes Failed and not Unknown.
  ipp.answer = std::string("\x02\x00\x04\x06\x00\x00\x00\x01", 8);
  id = add_job("Office", PrintPaper::Photo5x7, tall, ipp.endpoint());
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text, "Printer rejected the IPP job (0x0406)");
  EXPECT_EQ(stored(id).status, JobStatus::Failed);
}

// What fails before anything reaches the printer leaves the job "failed" (safe to retry), never "unknown".
TEST_F(PrintSubmitTest, FailuresBeforeSendingFailTheJob) {
  const fs::path not_an_image = data.root() / "broken.png";
  std::ofstream(not_an_image) << "not a picture";
  for (const fs::path& result : {not_an_image, huge_png()}) {
    const auto id = add_job("Office", PrintPaper::Photo4x6, result);
    auto r = submit_queued_job(data.data_dir(), acct, id);
    ASSERT_FALSE(r) << result;
    EXPECT_EQ(stored(id).status, JobStatus::Failed) << result << ": " << r.error().text;
    // A failed job must also keep its reason, not only its status.
    EXPECT_TRUE(stored(id).error) << result;
  }
  EXPECT_TRUE(ps.submitted.empty());

  // An IPP printer that cannot be reached (nothing listens on the port).
  {
    const auto id = add_job("Office", PrintPaper::Photo5x7, tall, std::string("ipp://127.0.0.1:1/printers/booth"));
    ASSERT_FALSE(submit_queued_job(data.data_dir(), acct, id));
    EXPECT_EQ(stored(id).status, JobStatus::Failed);
  }

  // A helper that cannot be started.
  fs::permissions(helper_dir / "rxprint", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  const auto id = add_job("DNP DS-RX1HS", PrintPaper::Photo2x6, strip);
  EXPECT_FALSE(submit_queued_job(data.data_dir(), acct, id));
  EXPECT_EQ(stored(id).status, JobStatus::Failed);
  // An empty log confirms that the helper never ran, which is what makes Failed the right status
  // here.
  EXPECT_TRUE(helper_log().empty());
}

TEST_F(PrintSubmitTest, PausedQueueClaimsNothing) {
  const auto id = add_job("Office", PrintPaper::Photo4x6, tall);
  ASSERT_TRUE(print_queue::modify_queue(data.data_dir(), acct, [](print_queue::QueueState& q) -> core::Result<bool> {
    q.paused = true;
    return true;
  }));
  // The pause is checked before the job is claimed, so it stays Queued with no attempt counted and
  // can be sent later.
  EXPECT_EQ(submit_queued_job(data.data_dir(), acct, id).error().text, "Queue paused or job unavailable");
  EXPECT_EQ(stored(id).status, JobStatus::Queued);
  EXPECT_EQ(stored(id).attempts, 0u);
  EXPECT_TRUE(ps.submitted.empty());
}

TEST_F(PrintSubmitTest, SavingAPrintJobTakesTheSelectedPrintersSettings) {
  const auto dir = data.data_dir();
  EXPECT_EQ(queue_print_job(dir, acct, tall).error().text, "Select a printer in Settings > Printer");
  fs::create_directories(dir);
  // A printer file that exists but cannot be used gives its own message, different from having no
  // printer selected.
  std::ofstream(dir / "printer.conf") << std::string(300, 'x');
  EXPECT_EQ(queue_print_job(dir, acct, tall).error().text, "Could not read printer: invalid printer name");

  const std::vector<InstalledPrinter> installed = {{"DNP DS-RX1HS", false}, {"Office", false}};
  ASSERT_TRUE(save_selected_printer(dir, "Office", installed));
  // An endpoint without a paper choice is refused when the job is saved, not later at submission.
  ASSERT_TRUE(save_ipp_endpoint(dir, "Office", "ipp://h/printers/q"));
  EXPECT_EQ(queue_print_job(dir, acct, tall).error().text,
            "Could not queue print job: Choose a photo paper size in Settings > Printer for DNP IPP");
  // Removing the endpoint lifts the paper requirement, so the next refusal is due to the relative
  // path.
  ASSERT_TRUE(save_ipp_endpoint(dir, "Office", std::nullopt));
  EXPECT_EQ(queue_print_job(dir, acct, "relative.png").error().text, "Could not queue print job: Invalid print job");

  ASSERT_TRUE(save_selected_printer(dir, "DNP DS-RX1HS", installed));
  ASSERT_TRUE(save_printer_paper(dir, "DNP DS-RX1HS", PrintPaper::Photo2x6));
  ASSERT_TRUE(save_print_copies(dir, 2));
  auto saved = queue_print_job(dir, acct, strip);
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_FALSE(saved->queue_paused);
  const auto job = stored(saved->job_id);
  EXPECT_EQ(job.printer, "DNP DS-RX1HS");
  EXPECT_EQ(job.paper, PrintPaper::Photo2x6);
  EXPECT_EQ(job.copies, 2);
  // No calibration or cut mode was saved for this printer. The 8 is the default for its name, and
  // Auto follows from the strip paper.
  EXPECT_EQ(job.calibration, (PrintCalibration{8, 0, 0}));
  EXPECT_EQ(job.dnp_cut_mode, DnpCutMode::Auto);
  EXPECT_FALSE(job.ipp_endpoint);
  // A later change of the settings never changes the queued job.
  ASSERT_TRUE(save_printer_paper(dir, "DNP DS-RX1HS", PrintPaper::A4));
  EXPECT_EQ(stored(saved->job_id).paper, PrintPaper::Photo2x6);
}

// A job saved while a submission runs survives the worker's final save.
TEST_F(PrintSubmitTest, JobSavedDuringASubmissionIsKept) {
  const auto dir = data.data_dir();
  ASSERT_TRUE(save_selected_printer(dir, "DNP DS-RX1HS", {{"DNP DS-RX1HS", false}}));
  ASSERT_TRUE(save_printer_paper(dir, "DNP DS-RX1HS", PrintPaper::Photo2x6));
  // The delay holds the first submission open for 400 ms, long enough to save a second job in the
  // middle of it.
  std::ofstream(helper_dir / "fault-script") << "sleep-ms 400";
  const auto first = queue_print_job(dir, acct, strip);
  ASSERT_TRUE(first);
  std::thread worker([&] { EXPECT_TRUE(submit_queued_job(dir, acct, first->job_id)); });
  // Wait until the worker has stored "submitting", then save another job.
  for (int i = 0; i < 200 && stored(first->job_id).status != JobStatus::Submitting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The wait gives up after 200 rounds of 5 ms, about one second. This confirms that it ended on
  // the wanted status; had the submission already finished, the save below would not overlap it.
  ASSERT_EQ(stored(first->job_id).status, JobStatus::Submitting);
  const auto second = queue_print_job(dir, acct, strip);
  ASSERT_TRUE(second);
  worker.join();
  auto q = print_queue::load_queue(dir, acct);
  // If the worker wrote back the queue as it was when it started, the second job would be lost and
  // only one would remain.
  ASSERT_EQ(q->jobs.size(), 2u);
  EXPECT_EQ(q->jobs[0].status, JobStatus::Submitted);
  EXPECT_EQ(q->jobs[1].id, second->job_id);
  // Submission handles only the id it was given, so the new job is still waiting.
  EXPECT_EQ(q->jobs[1].status, JobStatus::Queued);
}

TEST_F(PrintSubmitTest, QueueDriverStep) {
  const fs::path results = data.root() / "Results";
  const auto a = add_job("Office", PrintPaper::Photo4x6, tall);
  const auto b = add_job("Office", PrintPaper::Photo4x6, tall);
  const auto c = add_job("Office", PrintPaper::Photo4x6, tall);
  ASSERT_TRUE(print_queue::modify_queue(data.data_dir(), acct, [&](print_queue::QueueState& q) -> core::Result<bool> {
    q.jobs[0].status = JobStatus::Submitting;  // the program stopped during its submission
    // The path has the form results, account, event, result folder, file. The event folder name is
    // what ties this job to the removed event.
    q.jobs[1].result_path = results / acct / "ev-gone" / "r1" / "result.png";
    return true;
  }));
  // Of the two removed events, "ev-gone" matches one job and "../x" matches none, so one job is
  // removed. The interrupted job becomes Unknown and is not picked again, because it may have been
  // printed. That leaves the third as next.
  auto r = pump_queue(data.data_dir(), acct, results, {"ev-gone", "../x"}, true);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->removed, 1u);
  EXPECT_TRUE(r->recovered);
  EXPECT_EQ(r->next_job, c);
  EXPECT_EQ(stored(a).status, JobStatus::Unknown);
  EXPECT_EQ(stored(a).error, std::string(print_queue::kInterruptedText));
  EXPECT_EQ(print_queue::load_queue(data.data_dir(), acct)->jobs.size(), 2u);
  (void)b;
  auto again = pump_queue(data.data_dir(), acct, results, {}, false);
  EXPECT_FALSE(again->recovered);
  // The step only names the next job and does not claim it, so a second call gives the same one.
  EXPECT_EQ(again->next_job, c);
  EXPECT_EQ(pump_queue(data.data_dir(), "bad id", results, {}, true).error().text, "Invalid account ID");
}

}  // namespace
