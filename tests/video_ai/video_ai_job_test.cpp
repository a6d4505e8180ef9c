// The Video AI job record and its store: creation from a guest photo and the Event's source, the
// stored form, the load rules, listing, the result files, and the per-job read-modify-write.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

#include "base/fsutil.h"
#include "store/store.h"
#include "test_support.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_test_support.h"

namespace {

namespace fs = std::filesystem;
using video_ai_job::VideoAiJob;

// Writes FF D8 FF over the filler as far as the size allows: size 3 gives just the signature, size
// 2 gives FF D8, which is one byte short of a photo.
std::vector<std::uint8_t> jpeg(std::size_t size = 64) {
  std::vector<std::uint8_t> b(size, 0x11);
  for (std::size_t i = 0; i < std::min<std::size_t>(3, size); ++i) b[i] = i == 1 ? 0xD8 : 0xFF;
  return b;
}

// `source` lies inside the temporary folder, so `data` must be declared first. `settings` is left
// open for tests to change before `create`, which returns its result unopened so that refusals can
// be checked.
struct Store {
  test_support::TempDataDir data;
  fs::path root = video_ai_job::video_ai_processing_folder().value();
  fs::path source = data.root() / "source.mp4";
  video_ai::VideoAiSettings settings;
  Store() { video_ai_test::write(source, video_ai_test::mp4_of(0, 1000, 4000)); }
  core::Result<VideoAiJob> create(const std::vector<std::uint8_t>& photo) const {
    return video_ai_job::create_video_ai_job(root, "acct", "event-1", photo, source, settings, "inst");
  }
  fs::path folder(const VideoAiJob& j) const { return video_ai_job::video_ai_job_folder(root, "acct", j.id).value(); }
  // Two layers come back: an error when the document is refused, and an empty optional when there
  // is none.
  core::Result<std::optional<VideoAiJob>> reload(const VideoAiJob& j) const {
    return video_ai_job::load_video_ai_job(root, j.account_id, j.id);
  }
};

// The good case comes first, then refusals that each spoil one input. The settings and the source
// are changed step by step, so the order of these steps matters.
TEST(VideoAiJobStore, CreationKeepsThePhotoTheSourceAndACopyOfTheSettings) {
  Store s;
  s.settings.video_ai_audio_mode = "speech";
  s.settings.video_ai_speech = "Sawasdee";
  auto job = s.create(jpeg(3));  // FF D8 FF alone is a photo
  ASSERT_TRUE(job) << job.error().text;
  EXPECT_EQ(job->status, "captured");
  EXPECT_EQ(job->settings, s.settings);
  EXPECT_TRUE(job->print_id.starts_with("img_"));
  EXPECT_EQ(job->share_code.size(), 21u);
  EXPECT_TRUE(job->idempotency_key.ends_with(":" + job->print_id + ":review-ai:v1")) << job->idempotency_key;
  EXPECT_TRUE(job->created_at.ends_with("+00:00")) << job->created_at;
  EXPECT_EQ(fsutil::read_file(s.folder(*job) / "guest.jpg").value().size(), 3u);
  EXPECT_EQ(fsutil::read_file(s.folder(*job) / "source.mp4").value(), fsutil::read_file(s.source).value());
  EXPECT_EQ(s.reload(*job).value(), job);

  EXPECT_EQ(s.create(jpeg(2)).error().text, "Invalid Video AI capture");
  // A complete PNG signature is a real image start and is still refused: the guest photo has to be
  // a JPEG.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(s.create(png).error().text, "Invalid Video AI capture");
  EXPECT_EQ(
      video_ai_job::create_video_ai_job(s.root, "acct", "bad event", jpeg(), s.source, s.settings, "inst").error().text,
      "Invalid Video AI capture");
  // The audio mode is still "speech" from the top of the test, so an empty text is refused. It is
  // filled in again below so that the last two refusals come from the source file.
  s.settings.video_ai_speech = "";
  EXPECT_EQ(s.create(jpeg()).error().text, "Add Video AI speech before starting");
  s.settings.video_ai_speech = "ok";
  video_ai_test::write(s.source, video_ai_test::mp4_of(0, 1000, 20000));
  EXPECT_EQ(s.create(jpeg()).error().text, video_ai::kSourceDuration);
  video_ai_test::write(s.source, "short");
  EXPECT_EQ(s.create(jpeg()).error().text, "Invalid Video AI source");
}

// Only some fields are set, so the text also pins the defaults: unset optional fields are written
// as null and not left out, the status is "captured", and the settings carry their default audio
// mode and voice.
TEST(VideoAiJobStore, StoredFormHasSixteenKeysInOrder) {
  VideoAiJob j;
  j.id = "00000000-0000-4000-8000-000000000001";
  j.account_id = "acct";
  j.event_id = "event-1";
  j.print_id = "img_123456";
  j.share_code = "ABCDEFGHIJKLMNOPQRSTU";
  j.idempotency_key = "k";
  j.created_at = "2026-01-01T10:00:00+00:00";
  j.gallery_url = "https://x/s/ABC";
  EXPECT_EQ(
      video_ai_job::job_document_text(j),
      R"({"id":"00000000-0000-4000-8000-000000000001","accountId":"acct","eventId":"event-1",)"
      R"("printId":"img_123456","shareCode":"ABCDEFGHIJKLMNOPQRSTU","idempotencyKey":"k",)"
      R"("settings":{"videoAiSource":"","videoAiAudioMode":"original","videoAiSpeech":"","videoAiVoice":"thai-male"},)"
      R"("remoteJobId":null,"status":"captured","error":null,"imageUrl":null,"videoUrl":null,)"
      R"("processingReceipt":null,"galleryResultId":null,"galleryUrl":"https://x/s/ABC",)"
      R"("createdAt":"2026-01-01T10:00:00+00:00"})");
  EXPECT_EQ(video_ai_job::parse_job_document(video_ai_job::job_document_text(j)).value(), j);
}

TEST(VideoAiJobStore, LoadRules) {
  Store s;
  const VideoAiJob job = s.create(jpeg()).value();
  // This path is both the place of the document and its key in the store, so a test can put any
  // text there without going through `save_video_ai_job`.
  const fs::path key = s.folder(job) / "job.json";
  // Changes one field of a valid job and writes it out. Writing does not check the values, so
  // broken documents can be made this way and loading has to catch them.
  auto with = [&](const std::function<void(VideoAiJob&)>& change) {
    VideoAiJob j = job;
    change(j);
    return video_ai_job::job_document_text(j);
  };
  // No error means that the row must load.
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> error;
  } cases[] = {
      {"galleryUrl null", with([](VideoAiJob& j) { j.gallery_url.reset(); }), std::nullopt},
      {"galleryUrl empty", with([](VideoAiJob& j) { j.gallery_url = ""; }), "Invalid saved Video AI job"},
      {"galleryUrl ftp", with([](VideoAiJob& j) { j.gallery_url = "ftp://x/s/1"; }), "Invalid saved Video AI job"},
      {"another id", with([](VideoAiJob& j) { j.id = "00000000-0000-4000-8000-000000000009"; }),
       "Invalid saved Video AI job"},
      {"print id", with([](VideoAiJob& j) { j.print_id = "img_12a4"; }), "Invalid saved Video AI job"},
      {"share code", with([](VideoAiJob& j) { j.share_code = "short"; }), "Invalid saved Video AI job"},
      {"settings", with([](VideoAiJob& j) { j.settings.video_ai_voice = "robot"; }), "Invalid saved Video AI job"},
      {"missing status", R"({"id":"x"})", "missing field `accountId`"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store::put_setting(key, c.text));
    auto loaded = s.reload(job);
    if (!c.error) {
      EXPECT_TRUE(loaded) << c.what << ": " << loaded.error().text;
    } else {
      // Must be fatal, because reading `error()` from a result that holds a value is undefined.
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error().text, *c.error) << c.what;
    }
  }
  // 16384 bytes are read, one more is refused.
  std::string doc = video_ai_job::job_document_text(job);
  // Drops the closing brace and opens a "pad" string that the loop fills. The loop's last two
  // characters, the quote and the brace, are the 2 taken off, so the text comes to exactly 16384
  // or 16385 bytes. The first size also shows that an unknown key is accepted.
  doc.pop_back();
  doc += R"(,"pad":")";
  for (std::size_t size : {16384u, 16385u}) {
    ASSERT_TRUE(store::put_setting(key, doc + std::string(size - doc.size() - 2, 'x') + "\"}"));
    auto loaded = s.reload(job);
    if (size == 16384) {
      EXPECT_TRUE(loaded) << loaded.error().text;
    } else {
      EXPECT_EQ(loaded.error().text, "Video AI job metadata too large");
    }
  }
  EXPECT_EQ(video_ai_job::load_video_ai_job(s.root, "acct", "not-a-uuid").error().text,
            "Invalid Video AI job identity");
  // The job id in another standard form names the folder as given: no document there.
  EXPECT_EQ(video_ai_job::load_video_ai_job(s.root, "acct", "00000000000040008000000000000001").value(), std::nullopt);
}

