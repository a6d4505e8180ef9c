// AI jobs created by a booth that is killed while it creates them, at every step and at any moment:
// what is left is listed and loaded whole or not at all, and the next start creates and lists jobs
// as usual.
#include <gtest/gtest.h>

#include <csignal>

#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "ai_job_fixture.h"
#include "base/fsutil.h"
#include "platform/env.h"
#include "platform/process.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJobCreationChildVar = "BOOTHDESK_JOB_CREATION_CHILD";

core::Result<ai_processing::ProcessingJob> create_two_shot_job(const fs::path& root) {
  return ai_processing::create_processing_job(root, "acct", "event-1", "tpl-aaaa-0001", "pixar",
                                              {ai_job_fixture::jpeg(), ai_job_fixture::png()});
}

// Run by the test below in a child process over the parent's data folder: creates jobs one after
// another until it is killed ("loop"), or kills itself just before its n-th file is created ("<n>").
TEST(JobCreationChild, CreatesUntilKilled) {
  auto mode = platform::env(kJobCreationChildVar);
  if (!mode) GTEST_SKIP() << "only run as the child of the kill test";
  const fs::path root = ai_processing::processing_root_folder().value();
  if (*mode != "loop") {
    const int kill_at = std::stoi(*mode);
    auto created = std::make_shared<int>(0);
    fsutil::testing::set_before_create([created, kill_at](const fs::path&) {
      if (++*created == kill_at) std::raise(SIGKILL);
    });
  }
  for (;;) {
    auto made = create_two_shot_job(root);
    if (!made) {
      ADD_FAILURE() << made.error().text;
      return;
    }
  }
}

TEST(JobCreationKill, KilledCreationsLeaveWholeJobsAndTheNextStartGoesOn) {
  ai_job_fixture::JobStore s;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  auto child = [&](const std::string& mode, std::chrono::milliseconds timeout) {
    store::testing::close_store();
    platform::RunOptions options;
    options.timeout = timeout;
    options.env = {{kJobCreationChildVar, mode}};
    auto run = platform::run_process({self.string(), "--gtest_filter=JobCreationChild.*"}, options);
    EXPECT_TRUE(run) << (run ? "" : run.error().text);
    return run;
  };
  // What a restarted booth does with the account's jobs: list them, load each and find its photos.
  auto check_listed = [&](const std::string& after) -> std::size_t {
    SCOPED_TRACE(after);
    auto listed = ai_processing::list_processing_jobs(s.root, "acct");
    EXPECT_TRUE(listed) << listed.error().text;
    if (!listed) return 0;
    for (const auto& job : *listed) {
      auto loaded = ai_processing::load_processing_job(s.root, "acct", job.id);
      EXPECT_TRUE(loaded && *loaded) << job.id;
      for (std::size_t i = 0; i < job.shot_count; ++i)
        EXPECT_TRUE(ai_processing::action_capture_path(job, s.root, i)) << job.id << " shot " << i;
    }
    return listed->size();
  };

  // Killed before each file of one creation (two photos, then the database's own files): nothing
  // half-made is listed.
  std::size_t listed = 0;
  for (int n = 1; n <= 4; ++n) {
    auto run = child(std::to_string(n), std::chrono::seconds(60));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 128 + SIGKILL) << "step " << n << ": " << run->stdout_data;
    listed = check_listed("killed before file " + std::to_string(n));
  }
  // Killed at any moment while jobs are being created, three times.
  for (int round = 0; round < 3; ++round) {
    auto run = child("loop", std::chrono::milliseconds(700 + 400 * round));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->timed_out) << run->stdout_data;
    listed = check_listed("killed at any moment");
  }
  // The next start creates a job and lists it beside the others.
  store::testing::close_store();
  auto next = create_two_shot_job(s.root);
  ASSERT_TRUE(next) << next.error().text;
  EXPECT_EQ(check_listed("the next job"), listed + 1);
}

}  // namespace
