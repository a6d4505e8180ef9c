/*
 * Checks the upload queue through its public functions: its JSON text, the stored document, the
 * rules for each kind of job and the life of a job from queueing to removal. Most tests build a
 * queue in memory with the enqueue functions, change job fields directly to reach a state, then
 * compare the outcome or the exact error text. Those that need the store go through save_queue,
 * load_queue or update_queue, and some read or write the settings entry named by queue_key to see
 * or replace the raw text. Files named by the jobs are created on disk first where a function
 * looks at them, so a refusal comes from the rule under test and not from a missing file.
 */
#include "uploads/upload_queue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "base/uuid.h"
#include "core/core.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using upload_queue::UploadJob;
using upload_queue::UploadQueue;

using test_support::touch;

// Holds the data directory and the account that the tests share. The helpers build files below
// that account's results folder, because check_job compares a job's paths with the account it is
// given.
class UploadQueueTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  const std::string account = "acct1";
  std::filesystem::path data_dir() { return data.data_dir(); }

  // A saved photo Result with `n` originals on disk.
  upload_queue::LocalResult make_result(const std::string& id, int n = 2, const std::string& event = "ev1") {
    // The account/event/id layout and the original-1.jpg, original-2.jpg names are part of what
    // check_job verifies. With the defaults the folder ends in acct1/ev1/r1, so a caller that
    // queues the Result under another Event gets a job whose paths no longer match.
    auto folder = core::results_dir().value() / account / event / id;
    // The share code has exactly 21 characters, the length check_job demands; CheckJobTable shows
    // 20 and 22 being refused.
    upload_queue::LocalResult r{id, "img_12345", "abcdefghijklmnopqrstu", folder / "result.png", {}};
    touch(r.result_path, "png");
    for (int i = 1; i <= n; ++i) {
      r.original_paths.push_back(folder / ("original-" + std::to_string(i) + ".jpg"));
      touch(r.original_paths.back());
    }
    return r;
  }
  // Goes through enqueue_photo_result on a throwaway queue instead of filling an UploadJob by
  // hand, so the job carries the same defaults as a queued one. It also writes the files again,
  // which undoes what an earlier case did to them.
  UploadJob photo_job(const std::string& id = "r1") {
    UploadQueue q;
    EXPECT_TRUE(upload_queue::enqueue_photo_result(q, make_result(id), "ev1", "tpl1").value());
    return q.jobs.at(0);
  }
};

TEST_F(UploadQueueTest, DocumentRoundTripWritesEveryKeyInOrder) {
  UploadQueue q;
  ASSERT_TRUE(upload_queue::enqueue_photo_result(q, make_result("r1"), "ev1", "tpl1").value());
  ASSERT_TRUE(upload_queue::save_queue(q, data_dir(), account));
  auto text = store::get_setting(std::filesystem::path(upload_queue::queue_key(data_dir(), account).value())).value();
  // A position of 0 pins the start of the text, not just its presence: a changed key order or a
  // space after a colon fails here. The next check covers the tail, where unset optional values
  // are written as null and not left out.
  EXPECT_EQ(text.find("{\"jobs\":[{\"id\":\"r1\",\"event_id\":\"ev1\",\"template_id\":\"tpl1\""), 0u);
  EXPECT_NE(text.find("\"remote_result_id\":null,\"next_original\":0,\"status\":\"pending\",\"attempts\":0,"
                      "\"error\":null,\"mode\":\"photo\",\"processing_receipt\":null,\"ai_job_ids\":[],"
                      "\"authorization_id\":null,\"source_job_id\":null,\"live_path\":null,\"progress\":0}]}"),
            std::string::npos)
      << text;
  EXPECT_EQ(upload_queue::load_queue(data_dir(), account).value(), q);
  // An account with nothing stored reads as an empty queue, not as an error.
  EXPECT_TRUE(upload_queue::load_queue(data_dir(), "nobody").value().jobs.empty());
}

