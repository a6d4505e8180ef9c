// A Video AI job through the fake back end: submission, status, the Result files and the gallery
// upload, resuming after a lost submission reply, the status replies' shapes, and the gallery
// look-up that keeps a Result from being uploaded twice.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "base/fsutil.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_uploads.h"
#include "test_support.h"
#include "upload_test_support.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_job_run.h"
#include "video_ai/video_ai_test_support.h"

namespace {

namespace fs = std::filesystem;
using video_ai_job::VideoAiJob;
using Json = nlohmann::json;

// Member order matters here: `root` is asked for only once `data` exists, and `fake`, `uploads`
// and `client` are all built on `backend`, so it must be declared before them. Destruction runs
// the other way, so `backend` outlives the three that use it.
struct Backend {
  test_support::TempDataDir data;
  fs::path root = video_ai_job::video_ai_processing_folder().value();
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");
  // Kept as a member so that tests can compare it with what the back end received and with the
  // saved Result video.
  std::string source_bytes = video_ai_test::mp4_of(0, 1000, 3000);

  // Rewrites the same source.mp4 on each call and creates a further job from it. A refusal by
  // `create_video_ai_job` throws from `value()`, which fails the test at once.
  VideoAiJob job() const {
    const fs::path source = data.root() / "source.mp4";
    video_ai_test::write(source, source_bytes);
    // The three leading bytes FF D8 FF make this a photo for job creation; the 97 bytes of 0x22
    // after them are filler.
    std::vector<std::uint8_t> photo(100, 0x22);
    photo[0] = 0xFF, photo[1] = 0xD8, photo[2] = 0xFF;
    video_ai::VideoAiSettings settings;
    return video_ai_job::create_video_ai_job(root, "acct", "event-1", photo, source, settings, "inst").value();
  }
  // Reads the record back from the store, so assertions on it show what was persisted and not just
  // what the caller's copy holds. The first `value()` throws on a load error, the second on an
  // absent document.
  VideoAiJob stored(const VideoAiJob& j) const {
    return video_ai_job::load_video_ai_job(root, j.account_id, j.id).value().value();
  }
  int posts(const std::string& path) const { return backend.count("POST", path); }
};

// The same submit call is made again and again: the first sends the job and later ones only check
// it. The script gives one status to each of the first three calls, so the job moves from "video"
// to "animating" to "result-ready".
TEST(VideoAiJobRun, FromSubmissionToTheGalleryOnce) {
  Backend b;
  b.fake.script_statuses({"queued", "processing", "succeeded"});
  VideoAiJob job = b.job();

  // The job is passed by reference and updated in place as well as stored, which is why both `job`
  // and `b.stored(job)` are checked below.
  auto first = video_ai_job::submit_video_ai_job(job, b.root, b.client);
  ASSERT_TRUE(first) << first.error();
  // "queued" carries no stage: the job shows "video".
  EXPECT_EQ(*first, video_ai::VideoAiRemoteStatus(video_ai::VideoAiProcessing{"video", false}));
  EXPECT_EQ(b.stored(job).status, "video");
  ASSERT_TRUE(job.remote_job_id);
  const auto body = b.fake.jobs().at(0).body;
  // Comparing the dumped text pins the exact set of keys, since nlohmann's default object sorts
  // them on both sides. The two capture ids are copied from the body itself, so their values are
  // not checked here.
  EXPECT_EQ(body.dump(), Json({{"audioMode", "original"},
                               {"captureId", body["captureId"]},
                               {"eventId", "event-1"},
                               {"idempotencyKey", job.idempotency_key},
                               {"speech", ""},
                               {"userId", "acct"},
                               {"videoCaptureId", body["videoCaptureId"]},
                               {"voice", "thai-male"}})
                             .dump());
  EXPECT_EQ(b.fake.jobs().at(0).video, b.source_bytes);

  EXPECT_TRUE(video_ai_job::submit_video_ai_job(job, b.root, b.client));
  EXPECT_EQ(b.stored(job).status, "animating");  // the fake's stage text
  // Saving is refused while the job is still being processed; a ready status has to be stored by a
  // submit call first.
  EXPECT_EQ(video_ai_job::save_video_ai_result(job, b.root, b.client).error(), "Video AI Result is not ready");

  auto ready = video_ai_job::submit_video_ai_job(job, b.root, b.client);
  ASSERT_TRUE(ready) << ready.error();
  ASSERT_TRUE(std::holds_alternative<video_ai::VideoAiReady>(*ready));
  EXPECT_EQ(job.status, "result-ready");
  EXPECT_EQ(job.video_url, "/api/ai-output/acct/" + *job.remote_job_id + "/video");

  // The pair holds the image path first and the video path second.
  auto saved = video_ai_job::save_video_ai_result(job, b.root, b.client);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->first.filename(), "result.png");  // the fake's image is a PNG
  // The fake hands the submitted clip back as the Result, so the bytes must survive submission,
  // download and saving unchanged.
  EXPECT_EQ(fsutil::read_file(saved->second).value(), b.source_bytes);
  EXPECT_EQ(b.stored(job).status, "result-saved");