TEST(VideoAiJobStore, ListingIsNewestFirstAndPassesOverStrayEntries) {
  Store s;
  // An account without any jobs gives an empty list, not an error.
  EXPECT_TRUE(video_ai_job::list_video_ai_jobs(s.root, "acct").value().empty());
  EXPECT_EQ(video_ai_job::list_video_ai_jobs(s.root, "bad/acct").error().text, "Invalid account");
  VideoAiJob older = s.create(jpeg()).value();
  // The times are set by hand, one second apart, since two jobs created in a row could otherwise
  // be too close to order reliably.
  older.created_at = "2026-01-01T10:00:00+00:00";
  ASSERT_TRUE(video_ai_job::save_video_ai_job(older, s.root));
  VideoAiJob newer = s.create(jpeg()).value();
  newer.created_at = "2026-01-01T10:00:01+00:00";
  ASSERT_TRUE(video_ai_job::save_video_ai_job(newer, s.root));
  // A stray file, a UUID folder without a document, and a document that names another job.
  video_ai_test::write(s.root / "acct" / "notes.txt", "x");
  fs::create_directories(s.root / "acct" / "00000000-0000-4000-8000-00000000000a");
  // The document is valid in itself but carries the id of `older` inside another job's folder.
  // Listing it would show `older` twice, so the entry must be passed over.
  VideoAiJob foreign = s.create(jpeg()).value();
  const std::string foreign_text = video_ai_job::job_document_text(older);
  ASSERT_TRUE(store::put_setting(s.folder(foreign) / "job.json", foreign_text));

  auto listed = video_ai_job::list_video_ai_jobs(s.root, "acct").value();
  // Fatal, because the indexing below needs both entries.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, newer.id);
  EXPECT_EQ(listed[1].id, older.id);
}