TEST_F(UploadQueueTest, ReaderDefaultsAndStrictness) {
  // Left open on purpose: there is no closing brace and no attempts member, so each case below
  // adds its own ending.
  const std::string base =
      R"({"id":"a","event_id":"e","template_id":"t","print_id":"img_1234","share_code":"s","result_path":"/r",)"
      R"("original_paths":["/o"],"next_original":0,"status":"pending")";
  // Only attempts is added to the required members. Mode, progress and the AI job list fall back
  // to defaults, and the unknown member is accepted but not written out again.
  auto ok = upload_queue::from_json("{\"jobs\":[" + base + ",\"attempts\":2,\"extra\":1}]}");
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->jobs[0].mode, "photo");
  EXPECT_EQ(ok->jobs[0].progress, 0);
  EXPECT_TRUE(ok->jobs[0].ai_job_ids.empty());
  EXPECT_EQ(upload_queue::to_json(*ok).find("extra"), std::string::npos);
  // In turn: attempts missing altogether, a negative count, a progress one above 255, and a
  // fraction. Each one makes the whole document fail, not just the job.
  for (std::string bad : {base + "}", base + ",\"attempts\":-1}", base + ",\"attempts\":1,\"progress\":256}",
                          base + ",\"attempts\":1.5}"}) {
    EXPECT_FALSE(upload_queue::from_json("{\"jobs\":[" + bad + "]}")) << bad;
  }
  EXPECT_FALSE(upload_queue::from_json("{}"));
}

TEST_F(UploadQueueTest, SizeLimitAndAccountIds) {
  auto key = std::filesystem::path(upload_queue::queue_key(data_dir(), account).value());
  std::string doc = "{\"jobs\":[]}";
  // Trailing spaces are legal JSON, so padding changes the size and nothing else. The 11 bytes of
  // the empty document plus the padding make exactly kMaxQueueBytes, which loads; one more space
  // is refused for its size alone.
  std::string at_limit = doc + std::string(upload_queue::kMaxQueueBytes - doc.size(), ' ');
  ASSERT_TRUE(store::put_setting(key, at_limit));
  EXPECT_TRUE(upload_queue::load_queue(data_dir(), account));
  ASSERT_TRUE(store::put_setting(key, at_limit + " "));
  EXPECT_EQ(upload_queue::load_queue(data_dir(), account).error().text, "Upload queue too large");
  // Too long at 101 characters, a character that is not allowed, and empty. The ID is refused
  // before any question of whether a queue is stored for it.
  for (std::string bad : {std::string(101, 'a'), std::string("a.b"), std::string()}) {
    EXPECT_EQ(upload_queue::load_queue(data_dir(), bad).error().text, "Invalid account ID");
  }
}

// The reader meets each job's members in any order but names failures in the record's order, and a
// syntax error anywhere in the text wins over them.
TEST_F(UploadQueueTest, ReaderNamesTheFirstFailureInRecordOrder) {
  // Has neither brace, so a case can put members before these as well as after them. It already
  // holds attempts and original_paths, so a case that appends either one is also repeating a key,
  // and the later value is the one judged.
  const std::string base =
      R"("id":"a","event_id":"e","template_id":"t","print_id":"img_1234","share_code":"s","result_path":"/r",)"
      R"("original_paths":["/o"],"next_original":0,"status":"pending","attempts":1)";
  struct Case {
    std::string doc;
    const char* error;  // nullptr: reads
  };
  // Record order decides which error is named: attempts comes first in the text of the third case,
  // yet id is reported, and a null mode is reported ahead of a progress of 256. For attempts, -3
  // and 4294967296 (one above the 32-bit maximum) are value errors, while 2.0, 1e2 and -0 are type
  // errors. Members named jobs or id inside an unknown nested value must not be taken for the real
  // ones.
  const Case cases[] = {
      {R"({"jobs":[{)" + base + "}]}", nullptr},
      {R"({"x":{"jobs":5},"jobs":[{"nested":{"id":5,"l":[[1],{"a":[]}]},)" + base + "}]}", nullptr},
      {R"({"jobs":[{"attempts":-1,"id":5}]})", "invalid type for `id`: expected a string"},
      {R"({"jobs":[{)" + base + R"(,"progress":256,"mode":null}]})", "invalid type for `mode`: expected a string"},
      {R"({"jobs":[{)" + base + R"(,"progress":256}]})", "invalid value for `progress`: number out of range"},
      {R"({"jobs":[{)" + base + R"(,"attempts":-3}]})", "invalid value for `attempts`: expected an unsigned integer"},
      {R"({"jobs":[{)" + base + R"(,"attempts":2.0}]})", "invalid type for `attempts`: expected an unsigned integer"},
      {R"({"jobs":[{)" + base + R"(,"attempts":4294967296}]})", "invalid value for `attempts`: number out of range"},
      {R"({"jobs":[{)" + base + R"(,"attempts":-0}]})", "invalid type for `attempts`: expected an unsigned integer"},
      {R"({"jobs":[{)" + base + R"(,"attempts":1e2}]})", "invalid type for `attempts`: expected an unsigned integer"},
      {R"( {"jobs" : [ {)" + base + R"(,"error":"\ud83d\udcf7 \u00e9 \/"} ] } )", nullptr},
      {R"({"jobs":[{)" + base + R"(,"ai_job_ids":null}]})", "invalid type for `ai_job_ids`: expected a sequence"},
      {R"({"jobs":[{)" + base + R"(,"original_paths":["/o",{"p":1}]}]})",
       "invalid type for `original_paths`: expected a string"},
      {R"({"jobs":[{)" + base + R"(,"error":7}]})", "invalid type for `error`: expected a string"},
      {R"({"jobs":[{"id":"a"}]})", "missing field `event_id`"},
      {R"({"jobs":[{)" + base + R"(},[1]]})", "invalid type for job: expected a map"},
      {R"({"jobs":[{)" + base + R"(},"x",{"id":1}]})", "invalid type for job: expected a map"},
      {R"({"jobs":{"a":1}})", "invalid type for `jobs`: expected a sequence"},
      {R"({"jobs":[{"id":1}],"jobs":[]})", nullptr},  // the last of a repeated key counts
      {R"({"jobs":[]})", nullptr},
      {R"({})", "missing field `jobs`"},
      {R"([{"jobs":[]}])", "invalid type: expected a map"},
  };
  for (const Case& c : cases) {
    auto q = upload_queue::from_json(c.doc);
    if (c.error == nullptr) {
      EXPECT_TRUE(q) << c.doc << ": " << q.error().text;
    } else {
      // Stops the test when the text reads after all, since the next line takes the error and
      // there would be none.
      ASSERT_FALSE(q) << c.doc;
      EXPECT_EQ(q.error().text, c.error) << c.doc;
    }
  }
  // A job that fails, followed by text that is no JSON at all: the reader's own message.
  auto broken = upload_queue::from_json(R"({"jobs":[{"id":5}],)");
  // On its own the numeric id would give a type error; the comma before the last brace must win
  // although the reader meets it later.
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text.find("parse error"), std::string::npos) << broken.error().text;

  // Repeated members: the last one counts, also for an optional text set back to null.
  auto repeated =
      upload_queue::from_json(R"({"jobs":[{)" + base + R"(,"error":"x","error":null,"original_paths":["/1","/2"]}]})");
  // The second original_paths replaces the "/o" from the shared members. Appending would give
  // three paths, and the comparison with exactly two would fail.
  ASSERT_TRUE(repeated) << repeated.error().text;
  EXPECT_FALSE(repeated->jobs[0].error);
  EXPECT_EQ(repeated->jobs[0].original_paths, (std::vector<std::filesystem::path>{"/1", "/2"}));
}

