// The AI job record and its store: the rules, the stored form, save with its backup, load with
// its fallback, listing, and creation with the preparation steps.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "ai/ai_settings.h"
#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "ai_job_fixture.h"
#include "face_swap/face_fixtures.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using ai_job_fixture::JobStore;
using ai_job_fixture::valid_job;
using ai_processing::ProcessingJob;
using ai_processing::StagedCapture;

// Exercises the job record from its rules up to a job ready for processing. Tests of the rules
// work on jobs built in memory; the store and creation tests use a JobStore, whose temporary data
// folder holds both the job folders and the documents. A save moves the stored job.json to
// job.bak, which loading falls back on, so several tests save twice and tell the versions apart by
// their stage. The preparation steps change the job they are given and save it, and a repeat
// continues from what is already there.
TEST(ProcessingJobRules, ValidationTable) {
  struct Case {
    const char* what;
    std::function<void(ProcessingJob&)> change;
    bool valid;
  };
  // Every case changes a job of two shots. Per-shot lists may be empty or must have one entry per
  // shot, so the cases below fill in a second, often empty, entry to make sure that only the value
  // under test can be refused.
  const std::vector<Case> cases = {
      {"as built", [](ProcessingJob&) {}, true},
      {"id not a UUID", [](ProcessingJob& j) { j.id = "job-1"; }, false},
      {"account with a slash", [](ProcessingJob& j) { j.account_id = "a/b"; }, false},
      {"account of 101 bytes", [](ProcessingJob& j) { j.account_id = std::string(101, 'a'); }, false},
      {"style not built in", [](ProcessingJob& j) { j.style_id = "watercolor"; }, false},
      {"print id just img_", [](ProcessingJob& j) { j.print_id = "img_"; }, true},
      {"print id IMG_", [](ProcessingJob& j) { j.print_id = "IMG_1"; }, false},
      {"share code 20 bytes", [](ProcessingJob& j) { j.share_code.pop_back(); }, false},
      {"33 shots",
       [](ProcessingJob& j) {
         // Starts from the largest valid job and extends both lists to 33 entries, so the shot
         // limit is the only rule broken.
         j = valid_job(32);
         j.shot_count = 33;
         j.idempotency_keys.push_back("scope:img_1:photo-ai:32:v1");
         j.remote_job_ids.resize(33);
       },
       false},
      {"32 shots", [](ProcessingJob& j) { j = valid_job(32); }, true},
      {"face counts of the wrong length", [](ProcessingJob& j) { j.guest_face_counts.resize(1); }, false},
      {"face count 0",
       [](ProcessingJob& j) {
         j.guest_face_counts = {0, 1};
       },
       false},
      {"face count 21",
       [](ProcessingJob& j) {
         j.reference_face_counts = {1, 21};
       },
       false},
      {"receipt of 4,096 bytes",
       [](ProcessingJob& j) {
         j.processing_receipts = {std::string(4096, 'r'), {}};
       },
       true},
      {"receipt of 4,097 bytes",
       [](ProcessingJob& j) {
         j.processing_receipts = {std::string(4097, 'r'), {}};
       },
       false},
      {"empty receipt",
       [](ProcessingJob& j) {
         j.processing_receipts = {std::string(), {}};
       },
       false},
      {"staged at 0",
       [](ProcessingJob& j) {
         // The ID is long enough, so the time 0 is what fails.
         j.capture_ids = {StagedCapture{"capture-1", 0}, {}};
       },
       false},
      {"staged id of 7 bytes",
       [](ProcessingJob& j) {
         j.capture_ids = {StagedCapture{"capture", 5}, {}};
       },
       false},
      {"staged id with ~",
       [](ProcessingJob& j) {
         j.reference_capture_ids = {StagedCapture{"capture-a~b", 5}, {}};
       },
       true},
      {"key of 7 bytes", [](ProcessingJob& j) { j.idempotency_keys[0] = "1234567"; }, false},
      {"unknown status", [](ProcessingJob& j) { j.status = "done"; }, false},
      {"stage of 100 bytes", [](ProcessingJob& j) { j.stage = std::string(100, 's'); }, true},
      {"stage of 101 bytes", [](ProcessingJob& j) { j.stage = std::string(101, 's'); }, false},
      {"error of 2,000 bytes", [](ProcessingJob& j) { j.error = std::string(2000, 'e'); }, true},
      {"error of 2,001 bytes", [](ProcessingJob& j) { j.error = std::string(2001, 'e'); }, false},
  };
  for (const auto& c : cases) {
    // A fresh job for each case, so changes do not add up.
    ProcessingJob j = valid_job();
    c.change(j);
    EXPECT_EQ(ai_processing::validate_processing_job(j).has_value(), c.valid) << c.what;
  }
}

