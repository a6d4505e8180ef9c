/*
 * Tests the print queue at two levels: operations on a QueueState in memory, and the JSON document
 * that stores one queue per account. A job is added as Queued, claimed into Submitting, and then
 * recorded as Submitted, Unknown or Failed; only an explicit retry brings an ended job back to
 * Queued. Most tests change a QueueState directly to reach a state quickly, while the last one
 * goes through modify_queue, which has to keep two writers from overwriting each other.
 */
#include "print/print_queue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "store/store.h"
#include "test_support.h"

using namespace print_queue;

namespace {

class PrintQueueTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  std::filesystem::path result;

  void SetUp() override {
    result = data.root() / "result.png";
    // The content is not a real image: adding a job requires the file to be there but does not
    // decode it.
    std::ofstream(result) << "png";
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a refused job is
  // reported and gives an empty id.
  std::string add(QueueState& q, int copies = 1, std::string printer = "Printer A") {
    auto id = enqueue_job(q, result, printer, copies, PrintFit::Fit, PrintPaper::Photo4x6, false, std::nullopt, {}, {});
    EXPECT_TRUE(id) << (id ? "" : id.error().text);
    return id.value_or("");
  }
};

TEST_F(PrintQueueTest, NewJobIsQueuedWithUuidAndTimestampAndClampedCorrections) {
  QueueState q;
  // Out-of-range corrections are pulled to the nearest limit and do not refuse the job: 300
  // becomes 128, -300 becomes -128 and contrast 250 becomes 200. For the calibration, bleed -5
  // becomes 0 and the offsets stop at 100 and -100.
  print::ColorAdjustments color{300, 0, -300, 250, 0};
  print::PrintCalibration cal{-5, 150, -150};
  auto id = enqueue_job(q, result, "Printer A", 2, PrintFit::Fill, PrintPaper::A4, true,
                        std::filesystem::path("/p.icc"), color, cal);
  ASSERT_TRUE(id);
  ASSERT_EQ(q.jobs.size(), 1u);
  const PrintJob& j = q.jobs[0];
  // The fixed 4 and the [89ab] position are the version and variant digits of a random UUID.
  EXPECT_TRUE(
      std::regex_match(j.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(j.status, JobStatus::Queued);
  EXPECT_EQ(j.attempts, 0u);
  EXPECT_EQ(j.color, (print::ColorAdjustments{128, 0, -128, 200, 0}));
  EXPECT_EQ(j.calibration, (print::PrintCalibration{0, 100, -100}));
  EXPECT_FALSE(j.ipp_endpoint);
  EXPECT_FALSE(j.dnp_cut_mode);
  // The fraction is optional in the pattern because whole seconds are written without one; the two
  // fixed times below show both forms.
  EXPECT_TRUE(std::regex_match(j.created_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?\+00:00)")))
      << j.created_at;
  EXPECT_EQ(created_at_text(1'700'000'000'000), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(created_at_text(1'700'000'000'042), "2023-11-14T22:13:20.042+00:00");
}

TEST_F(PrintQueueTest, InvalidJobsAreRefusedAndLeaveTheQueueUnchanged) {
  const auto folder = data.root();
  struct Case {
    const char* what;
    int copies;
    std::filesystem::path path;
    std::string printer;
  };
  // Together the rows set the rules: 1 to 10 copies, an absolute path to an existing regular file,
  // and a printer name of 1 to 250 bytes without control characters. U+0085 is a control character
  // of two bytes in UTF-8, so a test on single ASCII bytes would miss it.
  const Case cases[] = {
      {"copies 0", 0, result, "P"},
      {"copies 11", 11, result, "P"},
      {"relative path", 1, "result.png", "P"},
      {"folder", 1, folder, "P"},
      {"missing file", 1, folder / "missing.png", "P"},
      {"empty printer", 1, result, ""},
      {"251 bytes", 1, result, std::string(251, 'p')},
      {"tab", 1, result, "Print\ter"},
      {"U+0085", 1, result, "Print\xC2\x85r"},
      {"DEL", 1, result, "Print\x7F"},
  };
  for (const auto& c : cases) {
    QueueState q;
    auto r = enqueue_job(q, c.path, c.printer, c.copies, PrintFit::Fit, PrintPaper::A4, false, std::nullopt, {}, {});
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text, "Invalid print job") << c.what;
    EXPECT_TRUE(q.jobs.empty()) << c.what;
  }
  QueueState q;
  // The upper limits themselves, 250 bytes and 10 copies, are still valid.
  EXPECT_TRUE(
      enqueue_job(q, result, std::string(250, 'p'), 10, PrintFit::Fit, PrintPaper::A4, false, std::nullopt, {}, {}));
  // U+00A0 starts with the same byte 0xC2 as the refused U+0085 but is no control character, so
  // the check has to look at whole code points.
  EXPECT_TRUE(enqueue_job(q, result, "Drucker \xC2\xA0 \xC3\xA9", 1, PrintFit::Fit, PrintPaper::A4, false, std::nullopt,
                          {}, {}));
}

TEST_F(PrintQueueTest, FullQueueGivesWayOnlyForSubmittedJobsOldestFirst) {
  QueueState q;
  add(q);
  // Copies the first job to fill the queue quickly; the copies share one id, so the next line
  // gives them distinct ones.
  for (size_t i = 1; i < kMaxJobs; ++i) q.jobs.push_back(q.jobs[0]);
  for (size_t i = 0; i < kMaxJobs; ++i) q.jobs[i].id = "job-" + std::to_string(i);
  {
    // While every job is still Queued nothing may be dropped, and the refusal leaves the queue
    // exactly as it was.
    QueueState none = q;
    auto r = enqueue_job(none, result, "P", 1, PrintFit::Fit, PrintPaper::A4, false, std::nullopt, {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Print queue full");
    EXPECT_EQ(none, q);
  }
  q.jobs[2].status = JobStatus::Submitted;
  q.jobs[5].status = JobStatus::Submitted;
  auto id = enqueue_job(q, result, "P", 1, PrintFit::Fit, PrintPaper::A4, false, std::nullopt, {}, {});
  ASSERT_TRUE(id);
  ASSERT_EQ(q.jobs.size(), kMaxJobs);
  // Only job-2, the oldest submitted job, made room. Those behind it move up by one: job-3 is now
  // at index 2 and job-5 at index 4.
  EXPECT_EQ(q.jobs[1].id, "job-1");
  EXPECT_EQ(q.jobs[2].id, "job-3");
  EXPECT_EQ(q.jobs[4].status, JobStatus::Submitted);  // job-5 stays
  EXPECT_EQ(q.jobs.back().id, *id);

  // Pushing directly bypasses the check in enqueue_job; saving applies the limit once more, so an
  // overfull queue is not written.
  QueueState over = q;
  over.jobs.push_back(over.jobs[0]);
  auto saved = save_queue(data.data_dir(), "acct", over);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "Print queue full");
}

// Every operation in every status: which changes a job, and into what.
TEST_F(PrintQueueTest, StateTransitionTable) {
  enum Op { Claim, RecordAccepted, RecordUncertain, Fail, Recover, Retry, Cancel, Remove };
  struct Row {
    JobStatus from;
    Op op;
    std::optional<JobStatus> to;  // nullopt: removed
    bool changes;
  };
  using S = JobStatus;
  // The rows that change nothing matter as much as the others: a late result must not overwrite a
  // job that is no longer Submitting, and a job being submitted can be neither retried, cancelled
  // nor removed.
  const Row rows[] = {
      {S::Queued, Claim, S::Submitting, true},
      {S::Submitting, Claim, S::Submitting, false},
      {S::Submitted, Claim, S::Submitted, false},
      {S::Unknown, Claim, S::Unknown, false},
      {S::Failed, Claim, S::Failed, false},
      {S::Cancelled, Claim, S::Cancelled, false},
      {S::Submitting, RecordAccepted, S::Submitted, true},
      {S::Queued, RecordAccepted, S::Queued, false},
      {S::Unknown, RecordAccepted, S::Unknown, false},
      {S::Submitting, RecordUncertain, S::Unknown, true},
      {S::Failed, RecordUncertain, S::Failed, false},
      {S::Submitting, Fail, S::Failed, true},
      {S::Queued, Fail, S::Queued, false},
      {S::Submitted, Fail, S::Submitted, false},
      {S::Submitting, Recover, S::Unknown, true},
      {S::Queued, Recover, S::Queued, false},
      {S::Submitted, Recover, S::Submitted, false},
      {S::Cancelled, Retry, S::Queued, true},
      {S::Unknown, Retry, S::Queued, true},
      {S::Failed, Retry, S::Queued, true},
      {S::Queued, Retry, S::Queued, false},
      {S::Submitting, Retry, S::Submitting, false},
      {S::Submitted, Retry, S::Submitted, false},
      {S::Queued, Cancel, S::Cancelled, true},
      {S::Submitting, Cancel, S::Submitting, false},
      {S::Unknown, Cancel, S::Unknown, false},
      {S::Cancelled, Remove, std::nullopt, true},
      {S::Unknown, Remove, std::nullopt, true},
      {S::Failed, Remove, std::nullopt, true},
      {S::Queued, Remove, S::Queued, false},
      {S::Submitting, Remove, S::Submitting, false},
      {S::Submitted, Remove, S::Submitted, false},
  };
  for (const auto& r : rows) {
    QueueState q;
    const std::string id = add(q);
    // A second Queued job shows that an operation keeps to its own job. It matters most for
    // Recover, which takes no id and goes through the whole queue.
    const std::string other = add(q);
    PrintJob& j = q.jobs[0];
    j.status = r.from;
    // Values that differ from a new job's, so the checks below can tell a field that was cleared
    // from one that was kept.
    j.attempts = 3;
    j.error = "old error";
    j.spool_job_id = 77;
    const QueueState before = q;
    bool changed = false;
    switch (r.op) {
      case Claim:
        changed = claim_next_job(q, id).has_value();
        break;
      case RecordAccepted:
        // Called without using a result, so a change is detected by comparing the whole queue with
        // the copy made before.
        record_submission(q, id, Accepted{12});
        changed = q != before;
        break;
      case RecordUncertain:
        record_submission(q, id, Uncertain{"maybe"});
        changed = q != before;
        break;
      case Fail:
        mark_job_failed(q, id, "broken");
        changed = q != before;
        break;
      case Recover:
        changed = recover_interrupted_jobs(q);
        break;
      case Retry:
        changed = retry_job(q, id);
        break;
      case Cancel:
        changed = cancel_job(q, id);
        break;
      case Remove:
        changed = remove_job(q, id);
        break;
    }
    const auto label = std::string(status_text(r.from)) + " op " + std::to_string(r.op);
    EXPECT_EQ(changed, r.changes) << label;
    if (!r.changes) {
      // Compares everything, not just the status: a refused operation must not touch attempts,
      // error or spool id either.
      EXPECT_EQ(q, before) << label;
      continue;
    }
    EXPECT_EQ(q.jobs.back().id, other) << label;  // the other job is never touched
    EXPECT_EQ(q.jobs.back(), before.jobs.back()) << label;
    if (!r.to) {
      EXPECT_EQ(q.jobs.size(), 1u) << label;
      continue;
    }
    const PrintJob& after = q.jobs[0];
    EXPECT_EQ(after.status, *r.to) << label;
    switch (r.op) {
      case Claim:
        // The attempt is counted when the job is claimed, before its outcome is known: 3 becomes
        // 4. The old error goes at the same time.
        EXPECT_EQ(after.attempts, 4u);
        EXPECT_FALSE(after.error);
        break;
      case RecordAccepted:
        EXPECT_EQ(after.spool_job_id, 12);
        EXPECT_FALSE(after.error);
        break;
      case RecordUncertain:
        EXPECT_EQ(after.error, "maybe");
        // An uncertain outcome brings no new spool id, so the earlier 77 stays; an accepted one
        // replaced it with 12.
        EXPECT_EQ(after.spool_job_id, 77);
        break;
      case Fail:
        EXPECT_EQ(after.error, "broken");
        break;
      case Recover:
        EXPECT_EQ(after.error, std::string(kInterruptedText));
        break;
      case Retry:
        // Retry clears the error and spool id but keeps the count, so attempts go on adding up
        // over the job's life.
        EXPECT_EQ(after.attempts, 3u);
        EXPECT_FALSE(after.error);
        EXPECT_FALSE(after.spool_job_id);
        break;
      case Cancel:
        EXPECT_EQ(after.error, "old error");
        break;
      default:
        break;
    }
  }
}

TEST_F(PrintQueueTest, PausedQueueClaimsNothingAndAJobIsClaimedOnlyOnceWithoutRetry) {
  QueueState q;
  const auto id = add(q, 3);
  q.paused = true;
  // Pausing wins even when the job is named by its id, and the refused claim does not count as an
  // attempt.
  EXPECT_FALSE(claim_next_job(q, id));
  EXPECT_EQ(q.jobs[0].attempts, 0u);
  q.paused = false;
  auto sub = claim_next_job(q, id);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->copies, 3);
  EXPECT_EQ(sub->result_path, result);
  EXPECT_EQ(q.jobs[0].attempts, 1u);
  // The first claim moved the job to Submitting, so a second caller gets nothing and the same job
  // is not sent twice.
  EXPECT_FALSE(claim_next_job(q, id));
  record_submission(q, id, Uncertain{"timed out"});
  // An uncertain outcome does not free the job by itself; it takes the retry below, after which
  // the second claim raises attempts to 2.
  EXPECT_FALSE(claim_next_job(q, id));
  EXPECT_TRUE(retry_job(q, id));
  EXPECT_TRUE(claim_next_job(q, id));
  EXPECT_EQ(q.jobs[0].attempts, 2u);
}

TEST_F(PrintQueueTest, DocumentIsCompactJsonWithEveryKeyInOrderAndRoundTrips) {
  QueueState q;
  const auto id = add(q, 2);
  q.jobs[0].ipp_endpoint = "ipp://h/printers/q";
  q.jobs[0].dnp_cut_mode = DnpCutMode::Never;
  // A fixed time, because the document is compared as exact text. The generated id and the
  // temporary path are spliced into the expected text instead.
  q.jobs[0].created_at = "2025-01-02T03:04:05+00:00";
  ASSERT_TRUE(save_queue(data.data_dir(), "acct_1", q));
  auto key = queue_document_key(data.data_dir(), "acct_1");
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, (data.data_dir() / "print-queue" / "acct_1.json").string());
  auto text = store::get_setting(data.data_dir() / "print-queue" / "acct_1.json");
  ASSERT_TRUE(text);
  // Fixes the key order as well as the values: "paused" before "jobs" is not alphabetical, so a
  // JSON object that sorts its keys would fail here. Empty optionals are written as null and not
  // left out.
  const std::string expected =
      R"({"paused":false,"jobs":[{"id":")" + id + R"(","result_path":")" + result.string() +
      R"(","printer":"Printer A","copies":2,"fit":"fit","paper":"photo4x6","color_management":false,)"
      R"("icc_profile":null,"color":{"red":0,"green":0,"blue":0,"contrast":100,"gamma":100},)"
      R"("calibration":{"bleed":0,"fine_horizontal":0,"fine_vertical":0},"ipp_endpoint":"ipp://h/printers/q",)"
      R"("dnp_cut_mode":"never","status":"queued","attempts":0,"spool_job_id":null,"error":null,)"
      R"("created_at":"2025-01-02T03:04:05+00:00"}]})";
  EXPECT_EQ(*text, expected);
  auto back = load_queue(data.data_dir(), "acct_1");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, q);
}

