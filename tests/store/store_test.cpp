/*
 * Runs the settings store against a temporary data folder and checks both what its calls return
 * and what ends up in the SQLite file. Most tests write through the store and read back through
 * it, while some look at the file over a second connection, which sees only committed data. The
 * calls share one store connection: lock_store lends it for raw SQL, and close_store drops it so
 * that the next call opens it anew. Blocks that hold the lock end before the next store call.
 */
#include "store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <thread>

#include "core/core.h"
#include "test_support.h"

namespace {

// Joins the first column of the result rows with commas, so rows kv, meta and settings give
// "kv,meta,settings". SQL that does not prepare gives an empty string and shows up as a failed
// comparison. The first column must not be NULL, since its text pointer is appended directly.
std::string query_one(const std::filesystem::path& db, const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!out.empty()) out += ",";
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  }
  // Finalize comes before close because sqlite3_close refuses to close a connection that still has
  // statements. Finalizing a null statement, as after a failed prepare, does nothing.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// googletest builds a new fixture for each test, so no test sees another's folder. Documents are
// keyed by full path, which is why doc puts the data folder in front.
class StoreTest : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  std::filesystem::path doc(const std::string& rel) { return data.data_dir() / rel; }
};

TEST_F(StoreTest, FirstUseCreatesDatabaseInWalModeWithItsTables) {
  ASSERT_FALSE(std::filesystem::exists(data.data_dir()));
  ASSERT_TRUE(store::put_setting(doc("timing.conf"), "a=1"));
  auto db = data.data_dir() / "brivantis.db";
  ASSERT_TRUE(std::filesystem::exists(db));
  // WAL mode is recorded in the database file itself, so a separate connection can report it.
  EXPECT_EQ(query_one(db, "PRAGMA journal_mode"), "wal");
  // The list is exact: a table added when the store opens must be added here too.
  EXPECT_EQ(query_one(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), "kv,meta,settings");
  EXPECT_EQ(query_one(db, "SELECT key FROM settings"), doc("timing.conf").string());
}

// The folder holds the session file and the database the operator PIN's salt and hash: both are
// this user's alone, and an older, wider folder or database is narrowed when the store opens.
TEST_F(StoreTest, TheFolderAndTheDatabaseWithItsWalAreThisUsersAlone) {
  // The mask drops the file type bits and keeps the permissions. If stat fails, the zeroed struct
  // gives mode 0, which matches neither expected mode.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  const auto db = data.data_dir() / "brivantis.db";
  const auto wal = data.data_dir() / "brivantis.db-wal", shm = data.data_dir() / "brivantis.db-shm";
  ASSERT_TRUE(store::put_setting(doc("kiosk.json"), "{}"));
  EXPECT_EQ(mode(data.data_dir()), 0700u);
  for (const auto& f : {db, wal, shm}) EXPECT_EQ(mode(f), 0600u) << f;

  // Permissions are narrowed on opening, so the store has to be closed before they are widened, or
  // the next read would not go through that step.
  store::testing::close_store();
  std::filesystem::permissions(data.data_dir(), std::filesystem::perms(0755));
  // SQLite normally removes the wal and shm files when the last connection closes, so they may be
  // absent here.
  for (const auto& f : {db, wal, shm})
    if (std::filesystem::exists(f)) std::filesystem::permissions(f, std::filesystem::perms(0644));
  ASSERT_TRUE(store::get_setting(doc("kiosk.json")));
  EXPECT_EQ(mode(data.data_dir()), 0700u);
  for (const auto& f : {db, wal, shm}) EXPECT_EQ(mode(f), 0600u) << f;
}

TEST_F(StoreTest, UpsertKeepsOneRowWithTheLatestText) {
  ASSERT_TRUE(store::put_setting(doc("a.json"), "first"));
  ASSERT_TRUE(store::put_setting(doc("a.json"), "second"));
  EXPECT_EQ(store::get_setting(doc("a.json")).value(), "second");
  // A count of 1 shows that the second put replaced the row and did not add another.
  EXPECT_EQ(query_one(data.data_dir() / "brivantis.db", "SELECT count(*) FROM settings"), "1");
}

