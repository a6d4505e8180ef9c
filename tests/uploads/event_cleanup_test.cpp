/*
 * Runs remove_event_local_data against a temporary data directory and checks both what it reports
 * and what is left on disk and in the store. The tests plant folders, settings and upload jobs for
 * an account, call the cleanup for event "ev1", then compare the counts, the failure list and the
 * one-line summary. Neighbouring events and link targets must survive. Failures are collected
 * rather than ending the run, so one broken part still lets the others be cleaned and counted.
 */
#include "uploads/event_cleanup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "core/core.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using test_support::touch;

// The print queue cleaner is set through a free function and outlasts the test that installs it.
// TearDown puts an empty one back, because the installed lambda holds references to locals of a
// finished test body.
class EventCleanup : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  std::filesystem::path results() { return core::results_dir().value(); }
  void TearDown() override { event_cleanup::set_print_queue_cleaner({}); }
};

// Folders that don't exist are no failure, and the summary leaves out its "could not be removed"
// part when the failure list is empty.
TEST_F(EventCleanup, NothingToRemove) {
  auto r = event_cleanup::remove_event_local_data("acct", "ev1");
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(event_cleanup::event_cleanup_summary(r), "0 folder(s), 0 upload(s), 0 print job(s) removed");
}

TEST_F(EventCleanup, RefusesUnsafeIds) {
  // The first two pairs have a bad account, the last two a bad event. Comparing the whole vector
  // also proves that a refused id adds no second failure.
  for (auto [account, event] : {std::pair{"a\\b", "ev1"}, {"..", "ev1"}, {"acct", "ev/1"}, {"acct", ""}}) {
    auto r = event_cleanup::remove_event_local_data(account, event);
    EXPECT_EQ(r.failures, std::vector<std::string>{"Invalid Event cleanup identity"});
  }
}

TEST_F(EventCleanup, RemovesTheEventsDataAndKeepsItsNeighbours) {
  auto dd = data.data_dir();
  touch(results() / "acct/ev1/r1/result.png");
  // "ev10" starts with "ev1", so matching ids by text prefix would delete this neighbour too.
  touch(results() / "acct/ev10/r2/result.png");
  touch(dd / "studio-originals/acct/ev1/a.cr2");
  ASSERT_TRUE(store::put_setting(results() / "acct/ev1/r1/metadata.json", "{}"));
  ASSERT_TRUE(store::put_setting(results() / "acct/ev10/r2/metadata.json", "{}"));
  // Two AI jobs of the account; only one belongs to the Event.
  touch(dd / "processing/acct/job1/capture.jpg");
  touch(dd / "processing/acct/job2/capture.jpg");
  // The path of an AI job names the account and job but no event, so the eventId in job.json
  // decides which job goes.
  ASSERT_TRUE(store::put_setting(dd / "processing/acct/job1/job.json", R"({"eventId":"ev1"})"));
  ASSERT_TRUE(store::put_setting(dd / "processing/acct/job2/job.json", R"({"eventId":"ev2"})"));
  // Upload jobs of both Events.
  upload_queue::UploadQueue q;
  auto file = data.root() / "f.png";
  touch(file);
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "animated", "a1", "ev1", file, std::nullopt).value());
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "animated", "a2", "ev10", file, std::nullopt).value());
  ASSERT_TRUE(upload_queue::save_queue(q, dd, "acct"));
  // A print queue that holds one job inside the Event's results folder.
  std::filesystem::path seen;
  event_cleanup::set_print_queue_cleaner(
      {[&](const std::filesystem::path&, std::string_view, const std::filesystem::path& folder,
           std::string&) -> core::Result<std::size_t> {
        seen = folder;
        return 1;
      }});

  auto r = event_cleanup::remove_event_local_data("acct", "ev1");
  // The streamed front() is evaluated only when the expectation fails, that is, when the list has
  // an element.
  EXPECT_TRUE(r.failures.empty()) << r.failures.front();
  EXPECT_EQ(r.folders, 3u);  // results, studio originals, one AI job
  EXPECT_EQ(r.uploads, 1u);
  EXPECT_EQ(r.printJobs, 1u);
  EXPECT_EQ(seen, results() / "acct/ev1");
  EXPECT_FALSE(std::filesystem::exists(results() / "acct/ev1"));
  EXPECT_TRUE(std::filesystem::exists(results() / "acct/ev10/r2/result.png"));
  EXPECT_FALSE(store::setting_exists(results() / "acct/ev1/r1/metadata.json"));
  EXPECT_TRUE(store::setting_exists(results() / "acct/ev10/r2/metadata.json"));
  EXPECT_FALSE(std::filesystem::exists(dd / "processing/acct/job1"));
  EXPECT_TRUE(std::filesystem::exists(dd / "processing/acct/job2"));
  auto left = upload_queue::load_queue(dd, "acct").value();
  ASSERT_EQ(left.jobs.size(), 1u);
  EXPECT_EQ(left.jobs[0].event_id, "ev10");
}

