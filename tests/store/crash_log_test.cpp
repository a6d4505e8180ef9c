/*
 * Checks the crash log from its text cleaning up to the stored rows and the lines on standard
 * error. The cleaning cases call sanitize() directly; the fixture tests write entries and read the
 * database back through rows(), which opens its own read-only connection. Storing needs
 * crash_log::init() first, and the tests also cover the ways an entry misses the store: no init,
 * or a store that is locked. The last test lets a child process die from an uncaught exception and
 * reads the row it left.
 */
#include "store/crash_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <thread>

#include "store/store.h"
#include "test_support.h"

namespace {

// The name becomes part of the test's name, so it must be unique and may hold only letters, digits
// and underscores.
struct SanitizeCase {
  const char* name;
  std::string in;
  std::string out;
};

// Taken from the header, so the cases follow the prefix if it changes.
const std::string kTok = std::string(crash_log::kDeviceTokenPrefix);

class Sanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitize, Cleans) { EXPECT_EQ(crash_log::sanitize(GetParam().in), GetParam().out); }

// The cases come in pairs around each boundary. A keyword counts after an underscore or as a
// capitalised part of a word (x_token, deviceToken), but not inside a run of the same case
// (mytoken, MYTOKEN). A URL runs to a space or double quote, so the comma after "?b=1" goes with
// it. Where two rules meet, the keyword wins: "token=" and a device token give "token=[redacted]".
// A quoted value is replaced up to its closing quote, spaces included, and the quotes stay so the
// JSON keeps its form.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sanitize,
    ::testing::Values(
        SanitizeCase{"url_then_comma", "see https://x.io/a?b=1, then", "see [url] then"},
        SanitizeCase{"url_ends_at_quote", "\"http://h/p\" rest", "\"[url]\" rest"},
        SanitizeCase{"own_scheme", "open brivantis://event/1 now", "open [url] now"},
        SanitizeCase{"device_token", "sent " + kTok + "Ab_9-z. done", "sent [device-token]. done"},
        SanitizeCase{"token_after_keyword", "token=" + kTok + "abc", "token=[redacted]"},
        SanitizeCase{"upper_keyword", "PASSWORD = hunter2 next", "PASSWORD = [redacted] next"},
        SanitizeCase{"keyword_inside_word", "mytoken=abc", "mytoken=abc"},
        SanitizeCase{"keyword_followed_by_letter", "tokens: many", "tokens: many"},
        SanitizeCase{"value_ends_at_semicolon", "secret:abc;def", "secret:[redacted];def"},
        SanitizeCase{"single_quote_does_not_end", "secret=a'b c", "secret=[redacted] c"},
        SanitizeCase{"underscore_before_keyword", "x_token=abc", "x_token=[redacted]"},
        // The three forms that used to leak:
        SanitizeCase{"quoted_json_key", "{\"password\":\"x y\",\"user\":\"u\"}",
                     "{\"password\":\"[redacted]\",\"user\":\"u\"}"},
        SanitizeCase{"bearer_credential", "Authorization: Bearer abc.def", "Authorization: Bearer [redacted]"},
        SanitizeCase{"every_cookie_pair", "Cookie: sid=1; theme=dark; x=2", "Cookie: [redacted]"},
        SanitizeCase{"email_in_brackets", "from <a.b@c.org>, hi", "from <[email]>, hi"},
        SanitizeCase{"at_without_period", "user@host stays", "user@host stays"},
        SanitizeCase{"period_before_at", "x.y@z counts", "[email] counts"},
        SanitizeCase{"camel_case_device_token", "deviceToken=abc next", "deviceToken=[redacted] next"},
        SanitizeCase{"camel_case_access_token", "{\"accessToken\":\"eyJ.x\"}", "{\"accessToken\":\"[redacted]\"}"},
        SanitizeCase{"camel_case_token_after_digit", "v2Token: abc", "v2Token: abc"},
        SanitizeCase{"upper_run_is_no_word_start", "MYTOKEN=abc", "MYTOKEN=abc"},
        SanitizeCase{"pin_value", "retry pin=0000 later", "retry pin=[redacted] later"},
        SanitizeCase{"camel_case_pin", "operatorPin: 123456", "operatorPin: [redacted]"},
        SanitizeCase{"pin_inside_word", "spin=3 pinned=yes", "spin=3 pinned=yes"},
        SanitizeCase{"plain", "nothing to hide", "nothing to hide"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SanitizeLimit, CutsAtACharacterBoundary) {
  std::string thai = "\xE0\xB8\x81";  // three bytes
  std::string text;
  while (text.size() < 5000) text += thai;
  // The text is 1667 characters of three bytes, 5001 in all. The limit is 4000 bytes, which is not
  // a multiple of 3, so a plain cut would split a character; the last whole one ends at 3999.
  std::string out = crash_log::sanitize(text);
  EXPECT_LE(out.size(), 4000u);
  EXPECT_EQ(out.size() % 3, 0u);
  EXPECT_EQ(out.size(), 3999u);
}

// Returns the first column of each row as text. A statement that cannot be prepared, for instance
// because the table does not exist, gives an empty list and no error, so callers check the size or
// use at(). The column must not be NULL, because its text pointer goes straight into a string.
std::vector<std::string> rows(const std::filesystem::path& db, const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> out;
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  // Finalize has to come before close: sqlite3_close refuses to close a connection that still has
  // a statement. Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

class CrashLogTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  std::filesystem::path db() const { return data.data_dir() / "brivantis.db"; }
};

TEST_F(CrashLogTest, KeepsOnlyTheNewest512Rows) {
  crash_log::init();
  // One more than is kept, so exactly "entry 1" has to go.
  for (int i = 1; i <= 513; ++i) crash_log::write_entry("upgrade", "entry " + std::to_string(i));
  auto ids = rows(db(), "SELECT message FROM crash_log ORDER BY id");
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(ids.front(), "entry 2");
  EXPECT_EQ(ids.back(), "entry 513");
  auto stamp = rows(db(), "SELECT timestamp FROM crash_log LIMIT 1");
  ASSERT_EQ(stamp.size(), 1u);
  // 19 characters of date and time and 6 of offset.
  EXPECT_EQ(stamp[0].size(), 25u);  // 2025-03-01T09:30:05+00:00
  EXPECT_EQ(stamp[0].substr(19), "+00:00");
  EXPECT_EQ(rows(db(), "SELECT app_version FROM crash_log LIMIT 1").at(0), "0.10.8");
}

TEST_F(CrashLogTest, EntriesAreCleanedAndABusyStoreLosesTheEntry) {
  crash_log::init();
  crash_log::write_entry("auto-update-check", "GET https://u.example/latest.yml failed for a@b.io");
  // The row itself is clean, so the address and the mail name never reach the database.
  EXPECT_EQ(rows(db(), "SELECT message FROM crash_log").at(0), "GET [url] failed for [email]");

  auto held = store::lock_store();
  ASSERT_TRUE(held);
  ::testing::internal::CaptureStderr();
  // Written from a second thread because this one holds the store's lock. The entry has to be
  // given up and not waited for: the lock is still held during join(), so a writer that waited for
  // it would never finish.
  std::thread([] { crash_log::write_entry("panic", "lost"); }).join();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "crash log: store busy: panic: lost\n");
}

