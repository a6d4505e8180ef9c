// The Face Swap job record and its store: creation, the stored form, the load rules, listing, and
// the per-job lock with its read-modify-write.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <thread>

#include "face_swap/face_swap_job.h"
#include "results/result_identity.h"
#include "store/store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using face_swap_job::FaceSwapJob;

std::vector<std::uint8_t> jpeg_bytes(std::size_t size = 64) {
  std::vector<std::uint8_t> b(size, 0x11);
  b[0] = 0xFF;
  b[1] = 0xD8;
  b[2] = 0xFF;
  return b;
}

face_swap::FaceSwapStyle style(std::string type = "female") {
  face_swap::FaceSwapStyle s;
  s.id = "style-1";
  s.owner_user_id = "owner_1";
  s.name = "Royal portrait";
  s.type = std::move(type);
  s.image_url = "/api/face-swap-styles/owner_1/style-1";
  return s;
}

struct Store {
  test_support::TempDataDir data;
  fs::path root = face_swap_job::face_swap_processing_folder().value();

  FaceSwapJob create(std::string account = "acct") const {
    auto job = face_swap_job::create_face_swap_job(root, account, "event-1", style(), jpeg_bytes(), "install-1");
    if (!job) throw std::runtime_error(job.error().text);
    return *job;
  }
  fs::path folder(const FaceSwapJob& j) const {
    return face_swap_job::face_swap_job_folder(root, j.account_id, j.id).value();
  }
  void put_document(const FaceSwapJob& j, const std::string& text) const {
    ASSERT_TRUE(store::put_setting(folder(j) / "job.json", text));
  }
  core::Result<std::optional<FaceSwapJob>> load(const FaceSwapJob& j) const {
    return face_swap_job::load_face_swap_job(root, j.account_id, j.id);
  }
};

TEST(FaceSwapJobStore, CreateStoresCaptureAndDocument) {
  Store s;
  const FaceSwapJob job = s.create();
  EXPECT_TRUE(result_identity::Uuid::parse(job.id).has_value());
  EXPECT_EQ(job.id.size(), 36u);
  EXPECT_EQ(job.status, "captured");
  EXPECT_TRUE(job.print_id.starts_with("img_"));
  EXPECT_EQ(job.share_code.size(), 21u);
  EXPECT_EQ(job.idempotency_key, "install-1_event-1:" + job.print_id + ":face-swap:v1");
  EXPECT_EQ(job.style_owner_id, "owner_1");
  EXPECT_EQ(job.style_type, "female");
  EXPECT_TRUE(job.created_at.ends_with("+00:00")) << job.created_at;
  EXPECT_FALSE(job.auto_upload_requested);
  EXPECT_EQ(job.frame_position, (std::array<float, 2>{50.0F, 50.0F}));

  auto loaded = s.load(job);
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "no job" : loaded.error().text);
  EXPECT_EQ(**loaded, job);
  EXPECT_EQ(face_swap_job::read_face_swap_capture(job, s.root).value(), jpeg_bytes());
  EXPECT_FALSE(fs::exists(s.folder(job) / "capture.jpg.tmp"));

  const std::string doc = face_swap_job::job_document_text(job);
  EXPECT_TRUE(doc.starts_with("{\"id\":\"" + job.id + "\",\"accountId\":\"acct\",\"eventId\":")) << doc;
  EXPECT_NE(doc.find("\"remoteJobId\":null,\"remoteResultId\":null,\"autoUploadRequested\":false,"
                     "\"processingReceipt\":null,\"guestFaceCount\":null,\"status\":\"captured\",\"error\":null"),
            std::string::npos)
      << doc;
  EXPECT_TRUE(doc.ends_with("\"frameTemplateId\":null,\"framePosition\":[50.0,50.0]}")) << doc;

  const auto rebuilt = face_swap_job::face_swap_job_style(job);
  EXPECT_EQ(rebuilt.id, "style-1");
  EXPECT_EQ(rebuilt.owner_user_id, "owner_1");
  EXPECT_TRUE(rebuilt.image_url.empty());
}

