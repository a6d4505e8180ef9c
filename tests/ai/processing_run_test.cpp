// The back-end steps of an AI job against the fake back end: staging and submission, the lookup by
// idempotency key, polling with the output download, the AI Result and its hand-off, the run loop
// on a clock of the test's own, and a run cut off by a kill at the moments that matter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "ai/ai_settings.h"
#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "ai/processing_remote.h"
#include "ai/processing_run.h"
#include "ai_job_fixture.h"
#include "base/fsutil.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "store/store.h"
#include "template_store_fixture.h"
#include "templates/template_sync.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"

namespace {

namespace fs = std::filesystem;
using ai_processing::ProcessingJob;
using ai_processing::StagedCapture;
using Json = nlohmann::json;

// Face counter handed to count_guest_faces. Its fixed answer of one face per photo is why the
// submission tests expect {"guest": 1} in faceCounts whatever the picture shows.
std::expected<std::size_t, std::string> one_face(std::span<const std::uint8_t>) { return 1; }

// Members are built in the order they are declared, and later ones lean on earlier ones: fake
// holds on to backend, client signs in against backend, and folders reads s.root and the data
// folder of s. Moving a member up would use another before it exists.
struct RunFixture {
  ai_job_fixture::JobStore s;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");
  ai_processing::RunFolders folders{s.root, template_sync::templates_root().value(), results::results_folder().value(),
                                    s.data.data_dir()};