// What the writer puts down is the JSON library's own compact form, character for character, and
// reads back as the same queue.
TEST_F(UploadQueueTest, WriterEscapesAsTheJsonLibrary) {
  UploadQueue q;
  UploadJob j = photo_job("r1");
  // Covers the short escapes, a control character that has no short form, DEL, and UTF-8
  // characters of two and four bytes, since each may take a different path through the writer.
  j.error = std::string("quote \" back \\ nl \n tab \t bell \x07 del \x7f ") + "caf\xc3\xa9 \xf0\x9f\x93\xb7";
  j.remote_result_id = "res";
  j.live_path = std::filesystem::path("/clips/live \x01.mp4");
  j.ai_job_ids = {"a", "b"};
  // The largest values of both widths must come back unchanged; a detour through a double would
  // round the 64-bit one.
  j.next_original = std::numeric_limits<std::uint64_t>::max();
  j.attempts = std::numeric_limits<std::uint32_t>::max();
  j.progress = 100;
  q.jobs = {j, photo_job("r2")};
  std::string text = upload_queue::to_json(q);
  // ordered_json keeps the members in the order it read them, so the dump equals the text only if
  // spacing, escapes and numbers all agree with the library. The plain json type would sort the
  // keys and break the comparison.
  EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);
  EXPECT_EQ(upload_queue::from_json(text).value(), q);

  // The byte 0xff occurs nowhere in valid UTF-8. Saving has to hand this back as an error result
  // and not let an exception out.
  q.jobs[1].original_paths[0] = std::filesystem::path("/bad\xff.jpg");
  auto refused = upload_queue::save_queue(q, data_dir(), account);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("invalid UTF-8 byte"), std::string::npos) << refused.error().text;
}