TEST(FaceSwapJobStore, CreateRefusals) {
  Store s;
  struct Case {
    const char* what;
    std::string account, event;
    face_swap::FaceSwapStyle style;
    std::vector<std::uint8_t> capture;
    bool ok;
  };
  auto png = jpeg_bytes();
  png[0] = 0x89;
  auto bad_owner = style();
  bad_owner.owner_user_id = "own er";
  const std::vector<Case> cases = {
      {"as built", "acct", "event-1", style(), jpeg_bytes(), true},
      {"account with a dot", "a.b", "event-1", style(), jpeg_bytes(), false},
      {"Event of 101 bytes", "acct", std::string(101, 'e'), style(), jpeg_bytes(), false},
      {"owner with a space", "acct", "event-1", bad_owner, jpeg_bytes(), false},
      {"style type child", "acct", "event-1", style("child"), jpeg_bytes(), false},
      {"couple style", "acct", "event-1", style("couple"), jpeg_bytes(), true},
      {"two-byte capture", "acct", "event-1", style(), {0xFF, 0xD8}, false},
      {"three-byte capture", "acct", "event-1", style(), jpeg_bytes(3), true},
      {"a PNG", "acct", "event-1", style(), png, false},
      {"largest capture", "acct", "event-1", style(), jpeg_bytes(26'214'400), true},
      {"one byte over", "acct", "event-1", style(), jpeg_bytes(26'214'401), false},
  };
  for (const auto& c : cases) {
    auto job = face_swap_job::create_face_swap_job(s.root, c.account, c.event, c.style, c.capture, "install-1");
    EXPECT_EQ(job.has_value(), c.ok) << c.what;
    if (!c.ok && !job) {
      EXPECT_EQ(job.error().text, "Invalid Face Swap capture") << c.what;
    }
  }
  // Nothing is written for a refused capture: only the accepted ones are listed.
  EXPECT_EQ(face_swap_job::list_face_swap_jobs(s.root, "acct").value().jobs.size(), 4u);
  EXPECT_FALSE(fs::exists(s.root / "a.b"));

  // Style names are cut to 200 characters, not bytes.
  std::string thai;
  for (int i = 0; i < 250; ++i) thai += "\xE0\xB8\x81";  // U+0E01
  auto named = style();
  named.name = thai;
  auto job = face_swap_job::create_face_swap_job(s.root, "acct", "event-1", named, jpeg_bytes(), "i");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->style_name, thai.substr(0, 600));
}

TEST(FaceSwapJobStore, LoadRules) {
  struct Case {
    const char* what;
    std::function<void(FaceSwapJob&)> change;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"as stored", [](FaceSwapJob&) {}, true},
      {"id of another job", [](FaceSwapJob& j) { j.id = "0b6f5a3e-2c1d-4e8f-9a7b-1c2d3e4f5a6b"; }, false},
      {"another account", [](FaceSwapJob& j) { j.account_id = "other"; }, false},
      {"Event with a slash", [](FaceSwapJob& j) { j.event_id = "a/b"; }, false},
      {"style type child", [](FaceSwapJob& j) { j.style_type = "child"; }, false},
      {"print id just img_", [](FaceSwapJob& j) { j.print_id = "img_"; }, true},
      {"print id IMG_", [](FaceSwapJob& j) { j.print_id = "IMG_1"; }, false},
      {"empty idempotency key", [](FaceSwapJob& j) { j.idempotency_key.clear(); }, false},
  };
  for (const auto& c : cases) {
    Store s;
    FaceSwapJob job = s.create();
    FaceSwapJob stored = job;
    c.change(stored);
    s.put_document(job, face_swap_job::job_document_text(stored));
    auto loaded = s.load(job);
    if (c.loads) {
      EXPECT_TRUE(loaded && *loaded) << c.what;
    } else {
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error().text, "Face Swap job is invalid") << c.what;
    }
  }
  // Saving applies only the identity rule: a bad style type saves but no longer loads.
  Store s;
  FaceSwapJob job = s.create();
  job.style_type = "child";
  EXPECT_TRUE(face_swap_job::save_face_swap_job(job, s.root));
  EXPECT_FALSE(s.load(job));
  job.account_id = "ac ct";
  EXPECT_EQ(face_swap_job::save_face_swap_job(job, s.root).error().text, "Invalid Face Swap job identity");

  // A job whose capture is gone, or replaced by a folder, no longer loads.
  FaceSwapJob second = s.create();
  fs::remove(s.folder(second) / "capture.jpg");
  EXPECT_EQ(s.load(second).error().text, "Face Swap job is invalid");
  fs::create_directory(s.folder(second) / "capture.jpg");
  EXPECT_FALSE(s.load(second));
  EXPECT_FALSE(face_swap_job::read_face_swap_capture(second, s.root));

  // No document at all is no job.
  auto none = face_swap_job::load_face_swap_job(s.root, "acct", "6a0f9c33-1d2e-4b5a-8c7d-9e0f1a2b3c4d");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(face_swap_job::load_face_swap_job(s.root, "acct", "job-1").error().text, "Invalid Face Swap job identity");
}