TEST(ProcessingJobRules, StoredFormKeepsKeyOrderAndNulls) {
  ProcessingJob j = valid_job(1);
  // One shot, so one entry. The other optional values stay unset to show how they are written.
  j.capture_ids = {StagedCapture{"capture-x", 12}};
  const std::string text = ai_processing::job_document_text(j);
  EXPECT_EQ(text.find("{\"id\":"), 0u);
  // An unset error is written as null; the key is not left out.
  EXPECT_NE(text.find("\"error\":null,\"createdAt\""), std::string::npos);
  EXPECT_NE(text.find("\"remoteJobIds\":[null]"), std::string::npos);
  EXPECT_NE(text.find("\"captureIds\":[{\"id\":\"capture-x\",\"stagedAtMs\":12}]"), std::string::npos);
  // No value in this job contains a space, so one found here could only come from the formatting.
  EXPECT_EQ(text.find(' '), std::string::npos);
  auto back = ai_processing::parse_job_document(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, j);
}

TEST(ProcessingJobRules, ReaderRefusesRepeatsAndMissingKeysAndTakesOptionalLists) {
  const std::string text = ai_processing::job_document_text(valid_job(1));
  std::string repeated = text;
  // Inserted right after the opening brace, so the document has two id keys. The reader must
  // refuse it and not let one of them win.
  repeated.insert(1, "\"id\":\"x\",");
  EXPECT_FALSE(ai_processing::parse_job_document(repeated));
  auto no_keys = nlohmann::json::parse(text);
  no_keys.erase("remoteJobIds");
  EXPECT_FALSE(ai_processing::parse_job_document(no_keys.dump()));
  auto lean = nlohmann::json::parse(text);
  // These keys may be absent and then read as empty, unlike remoteJobIds above.
  for (const char* k : {"error", "guestFaceCounts", "captureIds", "processingReceipts"}) lean.erase(k);
  lean["unknown"] = 5;
  // nlohmann::json sorts its keys, so this text is also in another order than the stored form, and
  // the reader accepts that.
  auto read = ai_processing::parse_job_document(lean.dump());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->guest_face_counts.empty());
  EXPECT_FALSE(read->error);
}

TEST(ProcessingJobRules, ErrorsCutToWholeCharacters) {
  EXPECT_EQ(ai_processing::cut_to_whole_characters(std::string(2100, 'a')).size(), 2000u);
  std::string thai;
  for (int i = 0; i < 1000; ++i) thai += "\u0E01";
  // Each of these characters takes 3 bytes in UTF-8. The limit of 2,000 bytes holds 666 of them,
  // 1,998 bytes; a cut at 2,000 would leave two bytes of the next one.
  EXPECT_EQ(ai_processing::cut_to_whole_characters(thai).size(), 666u * 3);
  EXPECT_EQ(ai_processing::cut_to_whole_characters("short"), "short");
}