// Completed jobs stay until removed, so a season of Events fills the document; then the oldest
// completed jobs leave it, never a waiting, uploading or failed one, and queuing goes on.
TEST_F(UploadQueueTest, FullQueueDropsTheOldestUploadedJobsAndKeepsQueueing) {
  UploadQueue q;
  const std::string long_part(1000, 'p');
  // Builds a job by hand, with no files behind its paths, which is enough here because saving and
  // loading do not look at them. The long folder name makes a few jobs weigh as much as many
  // ordinary ones.
  auto stored_job = [&](const std::string& id, std::string_view status) {
    UploadJob j;
    j.id = id;
    j.event_id = "ev1";
    j.template_id = "tpl1";
    j.print_id = "img_1234";
    j.share_code = "abcdefghijklmnopqrstu";
    j.result_path = "/results/" + long_part + "/" + id + "/result.png";
    for (int i = 1; i <= 32; ++i)
      j.original_paths.push_back("/results/" + long_part + "/" + id + "/original-" + std::to_string(i) + ".jpg");
    j.status = std::string(status);
    return j;
  };
  // About 33 KiB a job: the first few are waiting, uploading and failed, the rest uploaded.
  q.jobs.push_back(stored_job("w0", "pending"));
  q.jobs.push_back(stored_job("u0", "uploading"));
  q.jobs.push_back(stored_job("f0", "failed"));
  // Measured on a one-job document, so the figure also includes the few bytes of the surrounding
  // object.
  const std::size_t job_bytes = upload_queue::to_json(UploadQueue{{stored_job("c0", "completed")}}).size();
  // Stops when one more job would come within 40,000 bytes of the limit. The queue therefore still
  // fits when saved, with at most about 74,000 bytes free, and the five rounds below add a job of
  // about 33 KiB each, so they must run over.
  for (std::size_t i = 0; (q.jobs.size() + 1) * job_bytes < upload_queue::kMaxQueueBytes - 40'000; ++i)
    q.jobs.push_back(stored_job("c" + std::to_string(i), "completed"));
  const std::size_t stored = q.jobs.size();
  ASSERT_TRUE(upload_queue::save_queue(q, data_dir(), account));

  auto key = std::filesystem::path(upload_queue::queue_key(data_dir(), account).value());
  for (int n = 0; n < 5; ++n) {
    auto r = make_result("new" + std::to_string(n), 2);
    // Each round adds two jobs in one update: a large pending one and a small photo job. Returning
    // true asks for the queue to be written, and that write is where room has to be made.
    auto added = upload_queue::update_queue(data_dir(), account, [&](UploadQueue& queue) {
      queue.jobs.push_back(stored_job("big" + std::to_string(n), "pending"));  // the next Event's Result
      return upload_queue::enqueue_photo_result(queue, r, "ev1", "tpl1").value();
    });
    ASSERT_TRUE(added) << n << ": " << added.error().text;
    EXPECT_TRUE(std::filesystem::exists(r.result_path));
    // Measured on the stored text itself, so the limit has to hold after every round and not only
    // at the end.
    EXPECT_LE(store::get_setting(key).value().size(), upload_queue::kMaxQueueBytes);
  }
  UploadQueue now = upload_queue::load_queue(data_dir(), account).value();
  std::vector<std::string> ids;
  for (const auto& j : now.jobs) ids.push_back(j.id);
  // The waiting, uploading and failed jobs and every new one stay, in order; the first completed
  // jobs are gone, the later ones stay.
  ASSERT_GE(ids.size(), 13u);
  // These three are older than every completed job, so dropping simply from the front would lose
  // them first.
  EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 3)), (std::vector<std::string>{"w0", "u0", "f0"}));
  // The 3 are the jobs placed first and the 10 are the two from each of five rounds. Together with
  // the completed ones left they must account for every entry.
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const std::string& id) { return id.starts_with("c"); }) + 3 + 10,
            static_cast<std::ptrdiff_t>(ids.size()));
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "c0"), ids.end());
  // stored - 3 is the number of completed jobs at the start and size - 13 the number left, so the
  // difference is how many were dropped, which is also the number of the first survivor. With 100
  // stored and 5 dropped the final size is 105, and 97 - 92 gives c5.
  EXPECT_EQ(ids[3], "c" + std::to_string(stored - 3 - (ids.size() - 13)));
  EXPECT_EQ(ids.back(), "new4");
  EXPECT_EQ(ids[ids.size() - 2], "big4");

  // A queue that would not fit even without any uploaded job is refused, and the stored one stays.
  UploadQueue waiting;
  // Runs past the limit by more than one job, which makes up for these entries being a few bytes
  // shorter than the measured completed one. Failed and pending alternate to show that neither
  // kind is given up to make room.
  for (std::size_t i = 0; waiting.jobs.size() * job_bytes <= upload_queue::kMaxQueueBytes + job_bytes; ++i)
    waiting.jobs.push_back(stored_job("w" + std::to_string(i), i % 2 ? "failed" : "pending"));
  EXPECT_EQ(upload_queue::save_queue(waiting, data_dir(), account).error().text, "Upload queue too large");
  EXPECT_EQ(upload_queue::load_queue(data_dir(), account).value(), now);
}

