// The result upload worker against the fake back end: Photo and AI Results end to end, interrupted
// attempts and their retries, and the queue kept whole while an upload runs.
#include "uploads/upload_worker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <random>

#include "base/fsutil.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "results/result_identity.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using fakes::FakeReply;
using fakes::FakeRequest;
using fakes::Fault;
using Json = nlohmann::json;
using upload_queue::UploadJob;
using upload_queue::UploadQueue;

constexpr std::uint64_t MiB = 1048576;

std::string pattern_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(fsutil::write_file_atomic(p, bytes));
}

class UploadWorker : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend);
  const std::string account = "u1";
  std::vector<int> progress;

  fs::path data_dir() const { return data.data_dir(); }

  // A saved Result on disk with its originals (a JPEG first, a PNG second) and its queued job.
  UploadJob photo_job(const std::string& id, std::size_t result_size = 5000, const std::string& mode = "photo") {
    auto folder = core::results_dir().value() / account / "e1" / id;
    UploadJob job;
    job.id = id;
    job.event_id = "e1";
    job.template_id = "tpl1";
    job.print_id = "img_1700000000000" + std::to_string(10000 + id.size());
    job.share_code = (id + "SHARECODEabcdefghijklmnop").substr(0, 21);
    job.result_path = folder / "result.png";
    write(job.result_path, pattern_bytes(result_size, 1));
    job.original_paths = {folder / "original-1.jpg", folder / "original-2.png"};
    write(job.original_paths[0], "jpeg-one");
    write(job.original_paths[1], "png-two");
    job.mode = mode;
    if (mode == "ai") {
      job.processing_receipt = "receipt-1";
      job.ai_job_ids = {"ai1", "ai2"};
    }
    return job;
  }
  void enqueue(const UploadJob& job) {
    ASSERT_TRUE(upload_queue::update_queue(data_dir(), account, [&](UploadQueue& q) {
      q.jobs.push_back(job);
      return true;
    }));
  }
  UploadQueue stored() { return upload_queue::load_queue(data_dir(), account).value(); }
  const UploadJob* stored_job(const UploadQueue& q, const std::string& id) {
    for (const auto& j : q.jobs)
      if (j.id == id) return &j;
    return nullptr;
  }
  std::optional<std::string> run(const std::string& id) {
    UploadQueue copy = stored();
    return upload_queue::run_job(copy, data_dir(), account, id, client,
                                 [this](std::uint8_t p) { progress.push_back(p); });
  }
  bool retry(const std::string& id) {
    return upload_queue::update_queue(data_dir(), account,
                                      [&](UploadQueue& q) { return upload_queue::retry_job(q, id); })
        .value();
  }
  std::string field(const fakes::FakeUploads::StoredResult& r, const std::string& name) {
    for (const auto& [k, v] : r.fields)
      if (k == name) return v;
    return "<none>";
  }
};