TEST(ProcessingJobStore, SaveKeepsThePreviousVersionAndNeedsTheFolder) {
  JobStore s;
  ProcessingJob j = valid_job();
  s.put(j);
  // Taken before the change, to compare with the backup made by the second save.
  const std::string first = ai_processing::job_document_text(j);
  j.stage = "second";
  ASSERT_TRUE(ai_processing::save_processing_job(j, s.root));
  EXPECT_EQ(store::get_setting(s.folder(j) / "job.bak").value(), first);
  // a stale disk file named job.bak goes; the document stays
  std::ofstream(s.folder(j) / "job.bak") << "stale";
  ASSERT_TRUE(ai_processing::save_processing_job(j, s.root));
  EXPECT_FALSE(fs::exists(s.folder(j) / "job.bak"));

  fs::remove_all(s.folder(j));
  // The document is deleted through the store as well, so the last check of this block shows that
  // the refused save wrote nothing.
  store::delete_setting(s.folder(j) / "job.json");
  auto gone = ai_processing::save_processing_job(j, s.root);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text, "Processing job missing");
  EXPECT_FALSE(store::get_setting(s.folder(j) / "job.json"));

  ProcessingJob bad = valid_job();
  bad.status = "weird";
  // This job has the same ID as the one whose folder was just removed, yet the answer is not
  // "missing": the record is validated before the folder is looked for.
  EXPECT_EQ(ai_processing::save_processing_job(bad, s.root).error().text, "Invalid Processing job");
}

// What load and list make of a damaged job.json next to a good job.bak.
TEST(ProcessingJobStore, DamagedDocumentsTable) {
  // Loading falls back to job.bak whenever job.json cannot be used. Listing does so only when the
  // text is too large or does not parse; a document that parses but has another ID or breaks a
  // rule makes it skip the folder.
  struct Case {
    const char* what;
    std::function<std::string(const ProcessingJob&)> json_text;
    bool load_uses_bak;  // load answers the job.bak version
    bool listed;         // list shows the folder (with which version: the same as load)
  };
  auto text_of = [](ProcessingJob j) { return ai_processing::job_document_text(j); };
  const std::vector<Case> cases = {
      {"does not parse", [](const ProcessingJob&) { return std::string("{not json"); }, true, true},
      {"another id",
       [&](const ProcessingJob& j) {
         ProcessingJob o = j;
         // A valid UUID, so the record is sound in itself and only disagrees with the folder it
         // lies in.
         o.id = "11111111-2222-4333-8444-555555555555";
         return text_of(o);
       },
       true, false},
      {"fails validation",
       [&](const ProcessingJob& j) {
         ProcessingJob o = j;
         o.status = "weird";
         return text_of(o);
       },
       true, false},
      {"131,073 bytes",
       [&](const ProcessingJob& j) {
         std::string t = text_of(j);
         // Adds an unknown key before the closing brace, which the reader ignores, so only the
         // length matters. The 9 bytes are the 8 of the comma, key, colon and opening quote, and
         // the closing quote. The size is read before the insert changes it.
         t.insert(t.size() - 1, ",\"pad\":\"" + std::string(131073 - t.size() - 9, 'p') + "\"");
         EXPECT_EQ(t.size(), 131073u);
         return t;
       },
       true, true},
      {"131,072 bytes",
       [&](const ProcessingJob& j) {
         std::string t = text_of(j);
         // The same padding, up to exactly 128 × 1,024 bytes, the largest document still read.
         t.insert(t.size() - 1, ",\"pad\":\"" + std::string(131072 - t.size() - 9, 'p') + "\"");
         EXPECT_EQ(t.size(), 131072u);
         return t;
       },
       false, true},
  };
  for (const auto& c : cases) {
    JobStore s;
    ProcessingJob j = valid_job();
    j.stage = "older";
    s.put(j);
    j.stage = "newer";
    ASSERT_TRUE(ai_processing::save_processing_job(j, s.root));  // job.bak: "older"
    // Goes around save_processing_job, which would refuse some of these texts and would also
    // replace the "older" backup.
    ASSERT_TRUE(store::put_setting(s.folder(j) / "job.json", c.json_text(j)));
    auto loaded = ai_processing::load_processing_job(s.root, j.account_id, j.id);
    // Two layers: the load succeeded, and it found a job.
    ASSERT_TRUE(loaded && *loaded) << c.what;
    EXPECT_EQ((*loaded)->stage, c.load_uses_bak ? "older" : "newer") << c.what;
    auto listed = ai_processing::list_processing_jobs(s.root, j.account_id).value();
    EXPECT_EQ(listed.size(), c.listed ? 1u : 0u) << c.what;
    if (c.listed && !listed.empty()) {
      EXPECT_EQ(listed[0].stage, (*loaded)->stage) << c.what;
    }
  }
}