  auto link = video_ai_job::upload_video_ai_result(job, b.root, b.client);
  ASSERT_TRUE(link) << link.error();
  EXPECT_TRUE(link->ends_with("/s/" + job.share_code)) << *link;
  EXPECT_EQ(*link, video_ai_job::video_ai_gallery_link(job, b.client.origin).value());
  EXPECT_EQ(b.posts("/api/results/animated-video"), 1);
  // The order of the form parts is pinned too. `resultVideo` comes last, which lets `sent.back()`
  // below stand for the file part.
  const auto sent = b.uploads.animated_videos().at(0).parts;
  std::vector<std::string> names;
  for (const auto& p : sent) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"userId", "eventId", "mode", "photoType", "printId", "shareCode",
                                             "serverAssignedPrintId", "processingReceipt", "resultVideo"}));
  EXPECT_EQ(sent.back().file_name, "result.mp4");
  EXPECT_EQ(sent.back().content_type, "video/mp4");
  const VideoAiJob after = b.stored(job);
  EXPECT_EQ(after.gallery_url, *link);
  EXPECT_EQ(after.gallery_result_id, b.uploads.results().at(0).id);

  // Run again: the status is checked, the files are there, nothing more is downloaded or uploaded.
  const int downloads = b.fake.downloads();
  ASSERT_TRUE(video_ai_job::submit_video_ai_job(job, b.root, b.client));
  ASSERT_TRUE(video_ai_job::save_video_ai_result(job, b.root, b.client));
  EXPECT_EQ(video_ai_job::upload_video_ai_result(job, b.root, b.client).value(), *link);
  EXPECT_EQ(b.fake.downloads(), downloads);
  EXPECT_EQ(b.posts("/api/results/animated-video"), 1);
  // Four submit calls have been made by now, yet only one reached the submission endpoint: once
  // the remote id is stored, submitting again is a status check.
  EXPECT_EQ(b.posts("/api/review-ai"), 1);
}

// The fake records the job but its reply is lost, so the caller gets an error for work that did
// start. Sending it again would make a second remote job; the retry must find the first one
// instead.
TEST(VideoAiJobRun, ALostSubmissionReplyIsAdoptedByTheLookUp) {
  Backend b;
  b.fake.drop_submission_replies(1);
  VideoAiJob job = b.job();
  auto lost = video_ai_job::submit_video_ai_job(job, b.root, b.client);
  ASSERT_FALSE(lost);
  // "submitting" without a remote id is the stored trace of an attempt whose outcome is unknown.
  EXPECT_EQ(b.stored(job).status, "submitting");
  EXPECT_FALSE(b.stored(job).remote_job_id);
  ASSERT_EQ(b.fake.jobs().size(), 1u);  // the back end holds the job all the same

  // As after a restart: the job is read from the store again.
  VideoAiJob again = b.stored(job);
  ASSERT_TRUE(video_ai_job::submit_video_ai_job(again, b.root, b.client));
  EXPECT_EQ(again.remote_job_id, b.fake.jobs().at(0).id);
  EXPECT_EQ(b.posts("/api/review-ai"), 1);
  // The photo and the source video are not staged a second time either: adopting the job needs
  // nothing but the look-up.
  EXPECT_EQ(b.posts("/api/face-swap/capture"), 1);
  EXPECT_EQ(b.posts("/api/video-ai/capture"), 1);
  EXPECT_EQ(b.fake.video_captures_staged(), 1);
}

