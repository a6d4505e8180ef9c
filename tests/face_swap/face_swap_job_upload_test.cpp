// The Face Swap Result's gallery upload against the fake back end: the request, the Result an
// interrupted upload left behind, and two workers asked to upload one job at once.
#include <gtest/gtest.h>

#include <thread>

#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_run.h"
#include "face_swap/face_swap_job_upload.h"
#include "face_swap_job_fixture.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_uploads.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using face_swap_job::FaceSwapJob;
using test_support::kData;

struct UploadFixture : face_swap_job_fixture::Backend {
  fakes::FakeUploads uploads{backend};

  // A job whose Result is stored ("result-ready").
  FaceSwapJob ready_job() {
    FaceSwapJob j = job(face_fixtures::one_person(kData));
    auto result = face_swap_job::run_face_swap_job(j, root, client, {120, std::chrono::milliseconds(0)});
    if (!result) throw std::runtime_error(result.error());
    return j;
  }
};

TEST(FaceSwapUpload, OnePostWithTheResultThenNeverAgain) {
  UploadFixture f;
  FaceSwapJob job = f.ready_job();
  EXPECT_EQ(face_swap_job::upload_face_swap_result(job, f.root, f.client).value(), "res_1");
  const auto results = f.uploads.results();
  ASSERT_EQ(results.size(), 1u);
  const auto& sent = results[0];
  std::vector<std::string> names;
  for (const auto& [name, value] : sent.fields) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"userId", "eventId", "mode", "printId", "shareCode", "serverAssignedPrintId",
                                      "styleId", "styleName", "photoType", "processingReceipt", "aiJobIds"}));
  EXPECT_EQ(sent.fields[2].second, "faceswap");
  EXPECT_EQ(sent.fields[10].second, "[\"" + *job.remote_job_id + "\"]");
  EXPECT_EQ(sent.image_file_name, "result.png");  // the fake's output is a PNG
  EXPECT_EQ(f.stored(job).status, "uploaded");
  EXPECT_EQ(f.stored(job).remote_result_id, "res_1");

  FaceSwapJob stale = job;
  stale.remote_result_id.reset();  // a copy read before the upload
  EXPECT_EQ(face_swap_job::upload_face_swap_result(stale, f.root, f.client).value(), "res_1");
  EXPECT_EQ(f.uploads.results().size(), 1u);
}

TEST(FaceSwapUpload, ARetryAfterALostReplyAdoptsTheRegisteredResult) {
  UploadFixture f;
  FaceSwapJob job = f.ready_job();
  ASSERT_EQ(face_swap_job::upload_face_swap_result(job, f.root, f.client).value(), "res_1");
  // The reply never reached the booth: the job is as it was before the upload.
  job.remote_result_id.reset();
  job.status = "result-ready";
  ASSERT_TRUE(face_swap_job::save_face_swap_job(job, f.root));
  EXPECT_EQ(face_swap_job::upload_face_swap_result(job, f.root, f.client).value(), "res_1");
  EXPECT_EQ(f.stored(job).status, "uploaded");
  EXPECT_EQ(f.stored(job).remote_result_id, "res_1");
  EXPECT_EQ(f.uploads.results().size(), 1u) << "the image is not sent again";
}

TEST(FaceSwapUpload, AResultAnInterruptedUploadRegisteredIsRecordedWithoutSending) {
  for (bool finalized : {true, false}) {
    UploadFixture f;
    FaceSwapJob job = f.ready_job();
    fakes::FakeUploads::StoredResult earlier;
    earlier.id = "res_earlier";
    earlier.user_id = "acct";
    earlier.event_id = "event-1";
    earlier.share_code = job.share_code;
    earlier.finalized = finalized;
    f.uploads.add_result(earlier);
    auto id = face_swap_job::upload_face_swap_result(job, f.root, f.client);
    if (finalized) {
      EXPECT_EQ(id.value(), "res_earlier");
      EXPECT_EQ(f.stored(job).remote_result_id, "res_earlier");
    } else {
      EXPECT_EQ(id.error(), "Existing Face Swap Result is not finalized");
      EXPECT_EQ(f.stored(job).status, "result-ready");
    }
    EXPECT_EQ(f.uploads.results().size(), 1u);
  }
}

TEST(FaceSwapUpload, TwoWorkersUploadOneJobOnce) {
  UploadFixture f;
  const FaceSwapJob job = f.ready_job();
  std::vector<std::string> ids(2);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < 2; ++i)
    workers.emplace_back([&, i] {
      FaceSwapJob copy = job;
      ids[i] = face_swap_job::upload_face_swap_result(copy, f.root, f.client).value_or("failed");
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(ids, (std::vector<std::string>{"res_1", "res_1"}));
  EXPECT_EQ(f.uploads.results().size(), 1u);
}

TEST(FaceSwapUpload, NotReadyJobsSendNothing) {
  UploadFixture f;
  FaceSwapJob job = f.job(face_fixtures::one_person(kData));
  EXPECT_EQ(face_swap_job::upload_face_swap_result(job, f.root, f.client).error(),
            "Face Swap Result is not ready for upload");
  FaceSwapJob ready = f.ready_job();
  const fs::path folder = face_swap_job::face_swap_job_folder(f.root, ready.account_id, ready.id).value();
  fs::remove(folder / "result.jpg");
  EXPECT_EQ(face_swap_job::upload_face_swap_result(ready, f.root, f.client).error(),
            "Face Swap Result file is missing or invalid");
  EXPECT_TRUE(f.uploads.results().empty());
}

}  // namespace
