// The Studio originals store: checked imports, captures, the listing and the lookup of the file to decode.
#include "studio/originals.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "base/uuid.h"
#include "store/store.h"
#include "studio/tone_recipe.h"
#include "test_support.h"

namespace studio_store {
namespace {

namespace fs = std::filesystem;

// Writes n copies of one character, or an empty file for 0. Imports succeed with such content, so
// they do not depend on real picture data.
void write_bytes(const fs::path& p, std::size_t n, char fill = 'x') {
  std::ofstream(p, std::ios::binary) << std::string(n, fill);
}

// Lays out a camera folder beside the data folder, so sources never lie inside the store's own
// tree. Stored files go under root, account, event and then originals.
class StudioOriginals : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = data_.data_dir() / "studio-originals";
    src_ = data_.root() / "camera";
    fs::create_directories(src_);
  }
  // The hooks are global and may hold references to a test's local variables. They are cleared
  // here because TearDown also runs after a failed ASSERT has left the test early.
  void TearDown() override {
    testing::set_before_record(nullptr);
    testing::set_during_copy(nullptr);
  }
  fs::path originals() const { return root_ / "acct" / "ev1" / "originals"; }
  // The error code makes a folder that does not exist yet read as empty instead of throwing. Names
  // are sorted because directory order is unspecified.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(originals(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  test_support::TempDataDir data_;
  fs::path root_, src_;
};

TEST_F(StudioOriginals, ImportsARawWithItsCompanionAndListsItOnce) {
  write_bytes(src_ / "IMG_0001.CR3", 1000);
  write_bytes(src_ / "IMG_0001.JPEG", 300);
  auto r = import_original(root_, "acct", "ev1", src_ / "IMG_0001.CR3", src_ / "IMG_0001.JPEG");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->filename, "IMG_0001.CR3");
  // The stored name is the new id with a normalised extension: .CR3 becomes .cr3 and .JPEG becomes
  // .jpg. Only filename keeps the source's spelling.
  EXPECT_EQ(r->original_file, r->id + ".cr3");
  EXPECT_EQ(r->companion_file, r->id + ".jpg");
  // Counts the original alone: 1000, not 1300 with the companion.
  EXPECT_EQ(r->bytes, 1000u);
  EXPECT_EQ(files(), (std::vector<std::string>{r->id + ".cr3", r->id + ".jpg"}));
  auto text = store::get_setting(root_ / "acct" / "ev1" / "metadata" / (r->id + ".json"));
  ASSERT_TRUE(text);
  // A find from the end limited to position 0 is a starts-with test, so this also fixes the order
  // of the record's first keys.
  EXPECT_EQ(text->rfind(R"({"version":1,"id":")" + r->id + R"(","filename":"IMG_0001.CR3","originalFile":")", 0), 0u)
      << *text;
  EXPECT_NE(text->find(R"("bytes":1000,"importedAt":")"), std::string::npos);
  EXPECT_NE(text->find("+00:00\"}"), std::string::npos);

  auto listed = list_originals(root_, "acct", "ev1");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // The listed entry equals the one import returned, so the record keeps each compared field
  // through JSON and back.
  EXPECT_EQ((*listed)[0], *r);
  auto decode = load_original(root_, "acct", "ev1", r->id);
  ASSERT_TRUE(decode);
  // With a companion present, the file to decode is the JPEG and not the RAW.
  EXPECT_EQ(*decode, originals() / (r->id + ".jpg"));

  // A RAW alone is fine; a RAW as companion is not.
  write_bytes(src_ / "b.nef", 10);
  EXPECT_TRUE(import_original(root_, "acct", "ev1", src_ / "b.nef", std::nullopt));
  auto bad = import_original(root_, "acct", "ev1", src_ / "b.nef", src_ / "IMG_0001.CR3");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Unsupported Studio original format");
}

TEST_F(StudioOriginals, RefusesBadInput) {
  write_bytes(src_ / "ok.jpg", 10);
  write_bytes(src_ / "empty.jpg", 0);
  write_bytes(src_ / "notes.txt", 10);
  fs::create_directories(src_ / "folder.jpg");
  // The link points to a file that is accepted on its own, so a refusal can only come from its
  // being a link. The pipe made next has no writer, and an ordinary blocking open for reading
  // would wait on it forever.
  fs::create_symlink(src_ / "ok.jpg", src_ / "link.jpg");
  ::mkfifo((src_ / "pipe.jpg").c_str(), 0600);
  // Ids at the longest accepted length and one past it: 128 and 129 for the account, 86 and 87 for
  // the Event.
  const std::string id128(128, 'a'), id129(129, 'a'), ev86(86, 'e'), ev87(87, 'e');
  // A null error means that the import must succeed.
  struct Case {
    std::string account, event;
    fs::path source;
    const char* error;
  };
  const Case cases[] = {
      {id128, ev86, src_ / "ok.jpg", nullptr},
      {id129, "ev", src_ / "ok.jpg", "Invalid Studio account or Event"},
      {"acct", ev87, src_ / "ok.jpg", "Invalid Studio account or Event"},
      {"ac ct", "ev", src_ / "ok.jpg", "Invalid Studio account or Event"},
      {"acct", "e.v", src_ / "ok.jpg", "Invalid Studio account or Event"},
      {"acct", "ev", "camera/ok.jpg", "Studio source path must be absolute"},
      {"acct", "ev", src_ / "notes.txt", "Unsupported Studio original format"},
      {"acct", "ev", src_ / "empty.jpg", "Invalid Studio original file"},
      {"acct", "ev", src_ / "folder.jpg", "Invalid Studio original file"},
      {"acct", "ev", src_ / "link.jpg", "Invalid Studio original file"},
      {"acct", "ev", src_ / "pipe.jpg", "Invalid Studio original file"},
  };
  for (const auto& c : cases) {
    auto r = import_original(root_, c.account, c.event, c.source, std::nullopt);
    if (!c.error) {
      EXPECT_TRUE(r) << c.source << ": " << r.error().text;
    } else {
      // ASSERT stops here on an unexpected success, because the next line reads an error that
      // would not exist.
      ASSERT_FALSE(r) << c.source;
      EXPECT_EQ(r.error().text, c.error) << c.source;
    }
  }
  // A control character in the name.
  write_bytes(src_ / "bad\x01name.jpg", 5);
  EXPECT_EQ(import_original(root_, "acct", "ev", src_ / "bad\x01name.jpg", std::nullopt).error().text,
            "Invalid Studio filename");
  // A studio folder replaced by a link.
  fs::create_directories(data_.root() / "elsewhere");
  fs::create_directories(root_ / "acct");
  // The link sits where an Event's folder would be. Following it would put files outside the root,
  // so both import and listing have to refuse it.
  fs::create_directory_symlink(data_.root() / "elsewhere", root_ / "acct" / "linked");
  EXPECT_EQ(import_original(root_, "acct", "linked", src_ / "ok.jpg", std::nullopt).error().text,
            "Studio directory is a symlink");
  EXPECT_EQ(list_originals(root_, "acct", "linked").error().text, "Studio directory is a symlink");
}

TEST_F(StudioOriginals, SizeLimitsOfTheSource) {
  // Sparse files: the size counts, not the blocks.
  for (const auto& [bytes, ok] : {std::pair{kMaxOriginalBytes, true}, std::pair{kMaxOriginalBytes + 1, false}}) {
    const fs::path p = src_ / "big.jpg";
    fs::remove(p);
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, bytes);
    // Calls the check directly, so no file of this size has to be copied.
    auto size = check_source_file(p);
    EXPECT_EQ(size.has_value(), ok) << bytes;
    if (ok) {
      EXPECT_EQ(*size, bytes);
    }
  }
}

