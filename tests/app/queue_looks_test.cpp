// The Upload page, the Print Queue page and the result screen read their queue beside the drawing
// thread: the frame that starts a look does not wait for the store, a change another writer makes
// shows at the next look (2 seconds on), a page's own action shows at once, and a queue that cannot
// be read still says so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/print_queue_page.h"
#include "app/result_screen.h"
#include "app/upload_page.h"
#include "core/core.h"
#include "queue_look_wait.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui_harness.h"

namespace queue_looks_test {

using namespace std::chrono_literals;
using print_queue::JobStatus;
using ui_test::Kind;
namespace fs = std::filesystem;

// The value shown beside a stat tile's label in the last frame, empty when no such tile was drawn.
std::string tile(std::string_view label) {
  const auto& items = probe_log::items();
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    if (items[i].kind == Kind::Text && items[i].text == label) return items[i + 1].text;
  return {};
}

// Holds the store's lock on a thread of its own until released (or, should a frame wait for it,
// until a safety time has passed, which the test then reports).
class StoreHeld {
 public:
  StoreHeld() {
    holder_ = std::thread([this] {
      auto locked = store::lock_store();
      EXPECT_TRUE(locked);
      std::unique_lock lock(m_);
      held_ = true;
      cv_.notify_all();
      if (!cv_.wait_for(lock, 20s, [&] { return released_; })) gave_up_ = true;
    });
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return held_; });
  }
  ~StoreHeld() { release(); }
  // True when the lock was still held when asked: nothing had to wait for it to end.
  bool still_held() {
    std::lock_guard lock(m_);
    return !gave_up_;
  }
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    if (holder_.joinable()) holder_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false, released_ = false, gave_up_ = false;
  std::thread holder_;
};

struct UploadPrintResultLooks : ::testing::Test {
  test_support::TempDataDir data;
  fs::path dir = data.data_dir();
  ui_test::Harness h{ImVec2(1100, 1400)};
  app::App app;
  app::Instant t0 = app::Clock::now();

  void SetUp() override { app_builder::given(app).account_id("u1"); }

  void upload_frame(app::Instant now) {
    h.frame([&] {
      ui_test::in_window([&] {
        app::Frame f;
        f.now = now;
        app::draw_upload_page(app, f);
      });
    });
  }
  void print_frame(app::Instant now) {
    h.frame([&] {
      ui_test::in_window([&] {
        app::Frame f;
        f.now = now;
        app::draw_print_queue_page(app, f);
      });
    });
  }

  upload_queue::UploadJob upload_job(const std::string& id, const std::string& status) {
    upload_queue::UploadJob j;
    j.id = id;
    j.print_id = id;  // the card's title
    j.status = status;
    j.result_path = dir / id / "result.png";
    return j;
  }
  void store_uploads(std::initializer_list<std::pair<const char*, const char*>> jobs) {
    upload_queue::UploadQueue q;
    for (auto [id, status] : jobs) q.jobs.push_back(upload_job(id, status));
    ASSERT_TRUE(upload_queue::save_queue(q, dir, "u1"));
  }
  void set_upload_status(const std::string& id, const std::string& status) {
    ASSERT_TRUE(upload_queue::update_queue(dir, "u1", [&](upload_queue::UploadQueue& q) {
      for (auto& j : q.jobs)
        if (j.id == id) j.status = status;
      return true;
    }));
  }

  print_queue::PrintJob print_job(const std::string& id, JobStatus status) {
    print_queue::PrintJob j;
    j.id = id;
    j.result_path = dir / id / "result.png";
    j.printer = "Office";
    j.status = status;
    return j;
  }
  void store_prints(std::vector<print_queue::PrintJob> jobs) {
    print_queue::QueueState q;
    q.jobs = std::move(jobs);
    ASSERT_TRUE(print_queue::save_queue(dir, "u1", q));
  }
};