TEST_F(UploadWorker, PhotoResultEndToEndEndsInAWorkingGalleryLink) {
  UploadJob job = photo_job("job1");
  job.live_path = job.result_path.parent_path() / "live.GIF";
  write(*job.live_path, "GIF89a-clip");
  enqueue(job);

  EXPECT_EQ(run("job1"), std::nullopt);

  // authorization with the digests of the Result and both originals
  auto auths = uploads.authorizations();
  ASSERT_EQ(auths.size(), 1u);
  const Json& body = auths[0].body;
  EXPECT_EQ(body.dump().substr(0, 12), "{\"eventId\":\"");
  ASSERT_EQ(body["files"].size(), 3u);
  EXPECT_EQ(body["files"][0],
            (Json{{"file", "image"}, {"sha256", api::sha256_bytes_hex(pattern_bytes(5000, 1))}, {"size", 5000}}));
  EXPECT_EQ(body["files"][1]["file"], "originals");
  EXPECT_EQ(body["files"][2]["sha256"], api::sha256_bytes_hex("png-two"));
  EXPECT_EQ(body["shareCode"], job.share_code);

  // lookup, then one registration with the originals, then finalisation and the clip
  EXPECT_EQ(backend.count("GET", "/api/results"), 1);
  auto results = uploads.results();
  ASSERT_EQ(results.size(), 1u);
  const auto& r = results[0];
  EXPECT_EQ(r.image, pattern_bytes(5000, 1));
  EXPECT_EQ(r.image_file_name, "result.png");
  ASSERT_EQ(r.originals.size(), 2u);
  EXPECT_EQ(r.originals[0].file_name, "original-1.jpg");
  EXPECT_EQ(r.originals[0].content_type, "image/jpeg");
  EXPECT_EQ(r.originals[1].file_name, "original-2.png");
  EXPECT_EQ(r.originals[1].content_type, "image/png");
  EXPECT_EQ(field(r, "authorizationId"), auths[0].id);
  EXPECT_EQ(field(r, "actionCount"), "2");
  EXPECT_EQ(field(r, "serverAssignedPrintId"), "true");
  EXPECT_EQ(field(r, "printId"), job.print_id);
  EXPECT_TRUE(r.finalized);
  EXPECT_EQ(r.clip, "GIF89a-clip");
  EXPECT_EQ(r.clip_file_name, "animated.gif");
  EXPECT_EQ(r.clip_type, "image/gif");
  EXPECT_EQ(progress, std::vector<int>{95});

  auto q = stored();
  const UploadJob* done = stored_job(q, "job1");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, "completed");
  EXPECT_EQ(done->progress, 100);
  EXPECT_EQ(done->attempts, 1u);
  EXPECT_EQ(done->remote_result_id, std::optional<std::string>(r.id));
  EXPECT_EQ(done->authorization_id, std::optional<std::string>(auths[0].id));

  // The share code the Result was born with is what the gallery QR code carries.
  auto link = result_identity::result_share_url(client.origin, {job.print_id, job.share_code});
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, backend.origin() + "s/" + job.share_code);
  auto page = client.http.send(http::Request{"GET", *link, {}, std::nullopt, nullptr, 0});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(UploadWorker, LargeAiResultGoesByResumableTransferAndSurvivesAnInterruptedChunk) {
  UploadJob job = photo_job("ai1", 9 * MiB, "ai");
  enqueue(job);
  uploads.interrupt_next_patch(1000);

  EXPECT_EQ(run("ai1"), std::nullopt);

  EXPECT_TRUE(uploads.authorizations().empty());  // AI Results are never authorized
  auto transfers = uploads.transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].data, pattern_bytes(9 * MiB, 1));
  EXPECT_TRUE(transfers[0].deleted);
  auto results = uploads.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].image, transfers[0].data);
  EXPECT_TRUE(results[0].originals.empty());
  EXPECT_EQ(field(results[0], "processingReceipt"), "receipt-1");
  EXPECT_EQ(field(results[0], "aiJobIds"), "[\"ai1\",\"ai2\"]");
  EXPECT_EQ(field(results[0], "actionCount"), "2");
  EXPECT_EQ(field(results[0], "authorizationId"), "<none>");
  EXPECT_TRUE(results[0].finalized);
  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(progress.front(), 5);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress[progress.size() - 2], 95);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(stored_job(stored(), "ai1")->status, "completed");
}