TEST_F(StoreTest, MissingDocumentIsNotFound) {
  auto r = store::get_setting(doc("absent.json"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_not_found());
  EXPECT_EQ(r.error().text, "setting not found");
  EXPECT_FALSE(store::setting_exists(doc("absent.json")));
  // Deleting a document that is not there counts as success, so callers need not check first.
  EXPECT_TRUE(store::delete_setting(doc("absent.json")));
}

TEST_F(StoreTest, OptionalReadFallsBackToTheFileUntilStored) {
  auto path = doc("camera.json");
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next read.
  std::ofstream(path) << "from disk";
  EXPECT_EQ(store::get_setting_opt(path).value(), "from disk");
  ASSERT_TRUE(store::put_setting(path, "stored"));
  EXPECT_EQ(store::get_setting_opt(path).value(), "stored");
  auto none = store::get_setting_opt(doc("nowhere.json"));
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is_not_found());
}

TEST_F(StoreTest, PrefixDeleteRemovesTheFolderOnly) {
  auto f = doc("events/F");
  // Two keys lie below the folder, one lies in a sibling whose name begins with the same letters,
  // and one is the folder's own path. Matching on the bare text "events/F" would also delete
  // events/F2/c.json, so the match has to include the separator.
  for (auto p : {f / "a.json", f / "deep/b.json", doc("events/F2/c.json"), f}) ASSERT_TRUE(store::put_setting(p, "x"));
  ASSERT_TRUE(store::delete_settings_with_prefix(f));
  EXPECT_FALSE(store::setting_exists(f / "a.json"));
  EXPECT_FALSE(store::setting_exists(f / "deep/b.json"));
  EXPECT_TRUE(store::setting_exists(doc("events/F2/c.json")));
  EXPECT_TRUE(store::setting_exists(f));  // the folder's own key is not below it
}