// One job goes through all four replies. The zero counts after the loop show that the look-up
// comes before any staging or submission, so a refusal leaves nothing behind on the back end. The
// "processing" row is refused because a running job cannot be adopted without its id.
TEST(VideoAiJobRun, LookUpRefusals) {
  Backend b;
  VideoAiJob job = b.job();
  for (auto [status, text] :
       {std::pair{"failed", "Existing Video AI job failed; start a new capture"},
        std::pair{"canceled", "Existing Video AI job failed; start a new capture"},
        std::pair{"reconciliation_required", "Video AI submission needs Backend reconciliation; do not submit again"},
        std::pair{"processing", "Video AI lookup job ID missing"}}) {
    b.fake.force_lookup_status(status);
    EXPECT_EQ(video_ai_job::submit_video_ai_job(job, b.root, b.client).error(), text) << status;
  }
  EXPECT_EQ(b.posts("/api/review-ai"), 0);
  EXPECT_EQ(b.posts("/api/video-ai/capture"), 0);
  // The reverse gap: an id is given but no status, and that is refused as well.
  EXPECT_EQ(video_ai::read_lookup_reply(Json{{"jobId", "x"}}).error(), "Video AI lookup status missing");
}

TEST(VideoAiJobRun, StatusReplies) {
  using video_ai::VideoAiRemoteStatus;
  // 4096 characters is the longest receipt accepted; the "receipt too long" row adds one more and
  // is refused.
  const std::string receipt(4096, 'r');
  const Json ready = {{"status", "succeeded"},
                      {"processingReceipt", receipt},
                      {"imageUrl", "/api/ai-output/a/j/image"},
                      {"videoUrl", "/api/results/a/j.mp4"}};
  // Changes one key of a copy of the valid reply, so a refusal can only come from that key.
  auto with = [&](const char* key, Json value) {
    Json r = ready;
    r[key] = std::move(value);
    return r;
  };
  // Each row expects either a status or an error text. A missing stage becomes "video".
  // `reconciliationRequired` counts only as a JSON boolean, so the text "true" reads as false. An
  // empty error is kept as it is, while an absent one becomes "Video AI failed". Status words must
  // match in letter case.
  struct Case {
    const char* what;
    Json reply;
    video_ai::Outcome<VideoAiRemoteStatus> expected;
  } cases[] = {
      {"queued alone", {{"status", "queued"}}, VideoAiRemoteStatus(video_ai::VideoAiProcessing{"video", false})},
      {"reconciliation",
       {{"status", "processing"}, {"stage", "lips"}, {"reconciliationRequired", true}},
       VideoAiRemoteStatus(video_ai::VideoAiProcessing{"lips", true})},
      {"reconciliation as text",
       {{"status", "pending"}, {"reconciliationRequired", "true"}},
       VideoAiRemoteStatus(video_ai::VideoAiProcessing{"video", false})},
      {"failed, empty error", {{"status", "failed"}, {"error", ""}}, VideoAiRemoteStatus(video_ai::VideoAiFailed{""})},
      {"aborted, no error", {{"status", "aborted"}}, VideoAiRemoteStatus(video_ai::VideoAiFailed{"Video AI failed"})},
      {"ready", ready,
       VideoAiRemoteStatus(video_ai::VideoAiReady{"/api/ai-output/a/j/image", "/api/results/a/j.mp4", receipt})},
      {"receipt too long", with("processingReceipt", receipt + "r"),
       std::unexpected(std::string("Video AI processing receipt missing"))},
      {"receipt empty", with("processingReceipt", ""),
       std::unexpected(std::string("Video AI processing receipt missing"))},
      {"image elsewhere", with("imageUrl", "https://evil.example/api/ai-output/x"),
       std::unexpected(std::string("Video AI imageUrl missing or unsafe"))},
      {"video missing", Json({{"status", "succeeded"}, {"processingReceipt", "r"}, {"imageUrl", "/api/results/i"}}),
       std::unexpected(std::string("Video AI videoUrl missing or unsafe"))},
      {"letter case", {{"status", "Succeeded"}}, std::unexpected(std::string("Unexpected Video AI status"))},
      {"unknown word", {{"status", "done"}}, std::unexpected(std::string("Unexpected Video AI status"))},
      {"no status", {{"stage", "x"}}, std::unexpected(std::string("Video AI status missing"))},
  };
  // A mismatch does not stop the loop, and `what` names the row that failed.
  for (const auto& c : cases) EXPECT_EQ(video_ai::parse_video_ai_status(c.reply), c.expected) << c.what;
}

TEST(VideoAiJobRun, AFailedJobKeepsItsErrorAndAnUnsafeReplyChangesNothing) {
  Backend b;
  b.fake.script_statuses({"failed"});
  b.fake.set_failure_error("Face not found");
  VideoAiJob job = b.job();
  auto failed = video_ai_job::submit_video_ai_job(job, b.root, b.client);
  // A failed job is still a successful call: the failure arrives as a status and is stored with
  // its text, while the error side is left for calls that got no usable answer.
  ASSERT_TRUE(failed);
  EXPECT_EQ(b.stored(job).status, "failed");
  EXPECT_EQ(b.stored(job).error, "Face not found");
  EXPECT_EQ(video_ai::poll_video_ai_job(b.client, "bad/id").error(), "Invalid Video AI job ID");
}