TEST(ProcessingJobStore, ListSortsNewestFirstStablyAndSkipsStrangers) {
  JobStore s;
  // An account without a folder has no jobs; that is not an error.
  EXPECT_TRUE(ai_processing::list_processing_jobs(s.root, "nobody").value().empty());
  EXPECT_EQ(ai_processing::list_processing_jobs(s.root, "bad/id").error().text, "Invalid account");
  const char* ids[] = {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
                       "00000000-0000-4000-8000-000000000003"};
  // The second job is the newest, so it must come first although it was neither the first nor the
  // last one saved. The other two share one time.
  const char* times[] = {"2026-01-01T10:00:00+00:00", "2026-01-02T10:00:00+00:00", "2026-01-01T10:00:00+00:00"};
  for (int i = 0; i < 3; ++i) {
    ProcessingJob j = valid_job();
    j.id = ids[i];
    j.created_at = times[i];
    s.put(j);
  }
  // Neither a folder whose name starts with a dot nor a loose file counts as a job.
  fs::create_directories(s.root / "acct" / ".tmp-folder");
  std::ofstream(s.root / "acct" / "stray-file") << "x";
  auto listed = ai_processing::list_processing_jobs(s.root, "acct").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, ids[1]);
  EXPECT_EQ(ai_processing::find_record_by_id(listed, ids[2])->id, ids[2]);
  // The lookup returns a pointer into the given list, or null when no record matches.
  EXPECT_EQ(ai_processing::find_record_by_id(listed, "x"), nullptr);
  // A well-formed ID without a job is a successful load with an empty value. Only an unusable
  // account or ID, as in the last check, is an error.
  auto missing = ai_processing::load_processing_job(s.root, "acct", "00000000-0000-4000-8000-00000000000f").value();
  EXPECT_FALSE(missing);
  EXPECT_EQ(ai_processing::load_processing_job(s.root, "a/b", ids[0]).error().text, "Invalid Processing identity");
}

TEST(ProcessingJobStore, RemoteJobIdRule) {
  using nlohmann::json;
  EXPECT_EQ(ai_processing::read_remote_job_id(json{{"jobId", "job_1-a"}}).value(), "job_1-a");
  // A missing key, a number, an empty text, 101 characters and a dot all get the same answer. The
  // error here is a plain string, not an object with a text member.
  for (const json& bad : {json::object(), json{{"jobId", 5}}, json{{"jobId", ""}},
                          json{{"jobId", std::string(101, 'a')}}, json{{"jobId", "a.b"}}})
    EXPECT_EQ(ai_processing::read_remote_job_id(bad).error(), "AI lookup job ID missing") << bad.dump();
}

// ---- creation and preparation ----

std::string create_text(const std::vector<std::vector<std::uint8_t>>& captures, std::string style = "pixar") {
  auto root = ai_processing::processing_root_folder().value();
  auto made = ai_processing::create_processing_job(root, "acct", "event-1", "tpl-aaaa-0001", style, captures);
  return made ? "ok" : made.error().text;
}