  // Stores the template package under kIdA, the template id that job() gives its jobs, so that
  // save_ai_result can find it under templates_root. The check is an EXPECT because an ASSERT
  // returns from its function and cannot be used in a constructor.
  RunFixture() {
    using namespace template_store_fixture;
    auto stored = template_sync::store_template_package(folders.templates_root, "acct", kIdA,
                                                        package_bytes(doc_named(kIdA, "A")));
    EXPECT_TRUE(stored);
  }
  // Makes a job that is ready for staging, with the same JPEG once per shot: job(3) has three
  // Actions and three identical photos. Tests that need a job without face counts call
  // create_processing_job themselves.
  ProcessingJob job(std::size_t shots = 2, std::string style = "pixar") {
    auto j = ai_processing::create_processing_job(s.root, "acct", "event-1", template_store_fixture::kIdA, style,
                                                  std::vector<std::vector<std::uint8_t>>(shots, ai_job_fixture::jpeg()))
                 .value();
    // Without this step stage_captures refuses the job with "Guest face count missing".
    EXPECT_TRUE(ai_processing::count_guest_faces(j, s.root, one_face));
    return j;
  }
  // Reads the job back from the store, so a test can compare what was saved with what it holds in
  // memory. The first value() unwraps the load, the second the optional job inside it.
  ProcessingJob stored(const ProcessingJob& j) const {
    return ai_processing::load_processing_job(s.root, j.account_id, j.id).value().value();
  }
  // Matches by prefix, so the argument decides what is counted: "/api/process-shots/jobs/" takes
  // in status requests for any job, while "/api/process-shots" would count submissions as well.
  int requests_to(const std::string& prefix) const {
    int n = 0;
    for (const auto& r : backend.requests())
      if (r.path.starts_with(prefix)) ++n;
    return n;
  }
  // processed-<n>.png of every Action, as polling leaves them.
  void put_outputs(const ProcessingJob& j) const {
    // The files must hold PNG data, because save_ai_result looks at the content and refuses a JPEG
    // under the same name as an invalid Action.
    auto png = ai_job_fixture::png();
    for (std::size_t i = 0; i < j.shot_count; ++i)
      std::ofstream(ai_settings::processed_image_path(j, s.root, i).value(), std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // A job whose two Actions were accepted and collected, with its AI Result saved.
  ProcessingJob saved_result_job() {
    // Remote ids and receipts are filled in by hand, so this job reaches "result-ready" without a
    // submission or a poll. Both ids are needed, since saving refuses a job with an Action that
    // was not accepted; the second receipt may stay empty.
    auto j = job(2);
    j.remote_job_ids = {"remote-1", "remote-2"};
    j.processing_receipts = {"receipt-1", {}};
    put_outputs(j);
    auto saved =
        ai_processing::save_ai_result(j, s.root, folders.templates_root, folders.results_folder, client.origin);
    EXPECT_TRUE(saved) << saved.error();
    return j;
  }
  std::vector<upload_queue::UploadJob> uploads() const {
    return upload_queue::load_queue(folders.data_folder, "acct").value().jobs;
  }
};

// A clock that only moves when the run sleeps (or when the test moves it).
struct StepClock {
  // Starts at the clock's epoch, so t minus a default time_point is the whole time the run has
  // slept or been moved forward.
  std::chrono::steady_clock::time_point t{};
  std::function<void()> on_sleep;
  int sleeps = 0;
  // Both functions keep a pointer to this StepClock, so it has to outlive the run and stay where
  // it is.
  ai_processing::RunClock clock() {
    return {[this] { return t; },
            [this](std::chrono::milliseconds d) {
              t += d;
              ++sleeps;
              // Called after t and sleeps have moved on, so a hook that compares sleeps with 7
              // acts at the end of the seventh slice.
              if (on_sleep) on_sleep();
            }};
  }
};

TEST(AiSubmission, BodyStageAndReceipt) {
  RunFixture f;
  f.fake.script_statuses({"processing"});
  auto j = f.job(2);
  auto id = ai_processing::submit_processing_job(f.client, f.s.root, j);
  ASSERT_TRUE(id) << id.error();
  // The call can succeed without an id, so the result and the optional inside it are checked one
  // after the other.
  ASSERT_TRUE(*id);
  EXPECT_EQ(j.status, "processing");
  // Stage names count Actions from 1, while the arrays and the shotIndex sent to the back end
  // count from 0: accepted-action-1 goes with remote_job_ids[0] and shotIndex 0.
  EXPECT_EQ(j.stage, "accepted-action-1");
  EXPECT_EQ(j.remote_job_ids[0], **id);
  EXPECT_EQ(j.processing_receipts[0], "receipt-" + **id);
  EXPECT_EQ(f.fake.captures_staged(), 2);  // every Action's capture is staged before the submission
  const Json body = f.fake.jobs().at(0).body;
  EXPECT_EQ(body["shotIndex"], 0);
  EXPECT_EQ(body["totalShots"], 2);
  EXPECT_EQ(body["async"], true);
  EXPECT_EQ(body["idempotencyKey"], j.idempotency_keys[0]);
  EXPECT_EQ(body["faceCounts"], (Json{{"guest", 1}}));
  EXPECT_FALSE(body.contains("referenceCaptureId"));
  // Compares the whole job, so a field that submission changed in memory but did not save would
  // show up here.
  EXPECT_EQ(f.stored(j), j);
  // keys go out in byte order
  for (const auto& r : f.backend.requests())
    if (r.path == "/api/process-shots") {
      EXPECT_EQ(r.body.find("{\"async\":true,\"captureId\":"), 0u);
    }
}

TEST(AiSubmission, ReferenceMergeSendsTheReferenceAndBothCounts) {
  RunFixture f;
  ai_job_fixture::store_references("acct", 2);
  auto j = f.job(2, "realistic");
  // Has to run before the submission, because staging uploads the reference along with each guest
  // photo: 2 Actions with 2 pictures each give the 4 captures expected below.
  ASSERT_TRUE(ai_settings::prepare_reference_merge(j, f.s.root, ai::account_ai_folder("acct").value()));
  ASSERT_TRUE(ai_processing::submit_processing_job(f.client, f.s.root, j));
  EXPECT_EQ(f.fake.captures_staged(), 4);  // a guest capture and a reference per Action
  const Json body = f.fake.jobs().at(0).body;
  EXPECT_EQ(body["faceCounts"], (Json{{"guest", 1}, {"host", 1}}));
  ASSERT_TRUE(j.reference_capture_ids[0]);
  EXPECT_EQ(body["referenceCaptureId"], j.reference_capture_ids[0]->id);
  EXPECT_EQ(body["styleMode"], "realistic");
}

// A staged capture is used again until it is 45 minutes old (45 × 60 × 1000 = 2,700,000 ms). The
// first two rows sit one millisecond apart on either side of that limit, which itself already
// counts as too old.
TEST(AiSubmission, CaptureFreshnessTable) {
  struct Case {
    const char* what;
    std::int64_t age_ms;  // negative: stamped in the future
    bool uploaded_again;
  };
  const std::vector<Case> cases = {
      {"2,699,999 ms old", 2'699'999, false}, {"2,700,000 ms old", 2'700'000, true}, {"in the future", -5, true}};
  for (const auto& c : cases) {
    RunFixture f;
    // A fixed time makes the ages exact to the millisecond. The row with age -5 stamps its capture
    // at now + 5, which is later than the clock and is not trusted as fresh.
    const std::int64_t now = 1'800'000'000'000;
    ai_processing::set_wall_clock_for_tests([&] { return now; });
    auto j = f.job(1);
    j.capture_ids = {StagedCapture{"capture-old", now - c.age_ms}};
    ASSERT_TRUE(ai_processing::save_processing_job(j, f.s.root));
    auto id = ai_processing::submit_processing_job(f.client, f.s.root, j);
    // The test clock refers to the local variable now, so it is taken out before that variable
    // goes out of scope at the end of the round.
    ai_processing::set_wall_clock_for_tests({});
    // The job has one shot, so a new upload shows as exactly one staged capture and a reused id as
    // none.
    EXPECT_EQ(f.fake.captures_staged(), c.uploaded_again ? 1 : 0) << c.what;
    if (!c.uploaded_again) {
      // the fake knows no such capture: the refusal marks the submission uncertain
      ASSERT_FALSE(id) << c.what;
      EXPECT_EQ(j.status, "reconciling");
    } else {
      EXPECT_TRUE(id) << c.what;
    }
  }
}

TEST(AiSubmission, RefusalsBeforeAnyRequest) {
  RunFixture f;
  // The first entry begins like a JPEG but stops after two bytes; the second is a complete
  // signature of another picture format. Both are turned down by their leading bytes, before a
  // request is made, as the zero count below shows.
  const std::vector<std::vector<std::uint8_t>> bad = {{0xFF, 0xD8}, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}};
  for (const auto& b : bad) {
    auto id = ai_processing::upload_capture(f.client, b);
    ASSERT_FALSE(id);
    EXPECT_EQ(api::api_error_display(id.error()), "Capture must be JPEG or PNG");
  }
  EXPECT_EQ(f.requests_to("/api/face-swap/capture"), 0);
  // capture ids: "capture-" alone is taken, "capture" and one with a blank are not
  for (auto [reply, ok] :
       std::vector<std::pair<std::string, bool>>{{"capture-", true}, {"capture", false}, {"capture- x", false}}) {
    // Registers the route again for each reply. The handler copies reply, because the back end
    // holds the handler beyond this round of the loop.
    f.backend.route("POST", "/api/face-swap/capture", [reply](const fakes::FakeRequest&) {
      return fakes::FakeReply::json(200, Json{{"captureId", reply}});
    });
    auto id = ai_processing::upload_capture(f.client, ai_job_fixture::jpeg());
    EXPECT_EQ(id.has_value(), ok) << reply;
    if (!ok) {
      EXPECT_EQ(api::api_error_display(id.error()), "Capture ID missing");
    }
  }
  // a job that still misses a face count is not staged
  auto j = ai_processing::create_processing_job(f.s.root, "acct", "event-1", template_store_fixture::kIdA, "pixar",
                                                {ai_job_fixture::jpeg()})
               .value();
  EXPECT_EQ(ai_processing::stage_captures(f.client, f.s.root, j).error(), "Guest face count missing");
}

TEST(AiSubmission, FailedAnswerIsUncertainAndTheNextStagingLooksUpFirst) {
  RunFixture f;
  auto j = f.job(1);
  // The error text is 2,100 characters long so that the limit shows: the job keeps the first 2,000
  // of them in its error field.
  f.backend.fault("POST", "/api/process-shots", fakes::Fault::status(409, Json{{"error", std::string(2100, 'x')}}));
  auto failed = ai_processing::submit_processing_job(f.client, f.s.root, j);
  ASSERT_FALSE(failed);
  EXPECT_EQ(j.status, "reconciling");
  EXPECT_EQ(j.stage, "submission-uncertain");
  EXPECT_EQ(j.error->size(), 2000u);
  EXPECT_EQ(f.stored(j), j);
  // the back end never created it: the lookup finds nothing and the Action goes again
  const int lookups = f.fake.lookups();
  // The job is still "reconciling", so this one call does two things: it asks for the Action's
  // key, then submits again because the answer is that no such job exists. Success also clears the
  // error left by the first try.
  auto again = ai_processing::submit_processing_job(f.client, f.s.root, j);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(f.fake.lookups(), lookups + 1);
  EXPECT_EQ(j.status, "processing");
  EXPECT_FALSE(j.error);
}

TEST(AiSubmission, LostReplyIsFoundAgainByItsKey) {
  RunFixture f;
  f.fake.script_statuses({"processing"});
  auto j = f.job(2);
  // The fake takes the submission but its answer does not arrive. The remote job therefore exists
  // while this side has no id for it, and sending the Action again blindly would create a second
  // one.
  f.fake.drop_submission_replies(1);
  auto lost = ai_processing::submit_processing_job(f.client, f.s.root, j);
  ASSERT_FALSE(lost);
  EXPECT_EQ(j.status, "reconciling");
  // a review is needed before anything is staged again; the lookup settles it
  ASSERT_TRUE(ai_processing::reconcile_processing_job(f.client, f.s.root, j));
  EXPECT_EQ(j.status, "processing");
  EXPECT_EQ(j.stage, "lookup");
  ASSERT_TRUE(j.remote_job_ids[0]);
  auto next = ai_processing::submit_processing_job(f.client, f.s.root, j);
  ASSERT_TRUE(next) << next.error();
  // The lookup recorded an id for Action 1, so the submission moves on to Action 2 instead of
  // repeating the first.
  EXPECT_EQ(j.stage, "accepted-action-2");
  // The lost reply must not cost a second submission: each key, including the one whose answer was
  // dropped, was sent exactly once.
  for (const auto& [key, n] : f.fake.submissions_by_key()) {
    EXPECT_EQ(n, 1) << key;
  }
}

// Reconciliation of a three-Action job whose lookups answer per Action.
TEST(AiReconciliation, OutcomeTable) {
  struct Case {
    const char* what;
    std::vector<Json> answers;
    // Remote ids the job already holds before the lookup. In the second row Action 2 has
    // "remote-2" but its lookup says not_found; that contradiction leaves the job "reconciling"
    // even though Action 1 is found to be working.
    std::vector<std::optional<std::string>> recorded;
    std::optional<std::string> error;
    // Decides the outcome when no Action is known to the back end. A missing count together with
    // an error gives "failed", since the preparation did not finish; a missing count without an
    // error, or an error with complete counts, gives "queued".
    bool counts_complete;
    std::string status;  // "" : the reconciliation fails with `failure`
    std::string failure;
  };
  const Json found{{"status", "processing"}, {"jobId", "remote-1"}};
  const Json none{{"status", "not_found"}};
  const std::vector<Case> cases = {
      {"one accepted", {found, none, none}, {{}, {}, {}}, {}, true, "processing", ""},
      {"an id the back end does not know", {found, none, none}, {{}, "remote-2", {}}, {}, true, "reconciling", ""},
      {"uncertain wins over failed",
       {Json{{"status", "failed"}, {"jobId", "r1"}}, Json{{"status", "reconciliation_required"}}, none},
       {{}, {}, {}},
       {},
       true,
       "reconciling",
       ""},
      {"nothing known, counts complete", {none, none, none}, {{}, {}, {}}, "AI preparation: x", true, "queued", ""},
      {"nothing known, no error", {none, none, none}, {{}, {}, {}}, {}, false, "queued", ""},
      {"nothing known, error and a count missing",
       {none, none, none},
       {{}, {}, {}},
       "AI preparation: x",
       false,
       "failed",
       ""},
      {"remote failure",
       {Json{{"status", "aborted"}, {"jobId", "r1"}}, none, none},
       {{}, {}, {}},
       {},
       true,
       "failed",
       ""},
      {"completed is not a lookup status",
       {Json{{"status", "completed"}}, none, none},
       {{}, {}, {}},
       {},
       true,
       "",
       "Unexpected AI lookup status: completed"},
      {"no status", {Json{{"jobId", "r1"}}, none, none}, {{}, {}, {}}, {}, true, "", "AI lookup status missing"},
      {"status without a usable id",
       {Json{{"status", "queued"}, {"jobId", "a b"}}, none, none},
       {{}, {}, {}},
       {},
       true,
       "",
       "AI lookup job ID missing"},
  };
  for (const auto& c : cases) {
    RunFixture f;
    auto j = f.job(3);
    j.remote_job_ids = c.recorded;
    j.error = c.error;
    // Takes away the count of the third Action only; one gap is enough to make the counts
    // incomplete.
    if (!c.counts_complete) j.guest_face_counts[2].reset();
    ASSERT_TRUE(ai_processing::save_processing_job(j, f.s.root));
    const ProcessingJob before = j;
    // Answers are picked by the key in the request, not by the order of requests, so the table
    // holds whichever Action is looked up first. A key that belongs to no Action gets not_found.
    f.backend.route("GET", "/api/desktop/ai-jobs/lookup", [&](const fakes::FakeRequest& r) {
      const std::string key = r.params.at("key");
      for (std::size_t i = 0; i < 3; ++i)
        if (key == j.idempotency_keys[i]) return fakes::FakeReply::json(200, c.answers[i]);
      return fakes::FakeReply::json(200, none);
    });
    auto done = ai_processing::reconcile_processing_job(f.client, f.s.root, j);
    if (c.status.empty()) {
      ASSERT_FALSE(done) << c.what;
      EXPECT_EQ(done.error(), c.failure) << c.what;
      // An answer that cannot be used must change nothing, in memory or in the store. In the row
      // with "completed" the first lookup fails, and the job keeps the status and stage it had
      // before.
      EXPECT_EQ(j, before) << c.what;
      EXPECT_EQ(f.stored(j), before) << c.what;
    } else {
      ASSERT_TRUE(done) << c.what << ": " << done.error();
      EXPECT_EQ(j.status, c.status) << c.what;
      EXPECT_EQ(j.stage, "lookup") << c.what;
      // Reconciliation settles status and stage but leaves the error text alone: a job that goes
      // back to "queued" keeps "AI preparation: x", and one that failed remotely still has no
      // error.
      EXPECT_EQ(j.error, c.error) << c.what;
    }
  }
}

TEST(AiReconciliation, KeysAndFinalJobs) {
  RunFixture f;
  auto j = f.job(1);
  j.status = "result-ready";
  ASSERT_TRUE(ai_processing::reconcile_processing_job(f.client, f.s.root, j));
  // A job with its result ready is final, so reconciling it succeeds without asking the back end.
  EXPECT_EQ(f.fake.lookups(), 0);
  // The key becomes part of the request path, so its characters matter. This one uses the
  // punctuation that is let through; a slash or a blank fails the path check before sending, and
  // the count of lookups therefore stays at 1.
  EXPECT_TRUE(ai_processing::lookup_ai_job(f.client, "acct", "a:b.c_d~e-1"));
  for (const char* bad : {"has/slash-key", "has blank key"}) {
    auto refused = ai_processing::lookup_ai_job(f.client, "acct", bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(api::api_error_display(refused.error()), "only /api/* paths are allowed");
  }
  EXPECT_EQ(f.fake.lookups(), 1);
}

TEST(AiPolling, DownloadsStoresPngAndCountsFilesOnDisk) {
  RunFixture f;
  f.fake.script_statuses({"succeeded"});
  const auto delivered = ai_job_fixture::jpeg();
  f.fake.set_output(std::string(delivered.begin(), delivered.end()));
  auto j = f.job(2);
  ASSERT_TRUE(ai_processing::submit_processing_job(f.client, f.s.root, j));
  auto ready = ai_processing::poll_processing_job(f.client, f.s.root, j);
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_EQ(*ready, 1u);  // Action 2 has no remote job yet: skipped, not counted
  EXPECT_EQ(j.stage, "downloaded-action-1");
  const auto out = ai_settings::processed_image_path(j, f.s.root, 0).value();
  auto bytes = fsutil::read_file(out).value();
  EXPECT_EQ(bytes.substr(1, 3), "PNG");  // a JPEG delivered is stored as PNG data
  EXPECT_FALSE(fs::exists(out.parent_path() / "processed-1.tmp"));
  ASSERT_TRUE(ai_processing::submit_processing_job(f.client, f.s.root, j));
  // Counted after the second submission and before the second poll, so the difference of one
  // belongs to Action 2 alone.
  const int statuses = f.requests_to("/api/process-shots/jobs/");
  ASSERT_EQ(ai_processing::poll_processing_job(f.client, f.s.root, j).value(), 2u);
  EXPECT_EQ(f.requests_to("/api/process-shots/jobs/"), statuses + 1);  // Action 1's file counts without a request
  EXPECT_EQ(j.stage, "images-ready");
  // With both files on disk a further pass has nothing to fetch. Overwriting the stage first
  // proves that such a pass still sets "images-ready" instead of leaving whatever was there.
  j.stage = "other";
  ASSERT_EQ(ai_processing::poll_processing_job(f.client, f.s.root, j).value(), 2u);
  EXPECT_EQ(j.stage, "images-ready");
}

TEST(AiPolling, AnOutputDeclaringAHugePictureIsRefusedBeforeItsPixels) {
  // 8,000 × 8,000 RGBA would take 256 MB; the AI output may take at most 200 MiB decoded.
  RunFixture f;
  f.fake.script_statuses({"succeeded"});
  // 8,000 × 8,000 × 4 bytes is 256,000,000, above the limit of 200 × 1,048,576 = 209,715,200
  // bytes.
  f.fake.set_output(ai_job_fixture::png_declaring(8000, 8000));
  auto j = f.job(1);
  ASSERT_TRUE(ai_processing::submit_processing_job(f.client, f.s.root, j));
  auto pass = ai_processing::poll_processing_job(f.client, f.s.root, j);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error(), "Image dimensions exceed the decoding limit");
  EXPECT_FALSE(fs::exists(ai_settings::processed_image_path(j, f.s.root, 0).value()));
  // The refusal fails the pass, not the job: the store still has it as accepted and processing,
  // without an output file.
  EXPECT_EQ(f.stored(j).stage, "accepted-action-1");
  EXPECT_EQ(f.stored(j).status, "processing");
}

TEST(AiPolling, AnswerTable) {
  struct Case {
    const char* what;
    Json answer;  // for Action 1; "@photo" stands for the expected output path
    std::string failure;
    // An answer that is not understood, or an output path that is not the expected one, fails the
    // pass and leaves the job "processing". Only the back end's own "failed" or "canceled" ends
    // the job.
    std::string status_after;
  };
  const std::vector<Case> cases = {
      {"completed", Json{{"status", "completed"}}, "Unexpected AI processing status", "processing"},
      {"capital letter", Json{{"status", "Succeeded"}}, "Unexpected AI processing status", "processing"},
      {"blanks", Json{{"status", " succeeded "}}, "Unexpected AI processing status", "processing"},
      {"another account's output", Json{{"status", "succeeded"}, {"photo", "/api/ai-output/other/x/image"}},
       "Unexpected AI output URL", "processing"},
      {"a query on the output", Json{{"status", "succeeded"}, {"photo", "@photo?x=1"}}, "Unexpected AI output URL",
       "processing"},
      {"failed with a text", Json{{"status", "failed"}, {"error", "No face found"}}, "No face found", "failed"},
      {"canceled without a text", Json{{"status", "canceled"}}, "AI processing failed", "failed"},
  };
  for (const auto& c : cases) {
    RunFixture f;
    auto j = f.job(2);
    // Ids set by hand give the poll two Actions to ask about without any submission.
    j.remote_job_ids = {"remote-1", "remote-2"};
    j.status = "processing";
    ASSERT_TRUE(ai_processing::save_processing_job(j, f.s.root));
    int asked = 0;
    f.backend.route("GET", "/api/process-shots/jobs/([^/]+)", [&](const fakes::FakeRequest&) {
      ++asked;
      Json a = c.answer;
      // substr(6) drops the six characters of "@photo" and keeps the rest, so "@photo?x=1" becomes
      // "/api/ai-output/acct/remote-1/image?x=1": the right path with a query added.
      if (a.contains("photo") && a["photo"].get<std::string>().starts_with("@photo"))
        a["photo"] = "/api/ai-output/acct/remote-1/image" + a["photo"].get<std::string>().substr(6);
      return fakes::FakeReply::json(200, a);
    });
    auto pass = ai_processing::poll_processing_job(f.client, f.s.root, j);
    ASSERT_FALSE(pass) << c.what;
    EXPECT_EQ(pass.error(), c.failure) << c.what;
    EXPECT_EQ(asked, 1) << c.what;  // Action 2 is not asked after Action 1 failed the pass
    EXPECT_EQ(f.stored(j).status, c.status_after) << c.what;
    if (c.status_after == "failed") {
      EXPECT_EQ(j.stage, "failed-action-1") << c.what;
    }
    EXPECT_EQ(f.fake.downloads(), 0) << c.what;
  }
}

TEST(AiResult, SaveRefusalsAndHandOffOnce) {
  RunFixture f;
  f.fake.script_statuses({"succeeded"});
  auto j = f.job(2);
  // One Action without a remote id is enough to refuse the save, and this is found before the
  // outputs matter, since none has been written yet.
  j.remote_job_ids = {"remote-1", {}};
  auto refused =
      ai_processing::save_ai_result(j, f.s.root, f.folders.templates_root, f.folders.results_folder, f.client.origin);
  EXPECT_EQ(refused.error(), "Every AI Action must be accepted before saving Result");
  j.remote_job_ids = {"remote-1", "remote-2"};
  // The first receipt is left empty on purpose, to show that the upload takes the first one that
  // exists and not simply that of Action 1.
  j.processing_receipts = {{}, "receipt-of-2"};
  j.status = "processing";
  const auto out1 = ai_settings::processed_image_path(j, f.s.root, 0).value();
  const auto out2 = ai_settings::processed_image_path(j, f.s.root, 1).value();
  auto png = ai_job_fixture::png();
  auto jpeg = ai_job_fixture::jpeg();
  std::ofstream(out1, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  // JPEG data under the output name of Action 2. Action 1 is valid, so the message has to name
  // Action 2.
  std::ofstream(out2, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  EXPECT_EQ(
      ai_processing::save_ai_result(j, f.s.root, f.folders.templates_root, f.folders.results_folder, f.client.origin)
          .error(),
      "Processed Action 2 is invalid");
  // The failed save left the job short of "result-ready", so there is nothing to hand over yet.
  EXPECT_EQ(ai_processing::queue_ai_result_upload(j, f.folders.results_folder, f.folders.data_folder).error(),
            "AI Result is not ready for upload");
  std::ofstream(out2, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(png.data()), png.size());
  auto saved =
      ai_processing::save_ai_result(j, f.s.root, f.folders.templates_root, f.folders.results_folder, f.client.origin);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->id, j.id);
  EXPECT_EQ(saved->printId, j.print_id);
  EXPECT_EQ(j.status, "result-ready");
  EXPECT_EQ(j.stage, "result-saved");
  EXPECT_EQ(ai_processing::queue_ai_result_upload(j, f.folders.results_folder, f.folders.data_folder).value(), true);
  // Handing over again is not an error: it answers false and adds nothing, which lets a resumed
  // run repeat this step.
  EXPECT_EQ(ai_processing::queue_ai_result_upload(j, f.folders.results_folder, f.folders.data_folder).value(), false);
  auto uploads = f.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].mode, "ai");
  EXPECT_EQ(uploads[0].processing_receipt, "receipt-of-2");  // the first receipt present
  EXPECT_EQ(uploads[0].ai_job_ids, (std::vector<std::string>{"remote-1", "remote-2"}));
  ProcessingJob other = j;
  // The id still matches the saved result but the share code does not. Both belong to the
  // identity, so the changed copy is refused.
  other.share_code = "ZZZZZZZZZZZZZZZZZZZZZ";
  EXPECT_EQ(ai_processing::queue_ai_result_upload(other, f.folders.results_folder, f.folders.data_folder).error(),
            "Local AI Result identity mismatch");
}

TEST(AiResult, HandOffKeepsTheUploadWorkersChanges) {
  // The upload worker changes the same queue document while the hand-off runs; both change it
  // under the queue's lock, so none of the worker's changes is saved over.
  RunFixture f;
  auto j = f.saved_result_job();
  // Holds the worker back until the hand-off is about to start, so that the two overlap.
  std::atomic<bool> go{false};
  std::thread worker([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(upload_queue::update_queue(f.folders.data_folder, "acct", [&](upload_queue::UploadQueue& q) {
        upload_queue::UploadJob other;
        other.id = "photo-" + std::to_string(i);
        other.status = "uploading";
        q.jobs.push_back(other);
        return true;
      }));
  });
  go = true;
  auto queued = ai_processing::queue_ai_result_upload(j, f.folders.results_folder, f.folders.data_folder);
  // Joined before the first ASSERT: an ASSERT that fails returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  worker.join();
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_TRUE(*queued);
  auto uploads = f.uploads();
  // 40 entries from the worker and one from the hand-off. A smaller number would mean that one
  // side had saved an older copy over the other's change.
  EXPECT_EQ(uploads.size(), 41u);
  EXPECT_EQ(std::count_if(uploads.begin(), uploads.end(), [](const auto& u) { return u.mode == "ai"; }), 1);
}

// ---- the run loop ----

TEST(AiRunLoop, FullRunReportsEveryStepAndQueuesOneUpload) {
  RunFixture f;
  auto j = f.job(2);
  StepClock clock;
  // Collects the stage at each report. A poll pass that changes nothing still reports, which is
  // why "accepted-action-2" appears twice, and the hand-off reports a job whose stage is still
  // "result-saved".
  std::vector<std::string> stages;
  std::atomic<bool> stop{false};
  auto run = ai_processing::ai_run_loop(
      f.client, f.folders, j, stop, [&](const ProcessingJob& p) { stages.push_back(p.stage); }, clock.clock());
  ASSERT_TRUE(run) << run.error();
  // two submissions, a poll pass that finds both still working, one that downloads both, save, hand-off
  EXPECT_EQ(stages, (std::vector<std::string>{"accepted-action-1", "accepted-action-2", "accepted-action-2",
                                              "images-ready", "result-saved", "result-saved"}));
  EXPECT_EQ(clock.sleeps, 30);  // one pause of 30 slices between the two passes
  EXPECT_EQ(j.status, "result-ready");
  auto uploads = f.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].ai_job_ids.size(), 2u);
  EXPECT_EQ(uploads[0].processing_receipt, j.processing_receipts[0]);
}

