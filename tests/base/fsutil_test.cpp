// The file helpers: writes through fresh temporary names that never follow a link, the read that
// refuses anything but a regular file without waiting, and the private folder and file modes.
#include "base/fsutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The mask keeps the nine permission bits and drops the file type, so a folder made 0700 compares
// as 0700 and not 040700. stat follows a link, so for a link this is the mode of its target.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// directory_iterator gives entries in no fixed order, so the names are sorted before they are
// compared with a written list. It lists a dangling link like any other entry and leaves out the
// dot entries, which makes the result an exact inventory of the folder.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FsutilWrite, TemporaryNamesAreFreshHiddenSiblingsEndingInTmp) {
  const fs::path target = "/data/folder/shell-protocol.conf";
  fs::path a = fsutil::temp_path_beside(target), b = fsutil::temp_path_beside(target);
  EXPECT_NE(a, b);
  for (const auto& t : {a, b}) {
    EXPECT_EQ(t.parent_path(), target.parent_path());
    EXPECT_EQ(t.extension(), ".tmp");
    EXPECT_TRUE(t.filename().string().starts_with(".shell-protocol.conf.")) << t;
  }
}

// Both writers, with a link to an outside file planted at the first name each one picks.
TEST(FsutilWrite, ALinkAtTheTemporaryNameIsPassedOverNeverFollowed) {
  // Each entry wraps one writer as a plain yes or no. The atomic writer succeeds when it has a
  // value; the if-absent writer must also hold true, because its false means the name was taken.
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> write;
  } cases[] = {
      {"atomic", [](const fs::path& p) { return fsutil::write_file_atomic(p, "new").has_value(); }},
      {"if_absent", [](const fs::path& p) { return fsutil::write_file_if_absent(p, "new").value_or(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const fs::path victim = dir.path() / "victim";
    ASSERT_TRUE(fsutil::write_file_atomic(victim, "outside"));
    std::vector<fs::path> picked;
    // The hook gets each temporary name just before it is created. On the first call it puts a
    // link there, so the creation meets a taken name; on the second it only records. picked[0] is
    // therefore the link and picked[1] the name the writer really used.
    fsutil::testing::set_before_create([&](const fs::path& p) {
      if (picked.empty()) fs::create_symlink(victim, p);
      picked.push_back(p);
    });
    fs::create_directories(dir.path() / "sub");
    bool ok = c.write(dir.path() / "sub" / "target");
    // The hook refers to this round's picked and victim, so it is removed before they go out of
    // scope, and before the assertions that could leave the test early.
    fsutil::testing::set_before_create(nullptr);
    EXPECT_TRUE(ok);
    // Two picks mean the taken name was given up and one fresh name was enough.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(fsutil::read_file(victim).value(), "outside");
    EXPECT_EQ(fsutil::read_file(dir.path() / "sub" / "target").value(), "new");
    // Only the planted link is left beside the target.
    EXPECT_EQ(names_in(dir.path() / "sub"), (std::vector<std::string>{picked[0].filename().string(), "target"}));
  }
}

TEST(FsutilWrite, AtomicWriteReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  test_support::TempDir dir;
  ASSERT_TRUE(fsutil::write_file_atomic(dir.path() / "victim", "outside"));
  fs::create_symlink(dir.path() / "victim", dir.path() / "target");
  ASSERT_TRUE(fsutil::write_file_atomic(dir.path() / "target", "new"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "target"));
  EXPECT_EQ(fsutil::read_file(dir.path() / "victim").value(), "outside");
  EXPECT_EQ(fsutil::read_file(dir.path() / "target").value(), "new");
}

TEST(FsutilWrite, IfAbsentLeavesAnyExistingNameAlone) {
  test_support::TempDir dir;
  ASSERT_TRUE(fsutil::write_file_atomic(dir.path() / "taken", "first"));
  // The result holds false and is not an error: a taken name is a normal answer here, apart from a
  // write that fails.
  EXPECT_EQ(fsutil::write_file_if_absent(dir.path() / "taken", "second").value(), false);
  EXPECT_EQ(fsutil::read_file(dir.path() / "taken").value(), "first");
  // A dangling link counts as taken: its target is not created.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_EQ(fsutil::write_file_if_absent(dir.path() / "dangling", "x").value(), false);
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  EXPECT_EQ(fsutil::write_file_if_absent(dir.path() / "fresh", "x", 0600).value(), true);
  // Only the group and other bits are compared, so a umask that also strips owner bits would not
  // matter.
  EXPECT_EQ(mode_of(dir.path() / "fresh") & 077, 0u);
  // The list also shows that the two refused writes left no temporary file behind.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dangling", "fresh", "taken"}));
}

TEST(FsutilRead, RefusesAnythingButARegularFileWithoutWaiting) {
  test_support::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir.path() / "folder");
  ASSERT_TRUE(fsutil::write_file_atomic(dir.path() / "plain", "text"));
  fs::create_symlink(dir.path() / "plain", dir.path() / "link");
  fs::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");

  struct Case {
    fs::path path;
    const char* error;  // null: read
  } cases[] = {
      {dir.path() / "fifo", "fifo is not a regular file"},
      {dir.path() / "link-to-fifo", "link-to-fifo is not a regular file"},
      {dir.path() / "folder", "folder is not a regular file"},
      {"/dev/zero", "zero is not a regular file"},
      {dir.path() / "link", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // A read that waited for a writer would never finish: give it a deadline, then let it go.
    auto read = std::async(std::launch::async, [&] { return fsutil::read_file(c.path); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waited";
      int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);  // releases it
      read.wait();
      ::close(fd);
      continue;
    }
    auto got = read.get();
    if (!c.error) {
      EXPECT_EQ(got.value_or(""), "text");
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().is_not_found());
    // The message carries the name that was asked for, so link-to-fifo is named and not the fifo
    // behind it.
    EXPECT_EQ(got.error().text, c.error);
  }
  auto missing = fsutil::read_file(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_not_found());
}

TEST(FsutilPrivate, FoldersAndFilesAreMadeAndNarrowedToTheirOwner) {
  test_support::TempDir dir;
  // fresh covers making a folder, wide covers narrowing one that exists with a broader mode.
  const fs::path fresh = dir.path() / "fresh", wide = dir.path() / "wide";
  ASSERT_TRUE(fsutil::make_private_dir(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);
  fs::create_directory(wide);
  fs::permissions(wide, fs::perms(0755));
  ASSERT_TRUE(fsutil::make_private_dir(wide));
  EXPECT_EQ(mode_of(wide), 0700u);
  ASSERT_TRUE(fsutil::write_file_atomic(dir.path() / "not-a-folder", "x"));
  EXPECT_FALSE(fsutil::make_private_dir(dir.path() / "not-a-folder"));

  ASSERT_TRUE(fsutil::make_private_file(fresh / "db"));
  EXPECT_EQ(mode_of(fresh / "db"), 0600u);
  ASSERT_TRUE(fsutil::write_file_atomic(wide / "db", "kept"));
  fs::permissions(wide / "db", fs::perms(0644));
  ASSERT_TRUE(fsutil::make_private_file(wide / "db"));
  EXPECT_EQ(mode_of(wide / "db"), 0600u);
  // The text must survive, so giving an existing file its mode must not truncate it.
  EXPECT_EQ(fsutil::read_file(wide / "db").value(), "kept");

  fs::permissions(wide / "db", fs::perms(0664));
  ASSERT_TRUE(fsutil::narrow_to_private(wide / "db"));
  EXPECT_EQ(mode_of(wide / "db"), 0600u);
  // Here an absent file counts as success and stays absent, whereas make_private_file above
  // created one.
  EXPECT_TRUE(fsutil::narrow_to_private(wide / "absent"));
  EXPECT_FALSE(fs::exists(wide / "absent"));
}

}  // namespace