// Starts the gallery tests with a job whose Result files are already on disk. With "succeeded" as
// the only scripted status, a single submit call reaches the ready state that saving needs.
struct SavedJob : Backend {
  VideoAiJob job_;
  SavedJob() {
    fake.script_statuses({"succeeded"});
    job_ = job();
    // gtest's ASSERT macros return from the function and cannot be used in a constructor, so
    // EXPECT records a failure here and the test carries on.
    EXPECT_TRUE(video_ai_job::submit_video_ai_job(job_, root, client));
    EXPECT_TRUE(video_ai_job::save_video_ai_result(job_, root, client));
  }
};

TEST(VideoAiJobGallery, ALookUpFailureUploadsNothingAndAReplyWithoutIdUploadsAgainLater) {
  SavedJob s;
  // A look-up that fails says nothing about whether the gallery holds the Result, so the upload
  // must stop there and not risk a duplicate.
  s.backend.fault("GET", "/api/results", fakes::Fault::status(500, {{"error", "Gallery down"}}));
  EXPECT_EQ(video_ai_job::upload_video_ai_result(s.job_, s.root, s.client).error(), "500: Gallery down");
  EXPECT_EQ(s.posts("/api/results/animated-video"), 0);
  EXPECT_FALSE(s.stored(s.job_).gallery_url);

  // A Result the gallery holds already, whose reply has no id: the link is stored, the id stays absent.
  s.backend.fault("GET", "/api/results", fakes::Fault::status(200, {{"finalized", true}}));
  auto link = video_ai_job::upload_video_ai_result(s.job_, s.root, s.client);
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(s.stored(s.job_).gallery_url, *link);
  // A stored link without an id does not count as finished. That is what makes the next call look
  // up again, where a record with both, as in the first test, uploads nothing more.
  EXPECT_FALSE(s.stored(s.job_).gallery_result_id);
  EXPECT_EQ(s.posts("/api/results/animated-video"), 0);
  // The next upload looks up again (404 now) and uploads.
  ASSERT_TRUE(video_ai_job::upload_video_ai_result(s.job_, s.root, s.client));
  EXPECT_EQ(s.posts("/api/results/animated-video"), 1);
  EXPECT_TRUE(s.stored(s.job_).gallery_result_id);
}

TEST(VideoAiJobGallery, TheResultVideoRules) {
  SavedJob s;
  const fs::path video = video_ai_job::video_ai_job_folder(s.root, "acct", s.job_.id).value() / "result.mp4";
  // The file begins as a valid MP4 header and is then grown to one byte over 100 MiB (100 * 1024 *
  // 1024 = 104,857,600), so size is the only reason for the refusal.
  video_ai_test::write(video, video_ai_test::ftyp());
  fs::resize_file(video, 104'857'601);
  EXPECT_EQ(video_ai_job::upload_video_ai_result(s.job_, s.root, s.client).error(),
            "Video AI Result video is missing or too large");
  // An MP4 has "ftyp" at bytes 4 to 7; here they are "nota".
  video_ai_test::write(video, "0123notanmp4");
  EXPECT_EQ(video_ai_job::upload_video_ai_result(s.job_, s.root, s.client).error(), "Video AI Result is not an MP4");
  EXPECT_EQ(s.posts("/api/results/animated-video"), 0);
  // A new job that was neither submitted nor saved has no Result files, which gives its own
  // message.
  VideoAiJob fresh = s.job();
  EXPECT_EQ(video_ai_job::upload_video_ai_result(fresh, s.root, s.client).error(), "Video AI Result is not saved yet");
}

// Two copies of one record play two workers. The stale copy has no link, so if the status check
// wrote it back whole, the link and id stored by the uploader would be lost. The check must change
// only its own fields in the stored document.
TEST(VideoAiJobGallery, AStatusCheckNeverDropsALinkSavedMeanwhile) {
  SavedJob s;
  VideoAiJob stale = s.job_;  // read before the upload
  VideoAiJob uploader = s.job_;
  ASSERT_TRUE(video_ai_job::upload_video_ai_result(uploader, s.root, s.client));
  ASSERT_TRUE(video_ai_job::submit_video_ai_job(stale, s.root, s.client));
  EXPECT_EQ(s.stored(s.job_).gallery_url, uploader.gallery_url);
  EXPECT_EQ(s.stored(s.job_).gallery_result_id, uploader.gallery_result_id);
}

}  // namespace