TEST_F(PrintQueueTest, ReaderDefaultsOptionalKeysAndRefusesBadDocuments) {
  // Leaves out keys such as fit, paper and color to test their defaults. The unknown key "extra"
  // is ignored, and "copies":0 also serves as the place where the bad variants below are put in.
  const std::string minimal =
      R"({"paused":true,"jobs":[{"id":"a","result_path":"/r.png","printer":"P","status":"unknown","attempts":2,)"
      R"("created_at":"x","copies":0,"extra":1}]})";
  auto q = parse_queue(minimal);
  ASSERT_TRUE(q) << q.error().text;
  EXPECT_TRUE(q->paused);
  const PrintJob& j = q->jobs[0];
  EXPECT_EQ(j.copies, 0);  // range checked at creation only
  EXPECT_EQ(j.fit, PrintFit::Fit);
  EXPECT_EQ(j.paper, PrintPaper::DriverDefault);
  EXPECT_FALSE(j.ipp_endpoint);
  EXPECT_FALSE(j.dnp_cut_mode);
  EXPECT_EQ(j.color, print::ColorAdjustments{});
  EXPECT_EQ(j.status, JobStatus::Unknown);

  // Replaces the first occurrence; the text must be present, since std::string::replace throws
  // when find returned npos.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = minimal;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string bad[] = {
      with(R"("attempts":2,)", ""),                           // required key missing
      with(R"("paused":true,)", ""),                          // queue key missing
      with(R"("status":"unknown")", R"("status":"done")"),    // unknown status
      with(R"("copies":0)", R"("copies":256)"),               // out of range for 8 bits
      with(R"("copies":0)", R"("copies":1.0)"),               // not an integer
      with(R"("copies":0)", R"("copies":"1")"),               // wrong type
      with(R"("copies":0)", R"("paper":"a3")"),               // unknown enum
      with(R"("copies":0)", R"("color":{"red":40000})"),      // outside 16 bits
      with(R"("copies":0)", R"("color":{"red":1,"red":2})"),  // repeated member
      with(R"("copies":0)", R"("color":[1])"),
      "{\"paused\":false,\"jobs\":[",
  };
  for (const auto& b : bad) EXPECT_FALSE(parse_queue(b)) << b;
  // Looks for the type name in the message, so that the error tells which part of the document was
  // malformed.
  auto e = parse_queue(with(R"("copies":0)", R"("color":5)"));
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().text.find("struct ColorAdjustments"), std::string::npos) << e.error().text;
}