TEST_F(StudioOriginals, ASourceThatGrowsDuringTheCopyFailsAndLeavesNothing) {
  write_bytes(src_ / "grow.jpg", 3 << 20);
  // Appends four bytes to the source while its copy is under way, so the size no longer matches
  // the one the import started with.
  testing::set_during_copy([](const fs::path& source) { std::ofstream(source, std::ios::app) << "more"; });
  auto r = import_original(root_, "acct", "ev1", src_ / "grow.jpg", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Studio original changed during copy");
  // The folder is listed without a filter, so a partial copy under a pending name would be found
  // too.
  EXPECT_TRUE(files().empty());

  // The companion changing fails the whole import and removes the original's file too.
  testing::set_during_copy(nullptr);
  write_bytes(src_ / "a.cr2", 100);
  write_bytes(src_ / "a.jpg", 3 << 20);
  // Leaves the .cr2 alone, so the original copies whole, and then cuts the companion from
  // 3,145,728 bytes to 10. The import therefore fails with one good file already copied, which it
  // must take away again.
  testing::set_during_copy([&](const fs::path& source) {
    if (source.extension() == ".jpg") fs::resize_file(source, 10);
  });
  auto c = import_original(root_, "acct", "ev1", src_ / "a.cr2", src_ / "a.jpg");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text, "Studio original changed during copy");
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(list_originals(root_, "acct", "ev1")->empty());
}