TEST(AiRunLoop, StopsAndTimeOutsTable) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    bool accepted;          // every Action has a remote job id already
    bool stop_at_start;     // stop flag set before the call
    int stop_after_slices;  // -1: never
    bool jump_past_deadline_on_poll;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"stop before a submission", false, true, -1, false, "AI run stopped; saved work can resume"},
      {"stop with every Action accepted", true, true, -1, false, "AI run stopped; accepted jobs can resume"},
      {"stop during the poll pause", true, false, 7, false, "AI run stopped; accepted jobs can resume"},
      {"600 s while polling", true, false, -1, false, "AI run timed out; accepted jobs can resume"},
  };
  for (const auto& c : cases) {
    RunFixture f;
    // The remote job never finishes, so a run ends only by the stop flag or the deadline.
    f.fake.script_statuses({"processing"});
    auto j = f.job(1);
    if (c.accepted) {
      ASSERT_TRUE(ai_processing::submit_processing_job(f.client, f.s.root, j));
    }
    // Forgets the submission made just above, so that the check for no requests speaks of the run
    // loop alone.
    f.backend.clear_log();
    std::atomic<bool> stop{c.stop_at_start};
    StepClock clock;
    std::optional<std::chrono::steady_clock::time_point> stopped_at;
    clock.on_sleep = [&] {
      // Raises the flag in the middle of the pause: with 7 the run has slept seven slices and must
      // notice before it finishes the remaining ones. The time is kept to measure how long it
      // takes to react.
      if (c.stop_after_slices >= 0 && clock.sleeps == c.stop_after_slices) {
        stop = true;
        stopped_at = clock.t;
      }
    };
    auto run = ai_processing::ai_run_loop(f.client, f.folders, j, stop, {}, clock.clock());
    ASSERT_FALSE(run) << c.what;
    EXPECT_EQ(run.error(), c.outcome) << c.what;
    if (c.stop_at_start) {
      EXPECT_TRUE(f.backend.requests().empty()) << c.what;
    }
    if (stopped_at) {
      // Allows at most 100 ms of further sleep after the flag is set, so a stop does not wait for
      // the whole pause.
      EXPECT_LE(clock.t - *stopped_at, 100ms) << c.what;
    }
    if (c.outcome.find("timed out") != std::string::npos) {
      // These 600 s pass on the StepClock only; the test itself does not wait for them.
      EXPECT_GE(clock.t - std::chrono::steady_clock::time_point{}, 600s) << c.what;
      EXPECT_EQ(f.stored(j).status, "processing") << c.what;
    }
  }
}