// A file inside the resumable window goes by transfer whatever the multipart limit and allow-list
// say: an AI Result larger than the 25 MiB limit, and a Photo Result's WebM clip, which no multipart
// part may carry.
TEST_F(UploadWorker, ALargeResultAndAWebmClipArriveByTransfer) {
  enqueue(photo_job("ai1", 30 * MiB, "ai"));
  UploadJob photo = photo_job("job1");
  photo.live_path = photo.result_path.parent_path() / "live.webm";
  const std::string clip = pattern_bytes(5 * MiB, 2);
  write(*photo.live_path, clip);
  enqueue(photo);

  EXPECT_EQ(run("ai1"), std::nullopt);
  EXPECT_EQ(progress.front(), 5);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(run("job1"), std::nullopt);

  auto results = uploads.results();
  ASSERT_EQ(results.size(), 2u);
  const auto& ai = results[0];
  EXPECT_TRUE(ai.image_transferred);
  EXPECT_EQ(ai.image, pattern_bytes(30 * MiB, 1));
  EXPECT_EQ(ai.image_file_name, "result.png");
  EXPECT_TRUE(ai.finalized);
  const auto& with_clip = results[1];
  EXPECT_FALSE(with_clip.image_transferred);
  EXPECT_TRUE(with_clip.finalized);
  EXPECT_TRUE(with_clip.clip_transferred);
  EXPECT_EQ(with_clip.clip, clip);
  EXPECT_EQ(with_clip.clip_file_name, "animated.webm");
  EXPECT_EQ(with_clip.clip_type, "video/webm");
  auto transfers = uploads.transfers();
  EXPECT_EQ(transfers.size(), 2u);
  for (const auto& t : transfers) EXPECT_TRUE(t.deleted);  // removed after each registration
  for (const char* id : {"ai1", "job1"}) EXPECT_EQ(stored_job(stored(), id)->status, "completed");
}