TEST(ProcessingJobCreation, CaptureRulesTable) {
  // Not used by name, but it directs create_text to a temporary data folder.
  JobStore s;
  auto jpeg = ai_job_fixture::jpeg();
  // 25 × 1,024 × 1,024 bytes, the largest capture allowed. After the three JPEG start bytes there
  // are only zeros, and creation still accepts it, so the capture is judged by its first bytes and
  // size without being decoded.
  std::vector<std::uint8_t> big(26'214'400, 0);
  big[0] = 0xFF, big[1] = 0xD8, big[2] = 0xFF;
  auto too_big = big;
  too_big.push_back(0);
  // The PNG signature without its eighth byte.
  std::vector<std::uint8_t> seven_png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A};
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> captures;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, "Invalid AI capture"},
      {"32", std::vector<std::vector<std::uint8_t>>(32, jpeg), "ok"},
      {"33", std::vector<std::vector<std::uint8_t>>(33, jpeg), "Invalid AI capture"},
      {"exactly 25 MiB", {big}, "ok"},
      {"one byte more", {too_big}, "Invalid AI capture"},
      {"FF D8 alone", {{0xFF, 0xD8}}, "Invalid AI capture"},
      {"seven PNG bytes", {seven_png}, "Invalid AI capture"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create_text(c.captures), c.expected) << c.what;
  }
  // An unknown style gets the same text as a bad capture.
  EXPECT_EQ(create_text({jpeg}, "sketch"), "Invalid AI capture");
}

TEST(ProcessingJobCreation, WritesFolderAndFirstDocument) {
  JobStore s;
  auto made = ai_processing::create_processing_job(s.root, "acct", "event-1", "tpl-aaaa-0001", "pixar",
                                                   {ai_job_fixture::jpeg(), ai_job_fixture::png()});
  ASSERT_TRUE(made) << made.error().text;
  const ProcessingJob& j = *made;
  EXPECT_EQ(j.status, "queued");
  EXPECT_EQ(j.stage, "queued");
  EXPECT_EQ(j.shot_count, 2u);
  EXPECT_EQ(j.idempotency_keys.size(), 2u);
  // Keys count the shots from 0, while the capture files below count from 1.
  EXPECT_NE(j.idempotency_keys[0].find(":photo-ai:0:v1"), std::string::npos);
  EXPECT_EQ(j.remote_job_ids, std::vector<std::optional<std::string>>(2));
  EXPECT_EQ(j.guest_face_counts.size(), 2u);
  EXPECT_TRUE(j.created_at.ends_with("+00:00"));
  EXPECT_TRUE(fs::is_regular_file(s.folder(j) / "shot-1.jpg"));
  EXPECT_TRUE(fs::is_regular_file(s.folder(j) / "shot-2.png"));
  // The first save has no earlier version to keep.
  EXPECT_FALSE(store::get_setting(s.folder(j) / "job.bak"));
  auto loaded = ai_processing::load_processing_job(s.root, "acct", j.id).value();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, j);
  // nothing is left of the temporary folder
  for (const auto& e : fs::directory_iterator(s.root / "acct")) {
    EXPECT_FALSE(e.path().filename().string().starts_with("."));
  }
  // the capture path prefers .jpg when both exist
  std::ofstream(s.folder(j) / "shot-2.jpg") << "x";
  // Index 1 is the second shot, stored as shot-2. Index 2 is past the end of a job with two shots.
  EXPECT_EQ(ai_processing::action_capture_path(j, s.root, 1)->filename(), "shot-2.jpg");
  EXPECT_EQ(ai_processing::action_capture_path(j, s.root, 2).error().text, "Invalid Action");
  EXPECT_EQ(ai_settings::processed_image_path(j, s.root, 2).error().text, "Invalid Action");
}