// While the store is held by another thread (a long write of the queue), each first frame returns
// with its look under way and nothing of the queue drawn; the look ends once the store is free.
TEST_F(UploadPrintResultLooks, TheFrameThatStartsALookDoesNotWaitForTheStore) {
  store_uploads({{"a", "failed"}, {"b", "pending"}});
  store_prints({print_job("p1", JobStatus::Queued)});
  const fs::path result = dir / "a" / "result.png";
  {
    StoreHeld held;
    upload_frame(t0);
    EXPECT_TRUE(app.uploads.page_look.look_rx);
    EXPECT_EQ(tile("Needs attention"), "") << "nothing of the queue before its look ends";
    print_frame(t0);
    EXPECT_TRUE(app.printing.queue_look.look_rx);
    EXPECT_EQ(tile("Saved jobs"), "");
    EXPECT_EQ(guest::result_upload_job(app, result, t0), nullptr);
    EXPECT_TRUE(app.results.upload_look.look_rx);
    EXPECT_TRUE(held.still_held()) << "a frame waited for the store";
  }
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0);
  EXPECT_EQ(tile("Needs attention"), "1");
  EXPECT_EQ(tile("Waiting"), "1");
  queue_look_wait::settle(app.printing.queue_look);
  print_frame(t0);
  EXPECT_EQ(tile("Saved jobs"), "1");
  queue_look_wait::settle(app.results.upload_look);
  const upload_queue::UploadJob* job = guest::result_upload_job(app, result, t0);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->id, "a");
}

// Another writer's change shows at the look 2 seconds on, not before; the page's own action shows
// in the very next frame, without a look, and a look under way when it was taken is dropped.
TEST_F(UploadPrintResultLooks, UploadPageShowsAWorkersChangeAtTheNextLookAndItsOwnActionAtOnce) {
  store_uploads({{"a", "failed"}, {"b", "failed"}, {"c", "failed"}, {"d", "pending"}});
  upload_frame(t0);
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0);
  EXPECT_EQ(tile("Needs attention"), "3");

  set_upload_status("a", "completed");  // the upload worker
  upload_frame(t0 + 1500ms);
  EXPECT_FALSE(app.uploads.page_look.look_rx) << "looked at less than 2 seconds ago";
  EXPECT_EQ(tile("Needs attention"), "3");
  upload_frame(t0 + 2s);
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0 + 2s);
  EXPECT_EQ(tile("Needs attention"), "2");
  EXPECT_EQ(tile("Completed"), "1");

  // The filter and the page pick from the look: the next frame lists the filter's jobs.
  app::apply_upload_action(app, views::upload::ShowUploadFilter{"done"});
  upload_frame(t0 + 2s);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "a"));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "b"));

  upload_frame(t0 + 4s);  // a look starts, and the operator acts before it ends
  ASSERT_TRUE(app.uploads.page_look.look_rx);
  app::apply_upload_action(app, views::upload::RetryFailedUploads{});
  EXPECT_EQ(app.uploads.upload_status, "Upload Queue updated");
  EXPECT_FALSE(app.uploads.page_look.look_rx) << "the look under way may have read the queue before the save";
  upload_frame(t0 + 4s);
  EXPECT_EQ(tile("Needs attention"), "0");
  EXPECT_EQ(tile("Waiting"), "3");
  upload_frame(t0 + 6s);  // the next look finds the same
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0 + 6s);
  EXPECT_EQ(tile("Waiting"), "3");
}