// One row of the table below: change is applied to a job that would otherwise pass, so the error
// can be put down to that one edit.
struct CheckCase {
  const char* name;
  std::function<void(UploadJob&)> change;
  const char* error;  // nullptr: passes
};

TEST_F(UploadQueueTest, CheckJobTable) {
  auto folder = core::results_dir().value() / account / "ev1" / "r1";
  // Where a row points to another file, it creates that file first. That way the upper-case
  // extension and the result outside the account folder are refused for their name or place, not
  // for being absent. The AI rows show that the number of job IDs must equal the number of
  // originals, here two.
  std::vector<CheckCase> cases = {
      {"valid", [](UploadJob&) {}, nullptr},
      {"print_id_three_digits", [](UploadJob& j) { j.print_id = "img_123"; }, "Invalid upload identity"},
      {"print_id_thirteen_digits", [](UploadJob& j) { j.print_id = "img_1234567890123"; }, nullptr},
      {"share_code_20", [](UploadJob& j) { j.share_code.pop_back(); }, "Invalid upload identity"},
      {"share_code_22", [](UploadJob& j) { j.share_code += "x"; }, "Invalid upload identity"},
      {"no_originals", [](UploadJob& j) { j.original_paths.clear(); }, "Invalid upload identity"},
      {"too_many_originals", [](UploadJob& j) { j.original_paths.resize(33, j.original_paths[0]); },
       "Invalid upload identity"},
      {"photo_with_receipt", [](UploadJob& j) { j.processing_receipt = "r"; }, "Invalid upload identity"},
      {"ai_count_mismatch",
       [](UploadJob& j) {
         j.mode = "ai";
         j.processing_receipt = "r";
         j.ai_job_ids = {"a"};
       },
       "Invalid upload identity"},
      {"ai_ok",
       [](UploadJob& j) {
         j.mode = "ai";
         j.processing_receipt = "r";
         j.ai_job_ids = {"a", "b"};
       },
       nullptr},
      {"upper_case_extension",
       [folder](UploadJob& j) {
         j.original_paths[1] = folder / "original-2.JPG";
         touch(j.original_paths[1]);
       },
       "Unsupported original file"},
      {"wrong_order", [](UploadJob& j) { std::swap(j.original_paths[0], j.original_paths[1]); },
       "Original path does not match account"},
      {"result_elsewhere",
       [this](UploadJob& j) {
         j.result_path = data.root() / "elsewhere.png";
         touch(j.result_path);
       },
       "Result path does not match account"},
      {"unknown_mode", [](UploadJob& j) { j.mode = "video"; }, "Invalid upload identity"},
      {"studio_with_original",
       [](UploadJob& j) {
         j.mode = "tethered";
         j.template_id = uuid::new_v4();
       },
       "Invalid Studio upload"},
  };
  for (const auto& c : cases) {
    // A fresh job for each row, so one row's edits do not leak into the next.
    UploadJob job = photo_job();
    c.change(job);
    auto r = upload_queue::check_job(account, job);
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().text;
    } else {
      // A job that wrongly passes has no error to read, so it is turned into the word "passed",
      // which then shows up in the failure message beside the expected text.
      EXPECT_EQ(r ? std::string("passed") : r.error().text, c.error) << c.name;
    }
  }
}