TEST(AiRunLoop, TimeOutInTheSubmitPhase) {
  RunFixture f;
  f.fake.script_statuses({"processing"});
  auto j = f.job(2);
  std::atomic<bool> stop{false};
  StepClock clock;
  // the clock jumps 601 s while the first Action is submitted
  auto run = ai_processing::ai_run_loop(
      f.client, f.folders, j, stop, [&](const ProcessingJob&) { clock.t += std::chrono::seconds(601); }, clock.clock());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "AI run timed out; resume from Processing");
  EXPECT_EQ(f.stored(j).stage, "accepted-action-1");
}

TEST(AiRunLoop, ResultReadyOnlyHandsOverAndFailedNeedsPreparation) {
  RunFixture f;
  auto j = f.saved_result_job();
  f.backend.clear_log();
  int reports = 0;
  std::atomic<bool> stop{false};
  // Runs without a StepClock, as there is nothing to poll and so no pause to skip. The single
  // report is the hand-off.
  ASSERT_TRUE(ai_processing::ai_run_loop(f.client, f.folders, j, stop, [&](const ProcessingJob&) { ++reports; }));
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(f.backend.requests().empty());
  EXPECT_EQ(f.uploads().size(), 1u);

  // Created directly and then marked as a job whose preparation failed. The run loop turns it away
  // without a request, because preparing it again is a separate step.
  auto failed = ai_processing::create_processing_job(f.s.root, "acct", "event-1", template_store_fixture::kIdA, "pixar",
                                                     {ai_job_fixture::jpeg()})
                    .value();
  failed.status = "failed";
  failed.stage = "preflight";
  failed.error = "AI preparation: Face detection is not available";
  auto run = ai_processing::ai_run_loop(f.client, f.folders, failed, stop, {});
  EXPECT_EQ(run.error(), "Retry AI preparation before processing");
  EXPECT_TRUE(f.backend.requests().empty());
}