TEST_F(EventCleanup, LinkIsNotFollowedAndAnUnreadableQueueDoesNotStopTheRest) {
  auto target = data.root() / "elsewhere";
  touch(target / "keep.png");
  std::filesystem::create_directories(results() / "acct");
  std::filesystem::create_directory_symlink(target, results() / "acct/ev1");
  // This key lies under the linked path. It must still exist afterwards: a folder that is refused
  // keeps its settings.
  ASSERT_TRUE(store::put_setting(results() / "acct/ev1/r1/metadata.json", "{}"));
  auto key = upload_queue::queue_key(data.data_dir(), "acct").value();
  ASSERT_TRUE(store::put_setting(std::filesystem::path(key), "{not json"));
  touch(data.data_dir() / "horoscope-rounds/acct/ev1/round.json");

  auto r = event_cleanup::remove_event_local_data("acct", "ev1");
  ASSERT_EQ(r.failures.size(), 2u);
  // rfind with position 0 tests for a prefix, leaving the parser's own wording after it unchecked.
  // The order matters as well: the queue failure comes before the folder failure.
  EXPECT_EQ(r.failures[0].rfind("upload queue could not be read: ", 0), 0u);
  EXPECT_EQ(r.failures[1], (results() / "acct/ev1").string() + " is not a folder");
  EXPECT_TRUE(std::filesystem::exists(target / "keep.png"));
  EXPECT_TRUE(store::setting_exists(results() / "acct/ev1/r1/metadata.json"));
  // The one folder counted is horoscope-rounds/acct/ev1, removed despite both failures.
  EXPECT_EQ(r.folders, 1u);
  EXPECT_EQ(event_cleanup::event_cleanup_summary(r),
            "1 folder(s), 0 upload(s), 0 print job(s) removed; 2 item(s) could not be removed");
}

TEST_F(EventCleanup, AnUploadQueueThatCannotBeSavedCountsNothingRemoved) {
  auto dd = data.data_dir();
  auto file = data.root() / "f.png";
  touch(file);
  upload_queue::UploadQueue q;
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "animated", "a1", "ev1", file, std::nullopt).value());
  ASSERT_TRUE(upload_queue::enqueue_external_upload(q, "animated", "a2", "ev2", file, std::nullopt).value());
  ASSERT_TRUE(upload_queue::save_queue(q, dd, "acct"));
  auto key = upload_queue::queue_key(dd, "acct").value();
  {
    auto ls = store::lock_store();
    ASSERT_TRUE(ls);
    // The trigger fires on updates only, so the queue's row must already have been saved above.
    // ABORT undoes the statement and hands back "refused", the text expected in the failure. The
    // enclosing block lets go of the store lock before the cleanup runs.
    const std::string sql = "CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.key = '" + key +
                            "' BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_TRUE(ls->exec(sql.c_str()));
  }

  auto r = event_cleanup::remove_event_local_data("acct", "ev1");
  EXPECT_EQ(r.failures, std::vector<std::string>{"upload queue: refused"});
  EXPECT_EQ(r.uploads, 0u);
  // Both jobs are still stored, so the count has to be 0 even though a1 matched the event.
  EXPECT_EQ(upload_queue::load_queue(dd, "acct").value().jobs.size(), 2u);
  EXPECT_EQ(event_cleanup::event_cleanup_summary(r),
            "0 folder(s), 0 upload(s), 0 print job(s) removed; 1 item(s) could not be removed");
}

TEST(EventCleanupPaths, WholeComponents) {
  EXPECT_TRUE(event_cleanup::path_is_under("/r/acct/ev1/x/result.png", "/r/acct/ev1"));
  // As plain text the folder is a prefix of this path, but the component "ev10" is not "ev1". The
  // next case shows that a trailing slash on the folder changes nothing.
  EXPECT_FALSE(event_cleanup::path_is_under("/r/acct/ev10/result.png", "/r/acct/ev1"));
  EXPECT_TRUE(event_cleanup::path_is_under("/r/acct/ev1/result.png", "/r/acct/ev1/"));
}

}  // namespace
