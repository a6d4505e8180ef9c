// The back end's side of a Face Swap job: the look-up, submission and status replies as tables, and
// the requests as the fake back end receives them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/processing_remote.h"
#include "face_swap/face_swap_job_remote.h"
#include "fakes/fake_ai.h"
#include "image/codec.h"
#include "upload_test_support.h"

namespace {

using Json = nlohmann::json;
using face_swap::FaceSwapFailed;
using face_swap::FaceSwapInProgress;
using face_swap::FaceSwapJobStatus;
using face_swap::FaceSwapSucceeded;

std::string outcome_text(const face_swap::Outcome<FaceSwapJobStatus>& r) {
  if (!r) return "error: " + r.error();
  if (auto* p = std::get_if<FaceSwapInProgress>(&*r)) return "in progress: " + p->status;
  if (auto* f = std::get_if<FaceSwapFailed>(&*r)) return "failed: " + f->error;
  const auto& s = std::get<FaceSwapSucceeded>(*r);
  return "succeeded: " + s.image_url + " " + std::to_string(s.processing_receipt.size());
}

TEST(FaceSwapRemoteReplies, StatusTable) {
  const std::string receipt_4096(4096, 'r');
  const std::string receipt_4097(4097, 'r');
  const std::string url = "/api/ai-output/acct/j1/image";
  struct Case {
    Json reply;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Json{{"status", "pending"}}, "in progress: pending"},
      {Json{{"status", "starting"}}, "in progress: starting"},
      {Json{{"status", "processing"}}, "in progress: processing"},
      {Json{{"status", "queued"}}, "error: Unknown Face Swap job status"},
      {Json{{"status", "Succeeded"}}, "error: Unknown Face Swap job status"},
      {Json{{"status", 3}}, "error: Face Swap status missing"},
      {Json::object(), "error: Face Swap status missing"},
      {Json::array(), "error: Face Swap status missing"},
      {Json{{"status", "failed"}, {"error", "No face in style"}}, "failed: No face in style"},
      {Json{{"status", "aborted"}}, "failed: Face Swap failed"},
      {Json{{"status", "canceled"}, {"error", 5}}, "failed: Face Swap failed"},
      {Json{{"status", "succeeded"}, {"imageUrl", url}, {"processingReceipt", receipt_4096}},
       "succeeded: " + url + " 4096"},
      {Json{{"status", "succeeded"}, {"imageUrl", "/api/results/r1/image"}, {"processingReceipt", "x"}},
       "succeeded: /api/results/r1/image 1"},
      {Json{{"status", "succeeded"},
            {"imageUrl", "https://elsewhere.example/api/ai-output/a"},
            {"processingReceipt", "x"}},
       "error: Face Swap image URL missing or unsafe"},
      {Json{{"status", "succeeded"}, {"processingReceipt", "x"}}, "error: Face Swap image URL missing or unsafe"},
      {Json{{"status", "succeeded"}, {"imageUrl", url}, {"processingReceipt", receipt_4097}},
       "error: Face Swap processing receipt missing"},
      {Json{{"status", "succeeded"}, {"imageUrl", url}, {"processingReceipt", ""}},
       "error: Face Swap processing receipt missing"},
      {Json{{"status", "succeeded"}, {"imageUrl", url}}, "error: Face Swap processing receipt missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_text(face_swap::read_status_reply(c.reply)), c.expected) << c.reply;
}

TEST(FaceSwapRemoteReplies, LookupAndSubmitTables) {
  struct Case {
    Json reply;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Json{{"status", "not_found"}}, "none"},
      {Json{{"status", "processing"}, {"jobId", "fs-1"}}, "job fs-1"},
      {Json{{"status", "succeeded"}, {"jobId", "fs_2"}}, "job fs_2"},
      {Json{{"status", "queued"}, {"jobId", "fs-3"}}, "job fs-3"},
      {Json{{"status", "processing"}}, "error: Face Swap lookup job ID missing"},
      {Json{{"status", "processing"}, {"jobId", 7}}, "error: Face Swap lookup job ID missing"},
      {Json{{"status", "processing"}, {"jobId", "a/b"}}, "error: Face Swap lookup job ID invalid"},
      {Json{{"status", "processing"}, {"jobId", std::string(101, 'a')}}, "error: Face Swap lookup job ID invalid"},
      {Json{{"status", "failed"}, {"jobId", "fs-1"}}, "error: Existing Face Swap job failed; use a new capture"},
      {Json{{"status", "canceled"}}, "error: Existing Face Swap job failed; use a new capture"},
      {Json{{"status", "reconciliation_required"}},
       "error: Face Swap submission needs Backend reconciliation; do not submit again"},
      {Json{{"jobId", "fs-1"}}, "error: Face Swap lookup status missing"},
  };
  for (const auto& c : cases) {
    auto r = face_swap::read_lookup_reply(c.reply);
    const std::string got = !r ? "error: " + r.error() : *r ? "job " + **r : "none";
    EXPECT_EQ(got, c.expected) << c.reply;
  }
  EXPECT_EQ(face_swap::read_submit_reply(Json{{"jobId", "fs-1"}}).value(), "fs-1");
  for (const Json& bad : {Json::object(), Json{{"jobId", 1}}, Json{{"jobId", "x~y"}}, Json{{"jobId", ""}}})
    EXPECT_EQ(face_swap::read_submit_reply(bad).error(), "Face Swap job ID missing") << bad;
}

TEST(FaceSwapRemoteReplies, LookupQueryIsFormEncoded) {
  EXPECT_EQ(face_swap::lookup_path("acct", "inst_e:img_1:face-swap:v1"),
            "/api/desktop/ai-jobs/lookup?userId=acct&kind=face_swap&key=inst_e%3Aimg_1%3Aface-swap%3Av1");
  EXPECT_EQ(face_swap::lookup_path("a", "x y~&"), "/api/desktop/ai-jobs/lookup?userId=a&kind=face_swap&key=x+y%7E%26");
}

struct Remote {
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");
  const std::string key = "inst_event-1:img_1700000000000_00001:face-swap:v1";