TEST_F(UploadQueueTest, ExternalAndStudioChecks) {
  UploadQueue q;
  auto file = data.root() / "clip.mp4";
  touch(file);
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "animated", "animated-r9", "ev1", file, std::nullopt).value());
  EXPECT_TRUE(upload_queue::check_job(account, q.jobs[0]));
  // The same unchanged job passes above and fails below: the check looks at the disk each time, so
  // a file that vanished after queueing is noticed.
  std::filesystem::remove(file);
  EXPECT_EQ(upload_queue::check_job(account, q.jobs[0]).error().text, "Invalid external upload");

  std::string image = uuid::new_v4();
  // A Studio export has its own layout, studio-exports/account/event/image/result.jpg below the
  // data directory, not the results folder used by photo jobs.
  auto good = data_dir() / "studio-exports" / account / "ev1" / image / "result.jpg";
  touch(good);
  // Supplies the print ID and the share code, in that order, for a newly queued export.
  auto ident = [] { return std::pair<std::string, std::string>{"img_99999", "ABCDEFGHIJKLMNOPQRSTU"}; };
  ASSERT_TRUE(upload_queue::enqueue_studio_export(q, image, "ev1", good, ident).value());
  EXPECT_FALSE(upload_queue::enqueue_studio_export(q, image, "ev1", good, ident).value());
  EXPECT_TRUE(upload_queue::check_job(account, q.jobs.back()));
  auto bad = data_dir() / "studio-exports" / account / "ev2" / image / "result.jpg";
  touch(bad);
  // Same image and same file, but another Event, and it is queued: a duplicate needs the Event to
  // match as well. The job is then edited so that its Event is ev1 while its file, which exists,
  // lies under ev2.
  ASSERT_TRUE(upload_queue::enqueue_studio_export(q, image, "ev2", good, ident).value());
  q.jobs.back().result_path = bad;
  q.jobs.back().event_id = "ev1";
  EXPECT_EQ(upload_queue::check_job(account, q.jobs.back()).error().text,
            "Studio export path does not match account and Event");
  EXPECT_EQ(upload_queue::enqueue_studio_export(q, "not-a-uuid", "ev1", good, ident).error().text,
            "Invalid Studio export");
}

TEST_F(UploadQueueTest, EnqueueUniquenessAndRetryLifecycle) {
  UploadQueue q;
  auto r = make_result("r1");
  EXPECT_TRUE(upload_queue::enqueue_photo_result(q, r, "ev1", "tpl1").value());
  // A completed job still counts as queued, so the same Result cannot be uploaded a second time.
  q.jobs[0].status = "completed";
  EXPECT_FALSE(upload_queue::enqueue_photo_result(q, r, "ev1", "tpl1").value());
  // The Result already belongs to a photo job. This is reported as an error and not as a plain
  // false, which is kept for a request that matches the queued job exactly.
  EXPECT_EQ(upload_queue::enqueue_ai_result(q, r, "ev1", "tpl1", "rcpt", {"a", "b"}).error().text,
            "Result upload identity conflicts with AI job");

  auto ai = make_result("r2");
  ASSERT_TRUE(upload_queue::enqueue_ai_result(q, ai, "ev1", "tpl1", "rcpt", {"a", "b"}).value());
  EXPECT_FALSE(upload_queue::enqueue_ai_result(q, ai, "ev1", "tpl1", "rcpt", {"a", "b"}).value());
  EXPECT_EQ(upload_queue::enqueue_ai_result(q, ai, "ev1", "tpl1", "rcpt", {"a", "c"}).error().text,
            "Result upload identity conflicts with AI job");
  // An empty receipt, one of 4097 characters, and three job IDs for two originals.
  for (auto [receipt, ids] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"", {"a", "b"}}, {std::string(4097, 'r'), {"a", "b"}}, {"rcpt", {"a", "b", "c"}}}) {
    EXPECT_EQ(upload_queue::enqueue_ai_result(q, make_result("r3"), "ev1", "tpl1", receipt, ids).error().text,
              "AI Result needs accepted jobs and a processing receipt");
  }
  auto missing = make_result("r4");
  std::filesystem::remove(missing.original_paths[1]);
  EXPECT_EQ(upload_queue::enqueue_photo_result(q, missing, "ev1", "t").error().text, "Incomplete local Result");

  // A crash during an upload: failed with the interruption text, retried with attempts kept.
  q.jobs[1].status = "uploading";
  // A count other than zero, so that the check after the retry can tell a kept value from a reset
  // one.
  q.jobs[1].attempts = 1;
  EXPECT_TRUE(upload_queue::recover_interrupted(q));
  EXPECT_EQ(q.jobs[1].error.value(), "Upload interrupted; retry will look up the Result by share code");
  EXPECT_FALSE(upload_queue::remove_job(q, "r1"));  // completed jobs stay
  EXPECT_TRUE(upload_queue::retry_job(q, "r2"));
  EXPECT_EQ(q.jobs[1].status, "pending");
  EXPECT_EQ(q.jobs[1].attempts, 1u);
  EXPECT_FALSE(q.jobs[1].error);
  // A pending job can be removed, unlike the completed r1, and removal frees its identity: the
  // same AI Result is accepted again on the next line.
  EXPECT_TRUE(upload_queue::remove_job(q, "r2"));
  EXPECT_TRUE(upload_queue::enqueue_ai_result(q, ai, "ev1", "tpl1", "rcpt", {"a", "b"}).value());
}

