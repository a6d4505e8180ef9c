// Helper processes: pipes, exit checks, killing the whole process group; the deadline runner.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "camera/camera_helper.h"
#include "platform/capture.h"
#include "platform/helper_process.h"

using namespace std::chrono_literals;

TEST(HelperProcess, PipesExitAndGroupKill) {
  platform::HelperSpawn s;
  s.program = "/bin/cat";
  auto cat = platform::HelperProcess::spawn(s);
  ASSERT_TRUE(cat.has_value()) << cat.error().text;
  auto out = cat->take_stdout();
  ASSERT_TRUE(out.has_value());
  // The output pipe is handed over once: the first call moved it out to `out`, so a second call
  // has nothing left to give.
  EXPECT_FALSE(cat->take_stdout().has_value());
  ASSERT_TRUE(cat->write_stdin("hello\n").has_value());
  char buf[16];
  auto got = out->read_some(buf, sizeof buf);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(buf, *got), "hello\n");
  EXPECT_FALSE(cat->has_exited().value());
  // `cat` runs until its input ends, so closing stdin is what makes it exit; the loop then allows
  // 200 polls of 5 ms, about one second.
  cat->close_stdin();
  for (int i = 0; i < 200 && !cat->has_exited().value(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(cat->has_exited().value());

  // A helper that leaves a child behind: killing it takes the child too.
  auto dir = std::filesystem::temp_directory_path() / ("group-" + camera::random_uuid());
  std::filesystem::create_directories(dir);
  platform::HelperSpawn sh;
  sh.program = "/bin/sh";
  // The shell records the background sleep's pid, then `exec` turns the shell itself into a second
  // sleep, so `parent` keeps its pid. Both would last 30 s, far longer than the waits below, so
  // neither can pass the checks by simply ending.
  sh.args = {"-c", "sleep 30 & echo $! > child.pid; exec sleep 30"};
  sh.cwd = dir;
  auto parent = platform::HelperProcess::spawn(sh);
  ASSERT_TRUE(parent.has_value());
  int child = 0;
  // `child` stays 0 while the file is missing or still empty, so the loop retries for about two
  // seconds.
  for (int i = 0; i < 400 && child == 0; ++i) {
    std::ifstream(dir / "child.pid") >> child;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GT(child, 0);
  int pid = parent->pid();
  parent->kill_and_wait();
  EXPECT_FALSE(platform::process_alive(pid));
  // The grandchild is not this process's to wait for, so its end is polled, whereas the direct
  // child must be gone as soon as `kill_and_wait` returns.
  for (int i = 0; i < 200 && platform::process_alive(child); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(platform::process_alive(child));  // killed with its group (reaped by init)
  std::filesystem::remove_all(dir);

  platform::HelperSpawn missing;
  // A program that cannot be started has to fail in `spawn` itself, not show up later as an early
  // exit.
  missing.program = "/nonexistent/helper";
  EXPECT_FALSE(platform::HelperProcess::spawn(missing).has_value());
}

TEST(HelperProcess, PrivateTemporaryFolder) {
  auto dir = platform::private_temp_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error().text;
  auto perms = std::filesystem::status(*dir).permissions();
  // No group or other bit may be set: 0700 masks to 0, while 0750 would leave 050.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  auto made = *dir / ("private-" + camera::random_uuid());
  ASSERT_TRUE(platform::create_private_dir(made).has_value());
  EXPECT_FALSE(platform::create_private_dir(made).has_value());  // exists already
  std::filesystem::remove(made);
}

TEST(HelperProcess, DeadlineRunnerGivesUpOnAStuckCall) {
  // The call needs 2 s against a limit of 100 ms, so the result must be the error with the
  // caller's text. The lambda captures nothing, so it depends on no local of the test however long
  // it runs.
  auto stuck = platform::run_with_deadline<int>(
      []() -> core::Result<int> {
        std::this_thread::sleep_for(2s);
        return 1;
      },
      100ms, "Camera enumeration did not finish in time");
  EXPECT_EQ(stuck.error().text, "Camera enumeration did not finish in time");
  auto quick = platform::run_with_deadline<int>([]() -> core::Result<int> { return 7; }, 5s, "late");
  EXPECT_EQ(quick.value(), 7);
  // An error returned in time comes through with its own text; "late" is for the deadline alone.
  auto failing =
      platform::run_with_deadline<int>([]() -> core::Result<int> { return core::fail_other("no"); }, 5s, "late");
  EXPECT_EQ(failing.error().text, "no");
}
