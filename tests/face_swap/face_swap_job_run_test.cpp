// The Face Swap job run against the fake back end: from the capture to the stored Result, resuming
// after a lost submission reply, the remote failure, the poll limit, and the Result file rules.
#include <gtest/gtest.h>

#include <fstream>

#include "base/fsutil.h"
#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_run.h"
#include "face_swap_job_fixture.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_face_swap.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using face_swap_job::FaceSwapJob;
using test_support::kData;
const face_swap_job::RunPolling kQuick{120, std::chrono::milliseconds(0)};

struct RunFixture : face_swap_job_fixture::Backend {
  std::vector<std::uint8_t> photo = face_fixtures::one_person(kData);
  FaceSwapJob job() const { return Backend::job(photo); }
};

TEST(FaceSwapJobRun, FromCaptureToTheStoredResultThenNoMoreRequests) {
  RunFixture r;
  r.fake.script_statuses({"pending", "starting", "processing", "succeeded"});
  r.fake.set_output(std::string("\xFF\xD8\xFF swapped", 11));
  std::vector<std::string> statuses_seen;
  FaceSwapJob job = r.job();
  r.fake.set_hook([&](const std::string& event) {
    if (event == "status") statuses_seen.push_back(r.stored(job).status);
  });
  auto result = face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->filename(), "result.jpg");
  EXPECT_EQ(fsutil::read_file(*result).value(), std::string("\xFF\xD8\xFF swapped", 11));
  // Each status was saved before the next request.
  EXPECT_EQ(statuses_seen, (std::vector<std::string>{"processing", "pending", "starting", "processing"}));
  const FaceSwapJob stored = r.stored(job);
  EXPECT_EQ(stored.status, "result-ready");
  EXPECT_EQ(stored.processing_receipt, "receipt-" + *stored.remote_job_id);
  EXPECT_FALSE(stored.error);

  const int lookups = r.fake.lookups();
  auto again = face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *result);
  EXPECT_EQ(r.fake.lookups(), lookups);
  EXPECT_EQ(r.fake.jobs()[0].polls, 4u);
}

TEST(FaceSwapJobRun, ALostSubmissionReplyIsAdoptedByTheNextRunAndNeverPostedAgain) {
  RunFixture r;
  r.fake.drop_submission_replies(1);
  FaceSwapJob job = r.job();
  auto first = face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick);
  ASSERT_FALSE(first);
  EXPECT_EQ(r.stored(job).status, "submitting");
  EXPECT_FALSE(r.stored(job).remote_job_id);

  FaceSwapJob restarted = r.stored(job);
  auto second = face_swap_job::run_face_swap_job(restarted, r.root, r.client, kQuick);
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(r.fake.jobs().size(), 1u);
  EXPECT_EQ(r.stored(job).remote_job_id, r.fake.jobs()[0].id);
  EXPECT_EQ(r.fake.submissions_by_key().at(job.idempotency_key), 1);
  EXPECT_EQ(r.fake.captures_staged(), 1);
}

TEST(FaceSwapJobRun, RemoteFailureAndPollLimit) {
  {
    RunFixture r;
    r.fake.script_statuses({"processing", "failed"});
    r.fake.set_failure_error("Style rejected");
    FaceSwapJob job = r.job();
    EXPECT_EQ(face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick).error(), "Style rejected");
    EXPECT_EQ(r.stored(job).status, "failed");
    EXPECT_EQ(r.stored(job).error, "Style rejected");
    // A new run polls the same remote job and submits nothing.
    EXPECT_FALSE(face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick));
    EXPECT_EQ(r.fake.submissions_by_key().at(job.idempotency_key), 1);
  }
  {
    RunFixture r;
    r.fake.script_statuses({"starting"});
    FaceSwapJob job = r.job();
    EXPECT_EQ(face_swap_job::run_face_swap_job(job, r.root, r.client, {3, std::chrono::milliseconds(0)}).error(),
              "Face Swap is still processing; resume this job later");
    EXPECT_EQ(r.stored(job).status, "starting");
    EXPECT_EQ(r.fake.jobs()[0].polls, 3u);
  }
}