// The back end takes an authorization only for the files it was given for.
TEST_F(UploadWorker, AnAuthorizationNamesTheFilesThatAreRegistered) {
  struct Case {
    const char* what;
    std::function<void(UploadJob&)> change;  // after the authorization, before the registration
    const char* error;
  };
  const Case cases[] = {
      {"an id the back end never issued", [](UploadJob& j) { j.authorization_id = std::string(64, 'c'); },
       "403: Unknown authorization"},
      {"a Result replaced since", [](UploadJob& j) { write(j.result_path, pattern_bytes(5000, 9)); },
       "400: Authorization does not match the files"},
      {"an original that grew since", [](UploadJob& j) { write(j.original_paths[1], "png-two, longer"); },
       "400: Authorization does not match the files"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UploadJob job = photo_job("job" + std::to_string(++n));
    auto id = upload_queue::authorize_result(client, account, job.event_id, job.share_code, job.result_path,
                                             job.original_paths);
    ASSERT_TRUE(id);
    job.authorization_id = *id;
    c.change(job);
    enqueue(job);
    EXPECT_EQ(run(job.id), std::optional<std::string>(c.error));
    EXPECT_EQ(stored_job(stored(), job.id)->status, "failed");
  }
  EXPECT_TRUE(uploads.results().empty());
}

// Each attempt starts where the last one's saved state says.
TEST_F(UploadWorker, InterruptedAttemptsResumeWithoutRegisteringTwice) {
  enqueue(photo_job("job1"));

  // 1: the registration fails after the authorization was saved
  backend.fault("POST", "/api/results", Fault::status(503, Json{{"error", "Gallery busy"}}));
  EXPECT_EQ(run("job1"), std::optional<std::string>("503: Gallery busy"));
  auto q = stored();
  EXPECT_EQ(stored_job(q, "job1")->status, "failed");
  EXPECT_EQ(stored_job(q, "job1")->error, std::optional<std::string>("503: Gallery busy"));
  ASSERT_TRUE(stored_job(q, "job1")->authorization_id);
  EXPECT_FALSE(stored_job(q, "job1")->remote_result_id);

  // 2: the finalisation fails; the registration's id is kept
  EXPECT_EQ(run("job1"), std::optional<std::string>("Upload job unavailable"));  // not pending
  ASSERT_TRUE(retry("job1"));
  backend.fault("PATCH", "/api/results/u1/res_1", Fault::dropped());
  EXPECT_TRUE(run("job1"));
  q = stored();
  EXPECT_EQ(stored_job(q, "job1")->remote_result_id, std::optional<std::string>("res_1"));
  EXPECT_EQ(uploads.authorizations().size(), 1u);

  // 3: straight to the finalisation
  backend.clear_log();
  ASSERT_TRUE(retry("job1"));
  EXPECT_EQ(run("job1"), std::nullopt);
  EXPECT_EQ(backend.count("GET", "/api/results"), 0);
  EXPECT_EQ(backend.count("POST", "/api/results"), 0);
  EXPECT_EQ(backend.count("PATCH", "/api/results/u1/res_1"), 1);
  ASSERT_EQ(uploads.results().size(), 1u);
  EXPECT_TRUE(uploads.results()[0].finalized);
  EXPECT_EQ(stored_job(stored(), "job1")->attempts, 3u);
}

TEST_F(UploadWorker, ARegistrationWhoseReplyWasLostIsFoundByItsShareCode) {
  UploadJob job = photo_job("job1");
  enqueue(job);
  // The back end registers the Result, but the reply never arrives.
  fakes::FakeUploads::StoredResult held;
  held.id = "res_held";
  held.user_id = account;
  held.event_id = "e1";
  held.share_code = job.share_code;
  backend.fault("POST", "/api/results", Fault{[&](const FakeRequest&) {
                  uploads.add_result(held);
                  FakeReply r = FakeReply::json(201, Json{{"id", "res_held"}, {"padding", std::string(4096, 'p')}});
                  r.drop_after = 5;
                  return r;
                }});
  EXPECT_TRUE(run("job1"));
  ASSERT_TRUE(retry("job1"));
  EXPECT_EQ(run("job1"), std::nullopt);
  EXPECT_EQ(backend.count("POST", "/api/results"), 1);
  ASSERT_EQ(uploads.results().size(), 1u);
  EXPECT_TRUE(uploads.results()[0].finalized);
  EXPECT_EQ(stored_job(stored(), "job1")->remote_result_id, std::optional<std::string>("res_held"));
}

TEST_F(UploadWorker, JobsQueuedWhileAnUploadRunsAreKept) {
  enqueue(photo_job("job1"));
  UploadJob later = photo_job("job2");
  backend.fault("GET", "/api/results", Fault{[&](const FakeRequest&) {
                  // the GUI thread queues another Result and retries nothing else meanwhile
                  EXPECT_TRUE(upload_queue::update_queue(data_dir(), account, [&](UploadQueue& q) {
                    q.jobs.push_back(later);
                    return true;
                  }));
                  return FakeReply::json(404, Json{{"error", "Result not found"}});
                }});
  EXPECT_EQ(run("job1"), std::nullopt);
  auto q = stored();
  ASSERT_EQ(q.jobs.size(), 2u);
  EXPECT_EQ(q.jobs[0].status, "completed");
  EXPECT_EQ(q.jobs[1], later);
}

TEST_F(UploadWorker, TheJobIsCheckedBeforeAnyFileIsReadOrSent) {
  UploadJob job = photo_job("job1");
  auto elsewhere = data.root() / "elsewhere" / "result.png";
  write(elsewhere, "private bytes");
  job.result_path = elsewhere;
  enqueue(job);
  EXPECT_EQ(run("job1"), std::optional<std::string>("Result path does not match account"));
  EXPECT_EQ(backend.count("POST", "/api/results/authorize"), 0);
  EXPECT_EQ(backend.count("GET", "/api/results"), 0);
  EXPECT_EQ(stored_job(stored(), "job1")->status, "failed");
}

TEST_F(UploadWorker, ReplyChecksAndUnavailableJobs) {
  enqueue(photo_job("job1"));
  EXPECT_EQ(run("nope"), std::optional<std::string>("Upload job unavailable"));

  struct Case {
    Json reply;
    const char* text;
  };
  const Case cases[] = {
      {Json{{"id", std::string(101, 'a')}}, "Invalid Result upload response"},
      {Json{{"id", "a/b"}}, "Invalid Result upload response"},
      {Json{{"finalized", "true"}}, "Invalid Result upload response"},
  };
  for (const auto& c : cases) {
    backend.fault("GET", "/api/results", Fault::status(200, c.reply));
    auto before = stored_job(stored(), "job1")->remote_result_id;
    EXPECT_EQ(run("job1"), std::optional<std::string>(c.text)) << c.reply.dump();
    EXPECT_EQ(stored_job(stored(), "job1")->remote_result_id, before);
    retry("job1");
  }
  // finalized true: success with nothing more
  backend.fault("GET", "/api/results", Fault::status(200, Json{{"finalized", true}}));
  backend.clear_log();
  EXPECT_EQ(run("job1"), std::nullopt);
  EXPECT_EQ(backend.count("POST", "/api/results"), 0);
  EXPECT_FALSE(stored_job(stored(), "job1")->remote_result_id);

  backend.fault("POST", "/api/results/authorize", Fault::status(200, Json{{"id", std::string(64, 'A')}}));
  enqueue(photo_job("job2"));
  EXPECT_EQ(run("job2"), std::optional<std::string>("Invalid Result authorization response"));
}

TEST_F(UploadWorker, ModeJobsGoToTheirModesUpload) {
  UploadJob swap;
  swap.id = "faceswap-fs1";
  swap.event_id = "e1";
  swap.mode = "faceswap";
  swap.result_path = data.root() / "fs" / "result.jpg";
  write(swap.result_path, "jpeg");
  enqueue(swap);
  backend.clear_log();
  EXPECT_EQ(run("faceswap-fs1"), std::optional<std::string>("Missing Face Swap job"));
  EXPECT_TRUE(backend.requests().empty());

  swap.id = "faceswap-fs2";
  swap.source_job_id = "fs2";
  enqueue(swap);
  EXPECT_EQ(run("faceswap-fs2"), std::optional<std::string>("faceswap uploads are not available"));

  swap.id = "faceswap-fs3";
  swap.source_job_id = "fs3";
  enqueue(swap);
  std::string seen;
  upload_queue::set_mode_upload("faceswap",
                                [&](api::ApiClient&, const fs::path&, std::string_view acc,
                                    const UploadJob& j) -> upload_queue::TextResult<std::string> {
                                  seen = std::string(acc) + ":" + *j.source_job_id;
                                  return "gallery-fs3";
                                });
  EXPECT_EQ(run("faceswap-fs3"), std::nullopt);
  upload_queue::set_mode_upload("faceswap", nullptr);
  EXPECT_EQ(seen, "u1:fs3");
  EXPECT_EQ(stored_job(stored(), "faceswap-fs3")->remote_result_id, std::optional<std::string>("gallery-fs3"));
  EXPECT_EQ(stored_job(stored(), "faceswap-fs3")->status, "completed");
}

TEST_F(UploadWorker, ResultFieldsInTheirOrderAndTheStudioForm) {
  UploadJob job = photo_job("job1", 10, "ai");
  job.authorization_id = std::string(64, 'c');
  std::vector<std::string> names;
  for (const auto& f : upload_queue::result_fields("u1", job)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"userId", "eventId", "mode", "printId", "shareCode", "styleId",
                                             "photoType", "actionCount", "serverAssignedPrintId", "staging",
                                             "processingReceipt", "authorizationId", "aiJobIds"}));
  auto fields = upload_queue::result_fields("u1", photo_job("job2"));
  share::drop_internal_result_fields(fields);
  names.clear();
  for (const auto& f : fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"userId", "eventId", "mode", "printId", "shareCode", "photoType",
                                             "serverAssignedPrintId"}));
}

TEST_F(UploadWorker, AnimatedClipNamesAndSizeLimit) {
  auto clip = data.root() / "clip.WebM";
  write(clip, "");
  fs::resize_file(clip, upload_queue::kClipLimit + 1);
  EXPECT_EQ(upload_queue::upload_animated_clip(client, "u1", "r1", clip).error(), "Animated clip is too large");
  // A small WebM clip cannot pass the allow-list of file parts.
  fs::resize_file(clip, 100);
  EXPECT_EQ(upload_queue::upload_animated_clip(client, "u1", "r1", clip).error(), "Invalid upload file");
  auto missing = upload_queue::upload_animated_clip(client, "u1", "r1", data.root() / "none.mp4");
  EXPECT_FALSE(missing);
  EXPECT_EQ(backend.count("POST", "/api/results/u1/r1/animated"), 0);
}

}  // namespace