TEST(FaceSwapJobStore, DocumentReading) {
  const std::string head =
      R"({"id":"6a0f9c33-1d2e-4b5a-8c7d-9e0f1a2b3c4d","accountId":"acct","eventId":"e","styleOwnerId":"o",)"
      R"("styleId":"s","styleName":"n","styleType":"male","printId":"img_1","idempotencyKey":"k","status":"captured")";
  auto minimal = face_swap_job::parse_job_document(head + "}");
  ASSERT_TRUE(minimal) << minimal.error().text;
  EXPECT_EQ(minimal->share_code, "");
  EXPECT_EQ(minimal->created_at, "");
  EXPECT_FALSE(minimal->auto_upload_requested);
  EXPECT_EQ(minimal->frame_position, (std::array<float, 2>{50.0F, 50.0F}));
  EXPECT_FALSE(minimal->remote_job_id);

  auto full = face_swap_job::parse_job_document(
      head + R"(,"remoteJobId":"r1","guestFaceCount":2,"autoUploadRequested":true,"framePosition":[10,75.5],)"
             R"("error":null,"frameTemplateId":null,"unknown":[1]}  )");
  ASSERT_TRUE(full) << full.error().text;
  EXPECT_EQ(full->remote_job_id, "r1");
  EXPECT_EQ(full->guest_face_count, 2u);
  EXPECT_EQ(full->frame_position, (std::array<float, 2>{10.0F, 75.5F}));

  for (const std::string& bad : {
           head + R"(,"status":"failed"})",
           head + R"(} x)",
           head + R"(,"guestFaceCount":-1})",
           head + R"(,"guestFaceCount":1.5})",
           head + R"(,"framePosition":[1,2,3]})",
           head + R"(,"framePosition":[1,"2"]})",
           head + R"(,"autoUploadRequested":1})",
           head + R"(,"remoteJobId":5})",
           std::string(R"({"id":"x"})"),
       })
    EXPECT_FALSE(face_swap_job::parse_job_document(bad)) << bad;
}