TEST(ProcessingJobCreation, FaceCountsAreSavedOneByOne) {
  JobStore s;
  auto j =
      ai_processing::create_processing_job(s.root, "acct", "event-1", "tpl-aaaa-0001", "pixar",
                                           {ai_job_fixture::jpeg(), ai_job_fixture::jpeg(), ai_job_fixture::jpeg()})
          .value();
  // One answer per call: 2 faces for the first Action, then 21, one over the limit. The failure
  // stops the counting, so a third answer is not needed.
  std::vector<std::size_t> script = {2, 21};
  std::size_t calls = 0;
  auto counter = [&](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> {
    return script[calls++];
  };
  auto failed = ai_processing::count_guest_faces(j, s.root, counter);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Action 2 needs 1\u201320 detectable faces");
  // Read back from the store, to show that the first count was saved before the second Action
  // failed.
  auto stored = ai_processing::load_processing_job(s.root, "acct", j.id).value().value();
  EXPECT_EQ(stored.guest_face_counts, (std::vector<std::optional<std::uint8_t>>{2, {}, {}}));
  // a repeat starts at the first Action without a count
  script = {1, 1};
  calls = 0;
  // Runs on the loaded copy, as after a restart. Two calls cover Actions 2 and 3; the first Action
  // keeps its 2.
  ASSERT_TRUE(ai_processing::count_guest_faces(stored, s.root, counter));
  EXPECT_EQ(calls, 2u);
  EXPECT_TRUE(ai_processing::all_face_counts_present(stored));
}

// The program's own counter: the face detector on the guest's photo.
TEST(ProcessingJobCreation, TheDetectorCountsTheGuestsFaces) {
  JobStore s;
  ai_processing::install_face_counter({});
  const std::filesystem::path data = TEST_DATA_DIR;
  auto j = ai_processing::create_processing_job(s.root, "acct", "event-1", "tpl-aaaa-0001", "pixar",
                                                {face_fixtures::two_people(data), ai_job_fixture::jpeg()})
               .value();
  // Without a counter argument the installed one is used.
  auto counted = ai_processing::count_guest_faces(j, s.root);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().text, "Action 2 needs 1\u201320 detectable faces");  // a photo without a face
  // The count of the first Action stays in the job although the call as a whole failed.
  EXPECT_EQ(j.guest_face_counts[0], 2);
}

TEST(ProcessingJobCreation, ReferenceMergePreparation) {
  JobStore s;
  auto folder = ai::account_ai_folder("acct").value();
  auto make = [&](std::size_t shots, std::string style = "realistic") {
    return ai_processing::create_processing_job(s.root, "acct", "event-1", "tpl-aaaa-0001", style,
                                                std::vector<std::vector<std::uint8_t>>(shots, ai_job_fixture::jpeg()))
        .value();
  };
  // A style other than realistic needs no preparation, so this succeeds while the account has no
  // Reference Photo.
  auto other = make(2, "pixar");
  EXPECT_TRUE(ai_settings::prepare_reference_merge(other, s.root, folder));
  // One Action more than there are Reference slots. No photo is stored yet either, so the answer
  // shows that the number of Actions is checked first.
  auto seven = make(7);
  EXPECT_EQ(ai_settings::prepare_reference_merge(seven, s.root, folder).error().text,
            "Reference Merge supports up to six Actions");

  // two References with counts; the third slot is empty
  ai_job_fixture::store_references("acct", 2);
  auto three = make(3);
  EXPECT_EQ(ai_settings::prepare_reference_merge(three, s.root, folder).error().text,
            "Reference Photo missing for Action 3");
  // Actions 1 and 2 do have their photos, but nothing is copied for them: every slot is checked
  // before the first file is written.
  EXPECT_FALSE(fs::exists(s.folder(three) / "reference-1.png"));

  auto two = make(2);
  ASSERT_TRUE(ai_settings::prepare_reference_merge(two, s.root, folder));
  // The counts come from store_references, which gives slot i the count i + 1.
  EXPECT_EQ(two.reference_face_counts, (std::vector<std::optional<std::uint8_t>>{1, 2}));
  EXPECT_TRUE(ai_settings::reference_image_path(two, s.root, 1));
  // prepared already: nothing is written or saved again
  ASSERT_TRUE(ai_settings::prepare_reference_merge(two, s.root, folder));
  // A second save would have copied the current document to job.bak and made the two equal. They
  // still differ, so the repeat saved nothing.
  EXPECT_NE(store::get_setting(s.folder(two) / "job.bak").value(),
            store::get_setting(s.folder(two) / "job.json").value());
  EXPECT_EQ(ai_settings::reference_image_path(other, s.root, 0).error().text, "Reference Action is not ready");
}

}  // namespace