TEST_F(PrintQueueTest, AccountIdsAndDocumentLimits) {
  // A dot and an empty id are refused, and so are 101 characters; the id becomes a file name in
  // the queue folder.
  EXPECT_EQ(load_queue(data.data_dir(), "a.b").error().text, "Invalid account ID");
  EXPECT_EQ(load_queue(data.data_dir(), "").error().text, "Invalid account ID");
  EXPECT_EQ(save_queue(data.data_dir(), std::string(101, 'a'), {}).error().text, "Invalid account ID");
  // 100 characters is still allowed. An account without a stored document loads as an empty queue,
  // not as an error.
  auto empty = load_queue(data.data_dir(), std::string(100, 'a'));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, QueueState{});

  std::string huge = R"({"paused":false,"jobs":[]})";
  // Trailing blanks keep the JSON valid, so only the size limit can cause the refusal.
  huge += std::string(kMaxDocumentBytes, ' ');
  ASSERT_TRUE(store::put_setting(data.data_dir() / "print-queue" / "big.json", huge));
  EXPECT_EQ(load_queue(data.data_dir(), "big").error().text, "Print queue too large");
}

TEST_F(PrintQueueTest, RemovingJobsUnderAFolderComparesWholeComponents) {
  QueueState q;
  for (const char* p : {"/res/acct/ev1/a/result.png", "/res/acct/ev10/b/result.png", "/res/acct/ev1", "/other/x.png"}) {
    add(q);
    // Set directly, because enqueue_job would refuse paths that do not exist.
    q.jobs.back().result_path = p;
  }
  // A job being submitted is removed too: its status does not protect it here, unlike with
  // remove_job.
  q.jobs[0].status = JobStatus::Submitting;
  // Two go: the file inside ev1 and the path that is ev1 itself, with the folder's trailing slash
  // making no difference. ev10 starts with the same characters but is another component and stays.
  EXPECT_EQ(remove_jobs_under(q, "/res/acct/ev1/"), 2u);
  ASSERT_EQ(q.jobs.size(), 2u);
  EXPECT_EQ(q.jobs[0].result_path, "/res/acct/ev10/b/result.png");
}