TEST(FaceSwapJobStore, Listing) {
  Store s;
  auto empty = face_swap_job::list_face_swap_jobs(s.root, "nobody");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->jobs.empty());
  EXPECT_EQ(empty->unreadable, 0u);
  for (const std::string& bad : {std::string(101, 'a'), std::string("a.b")})
    EXPECT_EQ(face_swap_job::list_face_swap_jobs(s.root, bad).error().text, "Invalid Face Swap account");

  FaceSwapJob a = s.create(), b = s.create(), c = s.create(), d = s.create();
  a.created_at = "2026-01-01T10:00:00+00:00";
  b.created_at = "2026-01-02T10:00:00+00:00";
  c.created_at = a.created_at;
  d.created_at.clear();
  for (const auto* j : {&a, &b, &c, &d}) ASSERT_TRUE(face_swap_job::save_face_swap_job(*j, s.root));
  const fs::path account = s.root / "acct";
  fs::create_directory(account / "not-a-uuid");
  std::ofstream(account / "1c2d3e4f-0000-4000-8000-000000000001") << "file";
  fs::create_directory(account / "1c2d3e4f-0000-4000-8000-000000000002");  // no document
  FaceSwapJob broken = s.create();
  fs::remove(s.folder(broken) / "capture.jpg");

  auto list = face_swap_job::list_face_swap_jobs(s.root, "acct");
  ASSERT_TRUE(list) << list.error().text;
  EXPECT_EQ(list->unreadable, 2u);
  ASSERT_EQ(list->jobs.size(), 4u);
  const auto& [first, second] = a.id > c.id ? std::pair(a.id, c.id) : std::pair(c.id, a.id);
  EXPECT_EQ(list->jobs[0].id, b.id);
  EXPECT_EQ(list->jobs[1].id, first);
  EXPECT_EQ(list->jobs[2].id, second);
  EXPECT_EQ(list->jobs[3].id, d.id);
  EXPECT_EQ(face_swap_job::unreadable_jobs_text(list->unreadable), "2 saved Face Swap jobs could not be read");
}

TEST(FaceSwapJobLock, GuiTryFailsWhileAWorkerHoldsTheJob) {
  Store s;
  const FaceSwapJob job = s.create();
  auto held = face_swap_job::lock_face_swap_job(job.account_id, job.id);
  std::optional<bool> other_thread_got_it;
  std::thread([&] {
    other_thread_got_it = face_swap_job::try_lock_face_swap_job(job.account_id, job.id).has_value();
  }).join();
  EXPECT_EQ(other_thread_got_it, false);
  // Another job's lock is free.
  std::thread([&] {
    EXPECT_TRUE(face_swap_job::try_lock_face_swap_job(job.account_id, "6a0f9c33-1d2e-4b5a-8c7d-9e0f1a2b3c4d"));
  }).join();
  held = face_swap_job::JobLock();
  EXPECT_TRUE(face_swap_job::try_lock_face_swap_job(job.account_id, job.id));
}

TEST(FaceSwapJobLock, UpdateChangesTheStoredRecordNotAStaleCopy) {
  Store s;
  const FaceSwapJob stale = s.create();
  // A worker stores a newer version after the screen took its copy.
  FaceSwapJob newer = stale;
  newer.status = "result-ready";
  newer.processing_receipt = "receipt";
  ASSERT_TRUE(face_swap_job::save_face_swap_job(newer, s.root));

  auto lock = face_swap_job::try_lock_face_swap_job(stale.account_id, stale.id);
  ASSERT_TRUE(lock);
  auto changed = face_swap_job::update_face_swap_job(*lock, s.root, stale.account_id, stale.id, [](FaceSwapJob& j) {
    if (j.status != "result-ready") return core::Status(core::fail_other("not ready"));
    j.frame_template_id = "tpl-1";
    return core::Status();
  });
  ASSERT_TRUE(changed) << changed.error().text;
  const FaceSwapJob stored = s.load(stale).value().value();
  EXPECT_EQ(stored.status, "result-ready");
  EXPECT_EQ(stored.processing_receipt, "receipt");
  EXPECT_EQ(stored.frame_template_id, "tpl-1");

  // A refusal saves nothing; a lock of another job does not count.
  auto refused = face_swap_job::update_face_swap_job(*lock, s.root, stale.account_id, stale.id, [](FaceSwapJob& j) {
    j.frame_template_id = "tpl-2";
    return core::Status(core::fail_other("Frame changes are locked"));
  });
  EXPECT_EQ(refused.error().text, "Frame changes are locked");
  EXPECT_EQ(s.load(stale).value()->frame_template_id, "tpl-1");
  auto other = face_swap_job::lock_face_swap_job("acct", "6a0f9c33-1d2e-4b5a-8c7d-9e0f1a2b3c4d");
  EXPECT_FALSE(face_swap_job::update_face_swap_job(other, s.root, stale.account_id, stale.id,
                                                   [](FaceSwapJob&) { return core::Status(); }));
}

}  // namespace