TEST_F(UploadQueueTest, ExternalDuplicatesBySourceJob) {
  UploadQueue q;
  auto file = data.root() / "card.png";
  touch(file);
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "horoscope", "horoscope-j1", "ev1", file, "j1").value());
  // The ID is new, but mode and source job match the queued entry, and that is enough to make it a
  // duplicate. The next line changes only the mode to one not yet queued for j1, and the job is
  // accepted.
  EXPECT_FALSE(upload_queue::enqueue_external_upload(q, "horoscope", "horoscope-other", "ev1", file, "j1").value());
  EXPECT_TRUE(upload_queue::enqueue_external_upload(q, "faceswap", "faceswap-j1", "ev1", file, "j1").value());
  EXPECT_EQ(upload_queue::enqueue_external_upload(q, "faceswap", "x", "ev1", file, std::string(101, 'j')).error().text,
            "Invalid source job");
  // Both the file and the source job are wrong here, which fixes the order of the checks: the file
  // is reported first.
  EXPECT_EQ(
      upload_queue::enqueue_external_upload(q, "faceswap", "x", "ev1", data.root() / "gone", std::string(101, 'j'))
          .error()
          .text,
      "Invalid external upload");
}

TEST_F(UploadQueueTest, EditsAlwaysStartFromThePristineCopy) {
  UploadQueue q;
  auto r = make_result("r1");
  ASSERT_TRUE(upload_queue::enqueue_photo_result(q, r, "ev1", "tpl1").value());
  // Set so that the test can see an edit clear it: the authorization must not survive a change to
  // the image.
  q.jobs[0].authorization_id = "auth";
  auto edit = [](std::string tag) {
    // The tag is captured by value because the returned function outlives the call that made it.
    // Appending to the input makes it visible which bytes each edit started from.
    return [tag](const std::string& png) -> core::Result<std::string> { return png + "+" + tag; };
  };
  ASSERT_TRUE(upload_queue::edit_queued_result(q, account, "r1", edit("sepia")));
  ASSERT_TRUE(upload_queue::edit_queued_result(q, account, "r1", edit("stickers")));
  std::ifstream in(r.result_path, std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(in)), {});
  // Had the second edit started from the first one's output, the file would hold
  // "png+sepia+stickers".
  EXPECT_EQ(now, "png+stickers");
  EXPECT_FALSE(q.jobs[0].authorization_id);
  // Failed counts as started too, so editing is closed although nothing is being uploaded at this
  // moment.
  q.jobs[0].status = "failed";
  EXPECT_EQ(upload_queue::edit_queued_result(q, account, "r1", edit("x")).error().text,
            "Result can no longer be edited after upload starts");
  EXPECT_EQ(upload_queue::edit_queued_result(q, account, "nope", edit("x")).error().text, "Result not found");
}

TEST_F(UploadQueueTest, ConcurrentUpdatesLoseNoJob) {
  auto file = data.root() / "f.png";
  touch(file);
  // The prefixes keep the IDs of the two threads apart, a0 to a39 and b0 to b39, so no job is
  // turned down as a duplicate and a lower total means a lost update.
  auto worker = [&](const std::string& prefix) {
    for (int i = 0; i < 40; ++i) {
      auto r = upload_queue::update_queue(data_dir(), account, [&](UploadQueue& q) {
        // A failed enqueue becomes "unchanged", so it does not stop the loop but shows up as a job
        // missing from the final count.
        return upload_queue::enqueue_external_upload(q, "animated", prefix + std::to_string(i), "ev1", file,
                                                     std::nullopt)
            .value_or(false);
      });
      ASSERT_TRUE(r);
    }
  };
  std::thread a(worker, "a"), b(worker, "b");
  a.join();
  b.join();
  // Two threads with 40 jobs each. The total is reached only if update_queue keeps reading,
  // changing and writing together; otherwise one thread would write back a queue read before the
  // other's job was added.
  EXPECT_EQ(upload_queue::load_queue(data_dir(), account).value().jobs.size(), 80u);
}