TEST_F(CrashLogTest, EveryStoredEntryIsAlsoOneCleanedLineOnStandardError) {
  crash_log::init();
  ::testing::internal::CaptureStderr();
  crash_log::write_entry("auto-update-check", "feed https://u.example/latest.yml\nsaid password=hunter2\r\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto stamp = rows(db(), "SELECT timestamp FROM crash_log").at(0);
  // Each line break character becomes one space, so the "\r\n" at the end leaves two before the
  // newline that closes the line. The time is the one stored in the row.
  EXPECT_EQ(err, stamp + " auto-update-check: feed [url] said password=[redacted]  \n");
  // The row keeps its line breaks; only the line on standard error is flattened.
  EXPECT_EQ(rows(db(), "SELECT message FROM crash_log").at(0), "feed [url]\nsaid password=[redacted]\r\n");
}

// Under the service unit standard error is the journal: each line carries its priority there, and
// only there (a JOURNAL_STREAM inherited from elsewhere names another file).
TEST_F(CrashLogTest, LinesToTheJournalBeginWithTheirPriority) {
  crash_log::init();
  const std::pair<const char*, const char*> kinds[] = {
      {"panic", "<3>"}, {"auto-update-install", "<3>"}, {"kiosk-settings", "<4>"}, {"upgrade", "<6>"}};
  for (bool journal : {true, false}) {
    ::testing::internal::CaptureStderr();
    // Has to follow CaptureStderr, which points descriptor 2 at another file: the device and inode
    // needed are those of the captured one.
    struct stat st {};
    ASSERT_EQ(::fstat(2, &st), 0);
    // JOURNAL_STREAM has the form "device:inode". The exact pair says that standard error is the
    // journal; adding 1 to the inode names some other file, and then no priority may appear.
    const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + (journal ? 0 : 1));
    test_support::ScopedEnv named("JOURNAL_STREAM", stream);
    for (const auto& [kind, level] : kinds) crash_log::write_entry(kind, "x");
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::string expected;
    // The second pass adds four more rows, so only the newest four belong to this one. They come
    // newest first, which is why stamps[3 - i] goes with kinds[i]: the first kind, "panic", has
    // the oldest stamp, at index 3.
    const auto stamps = rows(db(), "SELECT timestamp FROM crash_log ORDER BY id DESC LIMIT 4");
    for (std::size_t i = 0; i < 4; ++i)
      expected += (journal ? std::string(kinds[i].second) : "") + stamps[3 - i] + " " + kinds[i].first + ": x\n";
    EXPECT_EQ(err, expected) << (journal ? "to the journal" : "elsewhere");
  }
}

TEST_F(CrashLogTest, NeverOpensTheStoreItself) {
  ::testing::internal::CaptureStderr();
  // There is no init() here, so the entry cannot be stored. It still reaches standard error with
  // its kind and message, behind the reason.
  crash_log::write_entry("upgrade", "x");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "crash log: crash log unavailable: upgrade: x\n");
}

TEST_F(CrashLogTest, UncaughtExceptionLeavesAPanicRow) {
  // The "fast" style forks without starting the program again, so the child shares this test's
  // data folder and the parent can read the row it wrote.
  GTEST_FLAG_SET(death_test_style, "fast");
  // An exception that leaves a thread's function ends in std::terminate, so the process must still
  // die with SIGABRT after the row is written. The init() call is made in the child only.
  EXPECT_EXIT(
      {
        crash_log::init();
        std::thread([] { throw std::runtime_error("worker blew up"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  auto panics = rows(db(), "SELECT message FROM crash_log WHERE kind = 'panic'");
  ASSERT_EQ(panics.size(), 1u);
  // rfind with position 0 tests for a prefix. What follows " at " is left open.
  EXPECT_EQ(panics[0].rfind("worker blew up at ", 0), 0u) << panics[0];
}

}  // namespace