// ---- restart safety ----

// Runs the job in a child process that the fake back end kills at `kill_on` (the n-th such event),
// then runs it again here to its end.
struct KillCase {
  const char* what;
  // Name of the event as the fake reports it to its hook; nth counts only events of this name,
  // from 1.
  std::string event;
  int nth;
};

// googletest finds this function by its name and prints the description of a case instead of its
// raw bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

class AiRestartSafety : public ::testing::TestWithParam<KillCase> {};

TEST_P(AiRestartSafety, AFreshRunFinishesWithOneRemoteJobPerKeyAndOneUpload) {
  const KillCase c = GetParam();
  RunFixture f;
  f.fake.script_statuses({"succeeded"});
  auto j = f.job(2);
  store::testing::close_store();  // the child opens its own connection

  std::atomic<pid_t> child{-1};
  std::atomic<int> seen{0};
  std::atomic<bool> killed{false};
  f.fake.set_hook([&](const std::string& event) {
    // Once the kill has been sent, further events are let through, so the child is signalled no
    // more than once.
    if (event != c.event || killed) return;
    if (++seen == c.nth) {
      const pid_t pid = child.load();
      // The check matters because child is -1 until the parent has stored the real id, and kill
      // with -1 signals every process the user is allowed to signal.
      if (pid > 0) ::kill(pid, SIGKILL);
      killed = true;
    }
  });
  // The child gets a copy of this process with only the calling thread. Its requests go to the
  // back end in the parent through the origin address, so the hook and the fake's counts used
  // below are the parent's.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child builds a client of its own and takes over the cookie and device token, which keeps
    // it signed in as the same account and device.
    auto client = api::new_client(f.client.origin);
    // _exit leaves without running destructors or exit handlers, so the child does not tear down
    // its copy of the fixture over folders the parent still uses. Codes 3 (no client) and 4 (run
    // failed) appear in the parent's message below.
    if (!client) ::_exit(3);
    client->cookie = f.client.cookie;
    client->device_token = f.client.device_token;
    ProcessingJob mine = j;
    std::atomic<bool> stop{false};
    StepClock clock;
    auto run = ai_processing::ai_run_loop(*client, f.folders, mine, stop, {}, clock.clock());
    ::_exit(run ? 0 : 4);
  }
  child = pid;
  int status = 0;
  // Waits until the child is gone, so the fresh run does not work on the job beside it.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child that ended with an exit code was not killed, which means the chosen moment was never
  // reached and the case would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << c.what << ": the child ended by itself with " << WEXITSTATUS(status);
  // The hook refers to local variables and has done its work; the fresh run is to go through
  // undisturbed.
  f.fake.set_hook({});

  // a fresh run from what the killed one saved
  auto resumed = ai_processing::load_processing_job(f.s.root, "acct", j.id).value().value();
  std::atomic<bool> stop{false};
  StepClock clock;
  auto run = ai_processing::ai_run_loop(f.client, f.folders, resumed, stop, {}, clock.clock());
  ASSERT_TRUE(run) << c.what << ": " << run.error();
  EXPECT_EQ(resumed.status, "result-ready");
  const auto by_key = f.fake.submissions_by_key();
  // Counts both runs together. In the "submitted" case the child dies before it can record the id,
  // so the fresh run must find that job by its key; submitting it again would break this or the
  // count per key.
  EXPECT_EQ(f.fake.jobs().size(), 2u) << c.what;  // one remote job per idempotency key
  for (const auto& key : resumed.idempotency_keys) {
    EXPECT_EQ(by_key.count(key) ? by_key.at(key) : 0, 1) << c.what << ": one submission under " << key;
  }
  // The total of both runs. When the child dies at the second status request it has already
  // fetched the output of Action 1, so the fresh run adds only that of Action 2: 1 + 1 = 2.
  EXPECT_EQ(f.fake.downloads(), 2) << c.what << ": an output on disk is not fetched again";
  auto uploads = f.uploads();
  ASSERT_EQ(uploads.size(), 1u) << c.what;
  EXPECT_EQ(uploads[0].ai_job_ids.size(), 2u);
  EXPECT_TRUE(uploads[0].processing_receipt);
}

// The three moments for a job of two Actions: at the second staged capture, before anything is
// submitted; at the first submission, before its answer arrives; and at the second status request,
// when Action 1 has been collected and Action 2 has not.
INSTANTIATE_TEST_SUITE_P(KillPoints, AiRestartSafety,
                         ::testing::Values(KillCase{"after a staging", "capture", 2},
                                           KillCase{"while the back end holds an accepted submission", "submitted", 1},
                                           KillCase{"after a download", "status", 2}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // description with its blanks cannot serve; the event and its number
                           // give names such as "capture2".
                           std::string n = info.param.event + std::to_string(info.param.nth);
                           return n;
                         });

}  // namespace