TEST(FaceSwapJobRun, ResultFileAndAutoUploadRequest) {
  RunFixture r;
  FaceSwapJob job = r.job();
  EXPECT_EQ(face_swap_job::request_face_swap_auto_upload(job, r.root).error(),
            "Face Swap Result is not ready for upload");
  ASSERT_TRUE(face_swap_job::run_face_swap_job(job, r.root, r.client, kQuick));
  ASSERT_TRUE(face_swap_job::request_face_swap_auto_upload(job, r.root));
  EXPECT_TRUE(r.stored(job).auto_upload_requested);
  {
    auto held = face_swap_job::lock_face_swap_job(job.account_id, job.id);  // an upload runs
    FaceSwapJob copy = job;
    EXPECT_EQ(face_swap_job::request_face_swap_auto_upload(copy, r.root).error(), face_swap_job::kJobBusy);
  }
  {
    // The upload recorded its Result after this copy was read: the request refuses on the stored
    // record and never saves the copy over it.
    FaceSwapJob stale = job;
    FaceSwapJob uploaded = r.stored(job);
    uploaded.remote_result_id = "res_9";
    uploaded.status = "uploaded";
    ASSERT_TRUE(face_swap_job::save_face_swap_job(uploaded, r.root));
    EXPECT_EQ(face_swap_job::request_face_swap_auto_upload(stale, r.root).error(),
              "Face Swap Result is not ready for upload");
    EXPECT_EQ(r.stored(job).remote_result_id, "res_9");
    ASSERT_TRUE(face_swap_job::save_face_swap_job(job, r.root));  // back to ready for the checks below
  }

  const fs::path folder = face_swap_job::face_swap_job_folder(r.root, job.account_id, job.id).value();
  job.frame_template_id = "tpl-1";  // a frame chosen, its file not written
  EXPECT_TRUE(face_swap_job::face_swap_result_path(job, r.root).error().is_not_found());
  fs::create_symlink(folder / "result.jpg", folder / "result-framed.png");
  EXPECT_EQ(face_swap_job::face_swap_result_path(job, r.root).error().text,
            "Face Swap Result file is missing or invalid");
}

TEST(FaceSwapJobRun, ResumptionAndAutoUploadPicks) {
  test_support::TempDataDir data;
  const fs::path root = face_swap_job::face_swap_processing_folder().value();
  auto make = [&](const char* id, const char* status, bool remote, bool result_file) {
    FaceSwapJob j;
    j.id = id;
    j.account_id = "acct";
    j.status = status;
    if (remote) j.remote_job_id = "fsjob-1";
    if (result_file) {
      const fs::path folder = face_swap_job::face_swap_job_folder(root, "acct", id).value();
      fs::create_directories(folder);
      std::ofstream(folder / "result.jpg") << "x";
    }
    return j;
  };
  // Newest first: an uploaded one, a ready one with its file, a failed one, a ready one whose file
  // is gone, then one still processing.
  std::vector<FaceSwapJob> jobs = {
      make("00000000-0000-4000-8000-000000000005", "uploaded", true, true),
      make("00000000-0000-4000-8000-000000000004", "result-ready", true, true),
      make("00000000-0000-4000-8000-000000000003", "failed", true, false),
      make("00000000-0000-4000-8000-000000000002", "result-ready", true, false),
      make("00000000-0000-4000-8000-000000000001", "processing", true, false),
  };
  EXPECT_EQ(face_swap_job::job_to_resume(jobs, root), &jobs[3]);
  jobs[3].remote_job_id.reset();
  EXPECT_EQ(face_swap_job::job_to_resume(jobs, root), &jobs[4]);
  jobs[4].status = "captured";
  jobs[4].remote_job_id.reset();
  EXPECT_EQ(face_swap_job::job_to_resume(jobs, root), nullptr);

  std::set<std::string, std::less<>> started;
  EXPECT_EQ(face_swap_job::job_to_auto_upload(jobs, started), nullptr);
  jobs[0].auto_upload_requested = true;  // already in the gallery
  jobs[0].remote_result_id = "res_1";
  jobs[1].auto_upload_requested = true;
  jobs[3].auto_upload_requested = true;
  ASSERT_EQ(face_swap_job::job_to_auto_upload(jobs, started), &jobs[1]);
  started.insert(face_swap_job::auto_upload_key(jobs[1]));
  EXPECT_EQ(face_swap_job::job_to_auto_upload(jobs, started), &jobs[3]);
}

}  // namespace