// Loads answer from the queue last read or written while the store proves the document unchanged:
// after every change made through the queue they give what the stored text reads as, and every
// change made around it (another write of the document, its removal, another connection to the
// database, an unparsable text, an unavailable store) is seen by the next load.
TEST_F(UploadQueueTest, LoadsAlwaysGiveWhatTheStoredDocumentReads) {
  const auto key = std::filesystem::path(upload_queue::queue_key(data_dir(), account).value());
  // Reads and parses the stored text directly, past any remembered queue, and so gives the answer
  // that each load is measured against.
  auto stored = [&] { return upload_queue::from_json(store::get_setting(key).value()).value(); };
  auto file = data.root() / "f.png";
  touch(file);
  auto update = [&](const std::function<bool(UploadQueue&)>& change) {
    auto r = upload_queue::update_queue(data_dir(), account, change);
    ASSERT_TRUE(r) << r.error().text;
  };
  // The order matters, as each step builds on the one before. The edit reported as unchanged must
  // not be stored, nor may it linger in a remembered queue: the job has to be still "uploading"
  // for the recovery step to turn it into "failed", which is checked after the loop.
  const std::pair<const char*, std::function<bool(UploadQueue&)>> changes[] = {
      {"photo",
       [&](UploadQueue& q) { return upload_queue::enqueue_photo_result(q, make_result("r1"), "ev1", "t").value(); }},
      {"external",
       [&](UploadQueue& q) {
         return upload_queue::enqueue_external_upload(q, "animated", "a1", "ev1", file, "job-1").value();
       }},
      {"status", [](UploadQueue& q) { return (q.jobs[0].status = "uploading", true); }},
      {"unchanged", [](UploadQueue&) { return false; }},
      {"edited but said unchanged", [](UploadQueue& q) { return (q.jobs[0].status = "completed", false); }},
      {"recovered", [](UploadQueue& q) { return upload_queue::recover_interrupted(q); }},
      {"removed", [](UploadQueue& q) { return upload_queue::remove_job(q, "a1"); }},
  };
  for (const auto& [what, change] : changes) {
    update(change);
    EXPECT_EQ(upload_queue::load_queue(data_dir(), account).value(), stored()) << what;
  }
  ASSERT_EQ(stored().jobs.size(), 1u);
  EXPECT_EQ(stored().jobs[0].status, "failed");

  UploadQueue other;
  ASSERT_TRUE(upload_queue::enqueue_external_upload(other, "horoscope", "h1", "ev1", file, std::nullopt).value());
  // Writes through a separate SQLite handle, so the store's own functions have no part in the
  // change. UPDATE touches only an existing row, so this must run while a document is stored,
  // which is why it comes before the deletion below.
  auto other_connection = [&](const std::string& text) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2((data_dir() / "brivantis.db").c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE settings SET value = ?1 WHERE key = ?2", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    // The statement has to be finalized first, since sqlite3_close refuses to close a connection
    // that still has one open.
    sqlite3_finalize(st);
    sqlite3_close(h);
  };
  const std::pair<const char*, std::function<void()>> around[] = {
      {"store write", [&] { ASSERT_TRUE(store::put_setting(key, upload_queue::to_json(other))); }},
      {"another connection", [&] { other_connection(upload_queue::to_json(UploadQueue{})); }},
      {"save", [&] { ASSERT_TRUE(upload_queue::save_queue(other, data_dir(), account)); }},
      {"deleted", [&] { ASSERT_TRUE(store::delete_setting(key)); }},
  };
  for (const auto& [what, change] : around) {
    ASSERT_TRUE(upload_queue::load_queue(data_dir(), account)) << what;  // the queue is now the one last read
    change();
    // After the deletion there is no text, and the expected answer is an empty queue and not the
    // one remembered from before.
    auto text = store::get_setting(key);
    EXPECT_EQ(upload_queue::load_queue(data_dir(), account).value(),
              text ? upload_queue::from_json(*text).value() : UploadQueue{})
        << what;
  }
  // Not valid JSON. The load has to fail and must not fall back on the last queue that could be
  // read.
  ASSERT_TRUE(store::put_setting(key, "{\"jobs\":[}"));
  EXPECT_FALSE(upload_queue::load_queue(data_dir(), account));
  // Puts a readable document back and loads it, so the failure in the block below can only come
  // from the store being unavailable.
  ASSERT_TRUE(upload_queue::save_queue(other, data_dir(), account));
  ASSERT_TRUE(upload_queue::load_queue(data_dir(), account));
  {
    // With these variables unset and the open store closed, the load cannot reach the database
    // again. It must report that, although the queue was read successfully just before.
    test_support::ScopedEnv no_local("LOCALAPPDATA", std::nullopt), no_xdg("XDG_DATA_HOME", std::nullopt),
        no_home("HOME", std::nullopt);
    store::testing::close_store();
    EXPECT_FALSE(upload_queue::load_queue(data_dir(), account));
  }
}

TEST(UploadNames, NumberedWithLowerCaseExtensions) {
  // Numbers start at 1 and follow the order of the paths. The extension is put in lower case, and
  // a path without one gets .jpg.
  EXPECT_EQ(upload_queue::original_upload_names({"/a/x.JPEG", "/a/y"}),
            (std::vector<std::string>{"original-1.jpeg", "original-2.jpg"}));
}

}  // namespace