  std::string staged_capture() {
    auto jpeg = image::encode_jpeg(image::RgbaImage(32, 24, 120, 90, 60, 255)).value();
    return ai_processing::upload_capture(client, jpeg).value();
  }
  face_swap::Outcome<std::string> submit(const std::string& capture_id, const std::string& type = "couple") {
    return face_swap::submit_face_swap_job(client, "acct", "event-1", capture_id, "style-1", "owner_1", type, key);
  }
};

TEST(FaceSwapRemote, SubmitThenLookupAdoptsTheJobAndStatusRunsToTheResult) {
  Remote r;
  auto none = face_swap::lookup_face_swap_job(r.client, "acct", r.key);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  auto id = r.submit(r.staged_capture());
  ASSERT_TRUE(id) << id.error();
  ASSERT_EQ(r.fake.jobs().size(), 1u);
  EXPECT_EQ(r.fake.jobs()[0].body, (Json{{"captureId", r.fake.jobs()[0].body["captureId"]},
                                         {"eventId", "event-1"},
                                         {"idempotencyKey", r.key},
                                         {"styleId", "style-1"},
                                         {"styleOwnerUserId", "owner_1"},
                                         {"type", "couple"},
                                         {"userId", "acct"}}));

  // A later run finds the same job by its key.
  auto adopted = face_swap::lookup_face_swap_job(r.client, "acct", r.key);
  ASSERT_TRUE(adopted) << adopted.error();
  EXPECT_EQ(*adopted, *id);

  EXPECT_EQ(outcome_text(face_swap::fetch_face_swap_job_status(r.client, *id)), "in progress: processing");
  EXPECT_EQ(outcome_text(face_swap::fetch_face_swap_job_status(r.client, *id)),
            "succeeded: /api/ai-output/acct/" + *id + "/image " + std::to_string(("receipt-" + *id).size()));
  EXPECT_EQ(r.fake.submissions_by_key().at(r.key), 1);
}

TEST(FaceSwapRemote, RefusalsBeforeAnyRequestAndBackEndFailures) {
  Remote r;
  const std::string capture = r.staged_capture();
  for (const std::string& bad_capture : {std::string(101, 'c'), std::string("capture~1")})
    EXPECT_EQ(r.submit(bad_capture).error(), "Invalid Face Swap submission");
  EXPECT_EQ(r.submit(capture, "child").error(), "Invalid Face Swap submission");
  EXPECT_EQ(face_swap::lookup_face_swap_job(r.client, "ac ct", r.key).error(), "Invalid Face Swap job identity");
  EXPECT_EQ(face_swap::lookup_face_swap_job(r.client, "acct", std::string(251, 'k')).error(),
            "Invalid Face Swap job identity");
  EXPECT_EQ(face_swap::fetch_face_swap_job_status(r.client, "../x").error(), "Invalid Face Swap job ID");
  EXPECT_TRUE(r.fake.jobs().empty());
  EXPECT_EQ(r.fake.lookups(), 0);

  // An expired capture, and a job the back end does not know: the back end's own text.
  EXPECT_NE(r.submit("capture-unknown").error().find("Capture expired"), std::string::npos);
  auto missing = face_swap::fetch_face_swap_job_status(r.client, "fsjob-none");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Face Swap job not found"), std::string::npos) << missing.error();
}

}  // namespace