TEST_F(UploadPrintResultLooks, PrintQueuePageShowsAWorkersChangeAtTheNextLookAndItsOwnActionAtOnce) {
  store_prints({print_job("q1", JobStatus::Queued), print_job("q2", JobStatus::Queued)});
  print_frame(t0);
  queue_look_wait::settle(app.printing.queue_look);
  print_frame(t0);
  EXPECT_EQ(tile("Waiting"), "2");

  // The print worker hands one job to the printer.
  ASSERT_TRUE(print_queue::modify_queue(dir, "u1", [](print_queue::QueueState& q) -> core::Result<bool> {
    q.jobs[0].status = JobStatus::Submitted;
    return true;
  }));
  print_frame(t0 + 1s);
  EXPECT_EQ(tile("Waiting"), "2");
  print_frame(t0 + 2s);
  queue_look_wait::settle(app.printing.queue_look);
  print_frame(t0 + 2s);
  EXPECT_EQ(tile("Waiting"), "1");
  EXPECT_EQ(tile("Submitted"), "1");

  // The history view lists from the same look at once.
  app::apply_print_queue_action(app, views::printing::TogglePrintHistory{});
  print_frame(t0 + 2s);
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "SUBMITTED"));
  EXPECT_FALSE(ui_test::drawn(Kind::Pill, "QUEUED"));
  app::apply_print_queue_action(app, views::printing::TogglePrintHistory{});

  print_frame(t0 + 4s);
  ASSERT_TRUE(app.printing.queue_look.look_rx);
  app::apply_print_queue_action(app, views::printing::PrintJobAction{"cancel", "q2"});
  app::apply_print_queue_action(app, views::printing::SetPrintQueuePaused{true});
  EXPECT_EQ(app.shell.status, "Print Queue updated");
  EXPECT_FALSE(app.printing.queue_look.look_rx);
  print_frame(t0 + 4s);
  EXPECT_EQ(tile("Waiting"), "0");
  EXPECT_TRUE(ui_test::drawn(Kind::Pill, "CANCELLED"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "Print Queue is paused. New Results wait until it resumes."));
}

// A queue that cannot be read says so on both pages, and is read again once it changes.
TEST_F(UploadPrintResultLooks, ReadFailuresAreShownAndLookedAtAgain) {
  ASSERT_TRUE(store::put_setting(upload_queue::queue_key(dir, "u1").value(), "{not json"));
  ASSERT_TRUE(store::put_setting(print_queue::queue_document_path(dir, "u1").value(), "{not json"));
  auto drawn_starting = [](std::string_view prefix) {
    for (const auto& i : probe_log::items())
      if (i.text.starts_with(prefix)) return true;
    return false;
  };
  upload_frame(t0);
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0);
  EXPECT_TRUE(drawn_starting("Could not read Upload Queue: "));
  EXPECT_EQ(tile("Waiting"), "");
  print_frame(t0);
  queue_look_wait::settle(app.printing.queue_look);
  print_frame(t0);
  EXPECT_TRUE(drawn_starting("Could not read Print Queue: "));
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Pause Queue"));

  store_uploads({{"a", "failed"}});
  store_prints({print_job("p1", JobStatus::Failed)});
  upload_frame(t0 + 2s);
  queue_look_wait::settle(app.uploads.page_look);
  upload_frame(t0 + 2s);
  EXPECT_FALSE(drawn_starting("Could not read Upload Queue: "));
  EXPECT_EQ(tile("Needs attention"), "1");
  print_frame(t0 + 2s);
  queue_look_wait::settle(app.printing.queue_look);
  print_frame(t0 + 2s);
  EXPECT_EQ(tile("Saved jobs"), "1");
}

// The result screen's job: looked up at once for a new Result, then every 2 seconds.
TEST_F(UploadPrintResultLooks, ResultScreenLooksUpItsJobAtOnceForANewResultThenEveryTwoSeconds) {
  store_uploads({{"a", "pending"}, {"b", "pending"}});
  auto job_at = [&](const char* id, app::Instant now) -> std::string {
    (void)guest::result_upload_job(app, dir / id / "result.png", now);
    queue_look_wait::settle(app.results.upload_look);
    const upload_queue::UploadJob* job = guest::result_upload_job(app, dir / id / "result.png", now);
    return job ? job->id + " " + job->status : "none";
  };
  EXPECT_EQ(job_at("a", t0), "a pending");
  set_upload_status("a", "completed");
  EXPECT_EQ(job_at("a", t0 + 1s), "a pending");
  EXPECT_EQ(job_at("b", t0 + 1s), "b pending") << "another Result is looked up at once";
  EXPECT_EQ(job_at("a", t0 + 1500ms), "a completed");
  EXPECT_EQ(job_at("x", t0 + 1600ms), "none");
}

}  // namespace queue_looks_test
