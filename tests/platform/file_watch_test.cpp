// The file watch: it signals when the named file is created, rewritten or renamed into place, not
// for other names; and it keeps signalling when its folder does not exist yet or is replaced.
#include "platform/file_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& path, const char* text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

// Waits for the watch to signal (clearing the mark); false when it did not within `limit`.
bool signals(platform::FileWatch& watch, std::chrono::milliseconds limit = 5s) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(2ms))
    if (watch.take_signal()) return true;
  return false;
}

TEST(FileWatch, SignalsWhenTheNamedFileArrives) {
  test_support::TempDir dir;
  std::atomic<int> woken{0};
  platform::FileWatch watch(dir.path(), "activation-request", [&] { ++woken; });
  EXPECT_TRUE(watch.kernel_watch());
  EXPECT_FALSE(watch.take_signal());

  write(dir.path() / "other-file", "x");
  write(dir.path() / "activation-request.tmp", "x");
  EXPECT_FALSE(signals(watch, 200ms));  // other names stay quiet

  const fs::path target = dir.path() / "activation-request";
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"created", [&] { write(target, "1"); }},
      {"rewritten while still there", [&] { write(target, "2"); }},
      {"renamed into place",
       [&] {
         fs::remove(target);
         write(dir.path() / "staged", "3");
         (void)watch.take_signal();  // the removal and the staging do not count
         fs::rename(dir.path() / "staged", target);
       }},
  };
  for (const auto& c : cases) {
    (void)watch.take_signal();
    const int before = woken;
    c.act();
    EXPECT_TRUE(signals(watch)) << c.what;
    EXPECT_GT(woken, before) << c.what;
  }
}

TEST(FileWatch, AFileAlreadyThereCountsAtOnce) {
  test_support::TempDir dir;
  write(dir.path() / "activation-request", "1");
  platform::FileWatch watch(dir.path(), "activation-request", {});
  EXPECT_TRUE(watch.take_signal());
}

TEST(FileWatch, KeepsWatchingAFolderThatComesLaterOrIsReplaced) {
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "data";
  platform::FileWatch watch(folder, "activation-request", {});
  EXPECT_FALSE(watch.kernel_watch());  // nothing to watch yet

  fs::create_directories(folder);
  write(folder / "activation-request", "1");
  EXPECT_TRUE(signals(watch));
  fs::remove(folder / "activation-request");
  for (auto until = std::chrono::steady_clock::now() + 5s;
       !watch.kernel_watch() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.kernel_watch());  // and the kernel watch is back

  fs::remove_all(folder);
  fs::create_directories(folder);
  (void)watch.take_signal();
  write(folder / "activation-request", "2");
  EXPECT_TRUE(signals(watch)) << "after the folder was replaced";
}

}  // namespace