TEST_F(StoreTest, BatchIsAllOrNothing) {
  ASSERT_TRUE(store::put_setting(doc("one.json"), "old1"));
  ASSERT_TRUE(store::put_setting(doc("two.json"), "old2"));
  ASSERT_TRUE(store::put_settings_batch({doc("one.json"), "new1"}, {doc("two.json"), "new2"}));
  EXPECT_EQ(store::get_setting(doc("one.json")).value(), "new1");

  // Make the second write fail: a trigger refuses it after the first has run.
  {
    auto ls = store::lock_store();
    ASSERT_TRUE(ls);
    // Both rows exist already, so the batch reaches them as updates and the trigger can fire.
    // "newer1" passes its WHEN clause, and "bad" raises the abort.
    ASSERT_TRUE(
        ls->exec("CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.value = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto r = store::put_settings_batch({doc("one.json"), "newer1"}, {doc("two.json"), "bad"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "refused");
  // "newer1" had been written before the refusal, so finding "new1" shows that the whole batch was
  // rolled back.
  EXPECT_EQ(store::get_setting(doc("one.json")).value(), "new1");
  EXPECT_EQ(store::get_setting(doc("two.json")).value(), "new2");
}

TEST_F(StoreTest, PanicWhileHoldingTheLockPoisonsEveryLaterOperation) {
  // The exception unwinds through the held lock, which is what poisons it. It is caught inside the
  // thread because one that escapes would end the process, and join makes sure the lock is
  // poisoned before the next call.
  std::thread([] {
    try {
      auto ls = store::lock_store();
      throw std::runtime_error("boom");
    } catch (...) {
    }
  }).join();
  auto r = store::get_setting(doc("a.json"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "store lock poisoned");
  EXPECT_EQ(store::put_setting(doc("a.json"), "x").error().text, "store lock poisoned");
  // setting_exists has no way to report an error, so a poisoned store looks the same as a missing
  // document.
  EXPECT_FALSE(store::setting_exists(doc("a.json")));
}

TEST_F(StoreTest, UnavailableDataFolder) {
  // HOME is copied into a string because the pointer from getenv may not outlive unsetenv, and the
  // value is needed to restore it at the end.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("LOCALAPPDATA");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  auto r = store::get_setting("/nowhere/x.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "LOCALAPPDATA unavailable");
  // An unavailable folder also counts as not found, so code that handles a missing document
  // handles this case too.
  EXPECT_TRUE(r.error().is_not_found());
  EXPECT_FALSE(store::setting_exists("/nowhere/x.json"));
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(StoreTest, ScopedPairs) {
  EXPECT_FALSE(store::get_kv("s", "k"));
  ASSERT_TRUE(store::put_kv("s", "k", "1"));
  ASSERT_TRUE(store::put_kv("s", "k", "2"));
  // Same key under another scope: it must survive both the overwrite and the delete of the pair in
  // "s".
  ASSERT_TRUE(store::put_kv("t", "k", "3"));
  EXPECT_EQ(store::get_kv("s", "k").value(), "2");
  ASSERT_TRUE(store::delete_kv("s", "k"));
  EXPECT_FALSE(store::get_kv("s", "k"));
  EXPECT_EQ(store::get_kv("t", "k").value(), "3");
}

TEST_F(StoreTest, CrashSafeWriteFallsBackToTheBackup) {
  auto path = doc("queue.json");
  ASSERT_TRUE(store::put_setting_safe(path, "v1"));
  ASSERT_TRUE(store::put_setting_safe(path, "v2"));
  // Once a safe write has finished, no backup row is left behind.
  EXPECT_FALSE(store::setting_exists(doc("queue.json.bak")));
  EXPECT_EQ(store::get_setting_safe(path).value(), "v2");

  // A write interrupted after the backup was taken: the document is damaged, the backup is whole.
  ASSERT_TRUE(store::put_setting(doc("queue.json.bak"), "{\"ok\":1}"));
  ASSERT_TRUE(store::put_setting(path, "{broken"));
  // Accepts text that ends in a closing brace: "{broken" ends in n and is rejected, so the read
  // moves on to the backup.
  auto valid = [](const std::string& s) { return !s.empty() && s.back() == '}'; };
  EXPECT_EQ(store::get_setting_safe(path, valid).value(), "{\"ok\":1}");
}

// A reader keeps what it made of a document while its stamp stays: the stamp must change with every
// way the document can change, and stay while only other documents or reads happen.
TEST_F(StoreTest, StampsChangeWithEveryChangeOfTheDocumentAndOnlyThen) {
  const auto a = doc("upload-queue/a.json"), b = doc("upload-queue/b.json");
  const auto db = data.data_dir() / "brivantis.db";
  ASSERT_TRUE(store::put_setting(a, "a1"));
  ASSERT_TRUE(store::put_setting(b, "b1"));
  auto stamp = [&] { return store::setting_stamp(a).value(); };

  const store::Stamp first = stamp();
  // From here to the comparison come a read of the document, two kinds of write to its neighbour,
  // a delete that finds nothing, and writes to other tables. None of them may move the stamp of a.
  ASSERT_TRUE(store::get_setting(a));
  ASSERT_TRUE(store::put_setting(b, "b2"));
  ASSERT_TRUE(store::put_setting_stamped(b, "b3", store::WriteMode::Bulk));
  ASSERT_TRUE(store::delete_setting(doc("other.json")));
  ASSERT_TRUE(store::put_kv("s", "k", "v"));
  ASSERT_TRUE(store::ensure_crash_log_table());
  ASSERT_TRUE(store::insert_crash_entry("t", "kind", "message"));
  EXPECT_EQ(stamp(), first);
  EXPECT_EQ(store::get_setting_stamped(a).value().stamp, first);

  auto raw = [&](const std::string& sql) {
    auto ls = store::lock_store();
    ASSERT_TRUE(ls);
    ASSERT_TRUE(ls->exec(sql.c_str())) << sql;
  };
  // Goes around the store's own connection, so the stamp has to notice commits that the store did
  // not make.
  auto other_connection = [&](const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
  };
  const std::string key = store::key_of(a);
  // The order matters, as each case starts from the rows the one before left. "deleted" removes a,
  // so the folder delete must change the stamp of an absent document, and the plain INSERT then
  // finds the key free.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"same text again", [&] { ASSERT_TRUE(store::put_setting(a, "a1")); }},
      {"bulk write", [&] { ASSERT_TRUE(store::put_setting_stamped(a, "a2", store::WriteMode::Bulk)); }},
      {"batch",
       [&] {
         ASSERT_TRUE(store::put_settings_batch({b, "b4"}, {a, "a3"}));
       }},
      {"deleted", [&] { ASSERT_TRUE(store::delete_setting(a)); }},
      {"folder deleted", [&] { ASSERT_TRUE(store::delete_settings_with_prefix(doc("upload-queue"))); }},
      {"statement on the connection", [&] { raw("INSERT INTO settings(key, value) VALUES('" + key + "', 'raw')"); }},
      {"trigger of another document's write",
       [&] {
         // The folder delete removed b as well. This put inserts it again, so that the later "b5"
         // is an update and fires the trigger.
         ASSERT_TRUE(store::put_setting(b, "b4"));
         raw("CREATE TRIGGER follow AFTER UPDATE ON settings WHEN NEW.key = '" + store::key_of(b) +
             "' BEGIN UPDATE settings SET value = 'followed' WHERE key = '" + key + "'; END");
         ASSERT_TRUE(store::put_setting(b, "b5"));
         raw("DROP TRIGGER follow");
       }},
      {"another connection",
       [&] { other_connection("UPDATE settings SET value = 'other' WHERE key = '" + key + "'"); }},
      {"store reopened", [&] { store::testing::close_store(); }},
  };
  for (const auto& [what, change] : changes) {
    // Taken anew in each round, so a change is measured against the state just before it and not
    // against the first stamp.
    const store::Stamp before = stamp();
    change();
    const store::Stamp after = stamp();
    EXPECT_NE(after, before) << what;
    EXPECT_EQ(store::get_setting_stamped(a).value().stamp, after) << what;
    EXPECT_EQ(stamp(), after) << what << ": the stamp holds while nothing changes";
  }
  // The text from the other connection outlives the reopening, although the stamp changed.
  EXPECT_EQ(store::get_setting(a).value(), "other");
}

// The bulk write stores the same text as any write, and leaves the connection's sync, checkpoint and
// secure-delete levels as they were for every other document.
TEST_F(StoreTest, BulkWriteKeepsTheTextAndRestoresTheConnectionsLevels) {
  // These levels belong to a connection, so they are read on the store's own; query_one would
  // report those of its own connection.
  auto levels = [] {
    auto ls = store::lock_store();
    std::string out;
    for (const char* sql : {"PRAGMA synchronous", "PRAGMA secure_delete", "PRAGMA wal_autocheckpoint"}) {
      auto st = ls->statement(sql);
      EXPECT_TRUE(st && sqlite3_step(*st) == SQLITE_ROW) << sql;
      out += std::to_string(sqlite3_column_int(*st, 0)) + " ";
      // Ends the read, so the statement does not stay open on the connection after the lock is
      // released.
      sqlite3_reset(*st);
    }
    return out;
  };
  const auto q = doc("upload-queue/acct.json");
  ASSERT_TRUE(store::put_setting(doc("timing.conf"), "a=1"));
  const std::string before = levels();
  const std::string big(300'000, 'q');
  // The text is first larger than SQLite's biggest page of 65,536 bytes, then grows by one byte,
  // then shrinks to two, so both growing and shrinking are covered.
  for (const std::string& text : {big, big + "x", std::string("{}")}) {
    auto stamp = store::put_setting_stamped(q, text, store::WriteMode::Bulk);
    ASSERT_TRUE(stamp) << stamp.error().text;
    EXPECT_EQ(*stamp, store::setting_stamp(q).value());
    EXPECT_EQ(store::get_setting(q).value(), text);
    EXPECT_EQ(levels(), before);
  }
  EXPECT_EQ(query_one(data.data_dir() / "brivantis.db", "SELECT value FROM settings WHERE key LIKE '%acct.json'"),
            "{}");
}

TEST(StoreKey, InvalidUtf8BecomesReplacementCharacter) {
  // The byte FF is never valid in UTF-8 and turns into U+FFFD, which is EF BF BD. The literals are
  // split because a hex escape would take the following c as another digit.
  EXPECT_EQ(store::key_of("/a/b\xff"
                          "c"),
            "/a/b\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(store::key_of("/a/\xE0\xB8\x81"), "/a/\xE0\xB8\x81");  // Thai stays as it is
}

}  // namespace