// The files hold plain words, so only their names and presence count here. An image without the
// video gives nothing; once the video is there, the PNG serves until a JPEG appears beside it.
TEST(VideoAiJobStore, ResultFilesNeedTheVideoAndPreferTheJpeg) {
  Store s;
  const VideoAiJob job = s.create(jpeg()).value();
  const fs::path f = s.folder(job);
  auto files = [&] { return video_ai_job::video_ai_result_files(job, s.root).value(); };
  video_ai_test::write(f / "result.png", "png");
  EXPECT_EQ(files(), std::nullopt);
  video_ai_test::write(f / "result.mp4", "mp4");
  EXPECT_EQ(files(), (video_ai_job::ResultFiles{f / "result.png", f / "result.mp4"}));
  video_ai_test::write(f / "result.jpg", "jpg");
  EXPECT_EQ(files(), (video_ai_job::ResultFiles{f / "result.jpg", f / "result.mp4"}));
}

// Each update must read the document, change it and write it back as one step under the job's
// lock. If two updates overlapped, the later write would put back an old value of the other
// worker's field.
TEST(VideoAiJobStore, ChangesUnderTheLockKeepEachOthersFields) {
  Store s;
  const VideoAiJob job = s.create(jpeg()).value();
  // Two workers each change a field of their own many times; neither change is lost.
  auto worker = [&](bool status_side) {
    for (int i = 0; i < 20; ++i) {
      auto r = video_ai_job::update_video_ai_job(s.root, job.account_id, job.id, [&](VideoAiJob& j) -> core::Status {
        if (status_side) {
          j.status = "stage-" + std::to_string(i);
        } else {
          j.gallery_url = "https://gallery/s/" + std::to_string(i);
        }
        return {};
      });
      // A fatal failure here leaves only this worker's lambda, not the test, so the other thread
      // still runs to its end.
      ASSERT_TRUE(r) << r.error().text;
    }
  };
  // Both threads use `s` and `job` by reference, so they must be joined before the stored record
  // is read and before the test returns.
  std::thread a(worker, true), b(worker, false);
  a.join();
  b.join();
  const VideoAiJob stored = s.reload(job).value().value();
  // The loops run from 0 to 19, so the last value of each worker has to be present in the same
  // document.
  EXPECT_EQ(stored.status, "stage-19");
  EXPECT_EQ(stored.gallery_url, "https://gallery/s/19");

  // While `held` lives, a second try for the same job fails at once instead of waiting.
  auto held = video_ai_job::lock_video_ai_job(job.account_id, job.id);
  EXPECT_FALSE(video_ai_job::try_lock_video_ai_job(job.account_id, job.id));
  // This overload works under a lock the caller already holds, and the lock must belong to the job
  // being changed: one taken for another id is refused.
  EXPECT_FALSE(video_ai_job::update_video_ai_job(held, s.root, job.account_id, "00000000-0000-4000-8000-000000000002",
                                                 [](VideoAiJob&) -> core::Status { return {}; }));
}

}  // namespace