TEST_F(StudioOriginals, AnImportKilledBeforeItsRecordListsNothing) {
  write_bytes(src_ / "photo.jpg", 5000);
  // The block runs in a child process, where _exit skips destructors and cleanup much as a kill
  // would. Code 0 comes only from the hook, and reaching the last line gives 1, so the test also
  // fails if the hook never runs. The parent then looks at what the child left on disk.
  EXPECT_EXIT(
      {
        testing::set_before_record([] { ::_exit(0); });
        (void)import_original(root_, "acct", "ev1", src_ / "photo.jpg", std::nullopt);
        ::_exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(files().size(), 1u);  // the whole copy under its final name, but no record
  auto listed = list_originals(root_, "acct", "ev1");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(StudioOriginals, ListingSkipsWhatIsNotAValidOriginal) {
  EXPECT_TRUE(list_originals(root_, "acct", "ev1")->empty());  // no folder yet
  write_bytes(src_ / "a.jpg", 50);
  write_bytes(src_ / "b.jpg", 60);
  auto a = import_original(root_, "acct", "ev1", src_ / "a.jpg", std::nullopt);
  auto b = import_original(root_, "acct", "ev1", src_ / "b.jpg", std::nullopt);
  ASSERT_TRUE(a && b);
  const fs::path meta = root_ / "acct" / "ev1" / "metadata";
  // Strays: a pending file, a non-UUID name, a record of version 2, a size that differs, a huge record.
  write_bytes(originals() / (uuid::new_v4() + ".jpg.pending"), 5);
  write_bytes(originals() / "holiday.jpg", 5);
  // Each tuple holds version, recorded size and padding, and spoils one thing. The file has 7
  // bytes, so (2, 7, 0) fails on version, (1, 8, 0) on size and (1, 7, 9000) on the length of the
  // record alone.
  for (const auto& [version, bytes, pad] : {std::tuple{2, 7, 0}, std::tuple{1, 8, 0}, std::tuple{1, 7, 9000}}) {
    const std::string id = uuid::new_v4();
    write_bytes(originals() / (id + ".jpg"), 7);
    Original r{std::uint8_t(version),      id, "x.jpg", id + ".jpg", std::nullopt, std::uint64_t(bytes),
               "2030-01-01T00:00:00+00:00"};
    std::string text = original_to_json(r);
    // The spaces go in right after the opening brace, where JSON allows them, so the padded record
    // is still well formed.
    text.insert(1, std::string(std::size_t(pad), ' '));
    ASSERT_TRUE(store::put_setting(meta / (id + ".json"), text));
  }
  // Equal times: the larger id first.
  auto same_time = [&](const Original& o) {
    Original r = o;
    r.imported_at = "2029-05-05T10:00:00+00:00";
    ASSERT_TRUE(store::put_setting(meta / (r.id + ".json"), original_to_json(r)));
  };
  same_time(*a);
  same_time(*b);
  auto listed = list_originals(root_, "acct", "ev1");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Ids are random, so the expected order is worked out with max and min instead of following the
  // order of import.
  EXPECT_EQ((*listed)[0].id, std::max(a->id, b->id));
  EXPECT_EQ((*listed)[1].id, std::min(a->id, b->id));

  // Text that is not a UUID is refused as invalid, while a well-formed id without an original is
  // reported as not found.
  auto abc = load_original(root_, "acct", "ev1", "abc");
  EXPECT_EQ(abc.error().text, "Invalid Studio image ID");
  auto unknown = load_original(root_, "acct", "ev1", uuid::new_v4());
  EXPECT_EQ(unknown.error().text, "Studio original not found");
  // The upper-case id passes the format check but finds nothing, so ids are matched by exact case.
  std::string upper = a->id;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(load_original(root_, "acct", "ev1", upper).error().text, "Studio original not found");
  EXPECT_EQ(*load_original(root_, "acct", "ev1", a->id), originals() / (a->id + ".jpg"));
}

TEST_F(StudioOriginals, ACaptureKeepsItsNameAndLeavesNoWorkFolder) {
  test_support::TempDir tmp;
  // Points temporary files at an empty folder of this test's own, so anything the capture leaves
  // behind shows up in the check below.
  test_support::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  const std::vector<std::uint8_t> jpeg(1234, 0xAB);
  fs::perms work_folder{};
  // The permissions have to be noted during the copy, because the work folder is gone once
  // capture_original returns.
  testing::set_during_copy(
      [&](const fs::path& source) { work_folder = fs::status(source.parent_path()).permissions(); });
  auto r = capture_original(root_, "acct", "ev1", jpeg);
  EXPECT_EQ(work_folder, fs::perms::owner_all);  // the camera's picture waits in a private folder
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->filename.rfind("Capture-", 0), 0u);
  // The time in the name varies, so only its prefix and length are checked: 8 characters for
  // "Capture-", 15 for the time and 4 for ".jpg", 27 in all.
  EXPECT_EQ(r->filename.size(), std::string("Capture-20250101-120000.jpg").size());
  EXPECT_EQ(r->bytes, 1234u);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_EQ(list_originals(root_, "acct", "ev1")->size(), 1u);
}

TEST_F(StudioOriginals, WriteNewFileSyncedNeverReplaces) {
  const fs::path p = data_.root() / "export.jpg";
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(write_new_file_synced(p, bytes));
  EXPECT_EQ(fs::file_size(p), 3u);
  // The second write has one byte, so a replaced file would show size 1 instead of 3.
  EXPECT_FALSE(write_new_file_synced(p, std::vector<std::uint8_t>{9}));
  EXPECT_EQ(fs::file_size(p), 3u);
}

}  // namespace
}  // namespace studio_store