// A job saved on the GUI thread while the worker holds a claimed job survives the worker's save.
TEST_F(PrintQueueTest, ConcurrentWritersThroughModifyQueueLoseNothing) {
  const auto dir = data.data_dir();
  std::string first;
  ASSERT_TRUE(modify_queue(dir, "acct", [&](QueueState& q) -> core::Result<bool> {
    first = add(q);
    return true;
  }));
  // The two threads change different things, a counter and the job list, but both live in one
  // document. Load, change and save must act as one step; otherwise a writer would save an older
  // copy over the other's work.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      auto s = modify_queue(dir, "acct", [&](QueueState& q) -> core::Result<bool> {
        // New jobs are added at the end, so index 0 remains the first job while the other thread
        // adds.
        q.jobs[0].attempts += 1;
        return true;
      });
      ASSERT_TRUE(s);
    }
  });
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(modify_queue(dir, "acct", [&](QueueState& q) -> core::Result<bool> {
      add(q);
      return true;
    }));
  // The final load must wait for the worker, or its last increments could be missing.
  worker.join();
  auto q = load_queue(dir, "acct");
  ASSERT_TRUE(q);
  // 1 first job plus 50 added, and 50 increments: a single lost write would make one of the two
  // numbers smaller.
  EXPECT_EQ(q->jobs.size(), 51u);
  EXPECT_EQ(q->jobs[0].attempts, 50u);
}

}  // namespace
