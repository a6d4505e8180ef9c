#include "store/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <list>
#include <optional>
#include <unordered_map>

#include "base/fsutil.h"
#include "base/textutil.h"
#include "platform/data_folder.h"

namespace store {
namespace detail {

struct CachedStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
};

struct SettingsStore {
  std::mutex slot_mutex;  // guards opening and closing the connection
  std::atomic<sqlite3*> db{nullptr};
  std::mutex lock;  // the store lock: one statement or one transaction
  std::atomic<bool> poisoned{false};
  std::list<CachedStatement> cache;  // most recently used first; guarded by `lock`
  // What changed which document, for the stamps (guarded by `lock`): every event takes the next
  // number of `sequence`; `written` holds each document's last write, `all_changed` the last event
  // that may have changed any document.
  std::uint64_t sequence = 0;
  std::uint64_t all_changed = 0;
  std::unordered_map<std::string, std::uint64_t> written;
  // The connection's count of changed rows that the store's own statements account for, and the
  // database's data version as last seen; a difference in either is a change the store did not make.
  sqlite3_int64 accounted_changes = 0;
  std::optional<sqlite3_int64> data_version;
  // The connection's own sync, secure-delete and checkpoint levels, which a bulk write restores.
  struct WriteLevels {
    int sync = 0, secure_delete = 0, checkpoint_pages = 0;
  };
  std::optional<WriteLevels> write_levels;
  std::mutex failure_mutex;
  std::optional<std::string> open_failure;  // the last failed open's sentence, until an open succeeds
};

SettingsStore& instance() {
  static SettingsStore* s = new SettingsStore();  // lives for the process, also during exit
  return *s;
}

}  // namespace detail

namespace {

constexpr std::size_t kStatementCacheSize = 16;
// The platform column of the crash log names the system the program runs on.
constexpr const char* kPlatformName = "linux";

core::Error db_error(sqlite3* db) { return core::Error::other(db ? sqlite3_errmsg(db) : "store unavailable"); }

void clear_cache(detail::SettingsStore& s) {
  for (auto& c : s.cache) sqlite3_finalize(c.stmt);
  s.cache.clear();
}

// Keeps the sentence for the workspace and says it on standard error (the diagnostic log lives in
// the database that failed), once for each new failure.
void note_open_failure(detail::SettingsStore& s, const std::optional<std::filesystem::path>& file,
                       const core::Error& e) {
  std::string sentence =
      file ? "Could not open the database " + file->string() + ": " + e.text : "Could not open the database: " + e.text;
  std::lock_guard<std::mutex> g(s.failure_mutex);
  if (s.open_failure == sentence) return;
  s.open_failure = sentence;
  sentence += "\n";
  (void)!::write(2, sentence.data(), sentence.size());
}

core::Status open_database(detail::SettingsStore& s, const std::filesystem::path& file);

core::Status open_store(detail::SettingsStore& s) {
  if (s.db.load() != nullptr) return {};
  // The folder is private to this user, and so are the database and its WAL files: they hold the
  // operator PIN's salt and hash and the diagnostic log.
  auto dir = platform::ensure_data_folder();
  if (!dir) {
    note_open_failure(s, std::nullopt, dir.error());
    return core::fail(dir.error());
  }
  std::filesystem::path file = *dir / "brivantis.db";
  auto opened = open_database(s, file);
  if (!opened) {
    note_open_failure(s, file, opened.error());
    return opened;
  }
  std::lock_guard<std::mutex> g(s.failure_mutex);
  s.open_failure.reset();
  return {};
}

core::Status open_database(detail::SettingsStore& s, const std::filesystem::path& file) {
  // Failures here are left to the engine, which names what stands in the way.
  (void)fsutil::make_private_file(file);
  for (const char* companion : {"-wal", "-shm"}) {
    std::filesystem::path p = file;
    p += companion;
    (void)fsutil::narrow_to_private(p);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    core::Error e = core::Error::other(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return core::fail(e);
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);  // failure ignored
  // Room in the page cache for the largest documents (the upload queue may reach 4 MiB): writing a
  // document anew walks its old overflow pages to free them, which are then at hand.
  sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);  // KiB; failure ignored
  const char* schema =
      "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS kv (scope TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
      "PRIMARY KEY (scope, key));";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    core::Error e = db_error(db);
    sqlite3_close(db);
    return core::fail(e);
  }
  std::lock_guard<std::mutex> g(s.slot_mutex);
  if (s.db.load() == nullptr) {
    s.db.store(db);
  } else {
    sqlite3_close(db);  // another thread won the race
  }
  if (s.db.load() == nullptr) return core::fail_other("store unavailable");
  return {};
}

void bind_text(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds the caller's text without copying it; the statement must be reset and its bindings
// cleared before the text goes (`release`).
void bind_borrowed(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void release(sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

// ---- stamps ----

// A write of the document under `key` is about to be tried: whatever its outcome, the document's
// stamp changes.
void note_write(detail::SettingsStore& s, const std::string& key) { s.written[key] = ++s.sequence; }

void note_everything_changed(detail::SettingsStore& s) {
  s.all_changed = ++s.sequence;
  s.written.clear();
}

// After one of the store's own statements, begun when the connection had changed `before` rows:
// its rows are accounted for, unless a trigger changed others besides (or an earlier change was
// not accounted for), which the next stamp then counts as a change of every document.
void account(detail::SettingsStore& s, sqlite3* db, sqlite3_int64 before) {
  const sqlite3_int64 total = sqlite3_total_changes64(db);
  if (s.accounted_changes == before && total - before == sqlite3_changes64(db)) s.accounted_changes = total;
}

// Changes the store did not make itself: statements run directly on the connection (or their
// triggers), and commits of other connections to the database.
void note_foreign_changes(LockedStore& ls, detail::SettingsStore& s) {
  bool foreign = false;
  const sqlite3_int64 total = sqlite3_total_changes64(ls.db());
  if (total != s.accounted_changes) {
    s.accounted_changes = total;
    foreign = true;
  }
  std::optional<sqlite3_int64> version;
  if (auto st = ls.statement("PRAGMA data_version"); st && sqlite3_step(*st) == SQLITE_ROW) {
    version = sqlite3_column_int64(*st, 0);
    sqlite3_reset(*st);
  }
  if (!version || version != s.data_version) {
    s.data_version = version;
    foreign = true;
  }
  if (foreign) note_everything_changed(s);
}

Stamp stamp_of(const detail::SettingsStore& s, const std::string& key) {
  auto it = s.written.find(key);
  return std::max(it == s.written.end() ? 0 : it->second, s.all_changed);
}

// Runs a prepared statement to completion, discarding rows.
core::Status run_to_done(LockedStore& ls, sqlite3_stmt* st) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return core::fail(ls.last_error());
  return {};
}

constexpr const char* kUpsertSetting =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

core::Status upsert(LockedStore& ls, const std::string& key, std::string_view text) {
  auto& s = detail::instance();
  note_write(s, key);
  auto st = ls.statement(kUpsertSetting);
  if (!st) return core::fail(st.error());
  const sqlite3_int64 before = sqlite3_total_changes64(ls.db());
  bind_borrowed(*st, 1, key);
  bind_borrowed(*st, 2, text);
  auto done = run_to_done(ls, *st);
  release(*st);
  account(s, ls.db(), before);
  return done;
}

// Runs one of the store's own statements that writes rows, keeping the accounting of changes.
core::Status run_write(LockedStore& ls, sqlite3_stmt* st) {
  const sqlite3_int64 before = sqlite3_total_changes64(ls.db());
  auto done = run_to_done(ls, st);
  account(detail::instance(), ls.db(), before);
  return done;
}

int pragma_value(LockedStore& ls, const char* sql) {
  int value = -1;
  if (auto st = ls.statement(sql); st && sqlite3_step(*st) == SQLITE_ROW) {
    value = sqlite3_column_int(*st, 0);
    sqlite3_reset(*st);
  }
  return value;
}

// A bulk write lets the WAL grow to this many pages before its commit checkpoints (16 MiB of
// 4 KiB pages): a large document rewritten often fills the usual 1,000 pages in a few commits,
// and each checkpoint syncs the WAL and the database and makes the next commit sync the WAL's
// header again.
constexpr int kBulkCheckpointPages = 4000;

// The bulk write: no sync of its own commit, freed pages cleared only where that costs nothing,
// the checkpoint left to a fuller WAL. The connection's own levels are restored afterwards,
// whatever the outcome.
core::Status upsert_bulk(LockedStore& ls, const std::string& key, std::string_view text) {
  auto& s = detail::instance();
  if (!s.write_levels) {
    detail::SettingsStore::WriteLevels levels{pragma_value(ls, "PRAGMA synchronous"),
                                              pragma_value(ls, "PRAGMA secure_delete"),
                                              pragma_value(ls, "PRAGMA wal_autocheckpoint")};
    if (levels.sync < 0 || levels.secure_delete < 0 || levels.checkpoint_pages < 0) {
      return upsert(ls, key, text);  // levels unknown: the durable write
    }
    s.write_levels = levels;
  }
  const auto& levels = *s.write_levels;
  const std::string bulk = "PRAGMA synchronous = NORMAL; PRAGMA secure_delete = FAST; PRAGMA wal_autocheckpoint = " +
                           std::to_string(std::max(levels.checkpoint_pages, kBulkCheckpointPages));
  auto done = ls.exec(bulk.c_str());
  if (done) done = upsert(ls, key, text);
  const std::string restore = "PRAGMA synchronous = " + std::to_string(levels.sync) +
                              "; PRAGMA secure_delete = " + std::to_string(levels.secure_delete) +
                              "; PRAGMA wal_autocheckpoint = " + std::to_string(levels.checkpoint_pages);
  auto restored = ls.exec(restore.c_str());
  if (!done) return done;
  return restored;
}

}  // namespace

// ---- LockedStore ----

LockedStore::LockedStore(detail::SettingsStore* s, std::unique_lock<std::mutex> lock)
    : store_(s), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

LockedStore::LockedStore(LockedStore&& o) noexcept
    : store_(o.store_), lock_(std::move(o.lock_)), exceptions_at_entry_(o.exceptions_at_entry_) {
  o.store_ = nullptr;
}

LockedStore::~LockedStore() {
  if (store_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    store_->poisoned.store(true);
  }
}

sqlite3* LockedStore::db() const { return store_->db.load(); }

core::Error LockedStore::last_error() const { return db_error(db()); }

core::Result<sqlite3_stmt*> LockedStore::statement(const char* sql) {
  auto& cache = store_->cache;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->sql == sql) {
      cache.splice(cache.begin(), cache, it);
      sqlite3_reset(it->stmt);
      sqlite3_clear_bindings(it->stmt);
      return it->stmt;
    }
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db(), sql, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return core::fail(last_error());
  }
  cache.push_front({sql, st});
  if (cache.size() > kStatementCacheSize) {
    sqlite3_finalize(cache.back().stmt);
    cache.pop_back();
  }
  return st;
}

core::Status LockedStore::exec(const char* sql) {
  if (sqlite3_exec(db(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return core::fail(last_error());
  return {};
}

// ---- operations ----

std::string key_of(const std::filesystem::path& path) { return textutil::to_valid_utf8(path.native()); }

core::Result<LockedStore> lock_store() {
  auto& s = detail::instance();
  if (auto opened = open_store(s); !opened) return core::fail(opened.error());
  std::unique_lock<std::mutex> lock(s.lock);
  if (s.poisoned.load()) return core::fail_other("store lock poisoned");
  if (s.db.load() == nullptr) return core::fail_other("store unavailable");
  return LockedStore(&s, std::move(lock));
}

std::optional<std::string> open_failure() {
  auto& s = detail::instance();
  if (s.db.load() != nullptr) return std::nullopt;
  std::lock_guard<std::mutex> g(s.failure_mutex);
  return s.open_failure;
}

core::Result<std::string> get_setting(const std::filesystem::path& path) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto st = ls->statement("SELECT value FROM settings WHERE key = ?1");
  if (!st) return core::fail(st.error());
  bind_text(*st, 1, key);
  int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) {
    const unsigned char* v = sqlite3_column_text(*st, 0);
    int n = sqlite3_column_bytes(*st, 0);
    std::string out(reinterpret_cast<const char*>(v), static_cast<std::size_t>(n));
    sqlite3_reset(*st);
    return out;
  }
  if (rc == SQLITE_DONE) return core::fail_not_found("setting not found");
  return core::fail(ls->last_error());
}

core::Result<std::string> get_setting_opt(const std::filesystem::path& path) {
  auto stored = get_setting(path);
  if (stored) return stored;
  if (!stored.error().is_not_found()) return stored;
  return fsutil::read_file(path);
}

core::Status put_setting(const std::filesystem::path& path, std::string_view text) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  return upsert(*ls, key, text);
}

core::Result<Stamp> put_setting_stamped(const std::filesystem::path& path, std::string_view text, WriteMode mode) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto& s = detail::instance();
  note_foreign_changes(*ls, s);
  auto done = mode == WriteMode::Bulk ? upsert_bulk(*ls, key, text) : upsert(*ls, key, text);
  if (!done) return core::fail(done.error());
  return stamp_of(s, key);
}

core::Result<Stamp> setting_stamp(const std::filesystem::path& path) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto& s = detail::instance();
  note_foreign_changes(*ls, s);
  return stamp_of(s, key);
}

core::Result<StampedSetting> get_setting_stamped(const std::filesystem::path& path) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto& s = detail::instance();
  note_foreign_changes(*ls, s);
  auto st = ls->statement("SELECT value FROM settings WHERE key = ?1");
  if (!st) return core::fail(st.error());
  bind_borrowed(*st, 1, key);
  StampedSetting out;
  int rc = sqlite3_step(*st);
  if (rc == SQLITE_ROW) {
    out.text.emplace(reinterpret_cast<const char*>(sqlite3_column_text(*st, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(*st, 0)));
  } else if (rc != SQLITE_DONE) {
    auto e = ls->last_error();
    release(*st);
    return core::fail(e);
  }
  release(*st);
  out.stamp = stamp_of(s, key);
  return out;
}

core::Status put_settings_batch(const std::pair<std::filesystem::path, std::string_view>& first,
                                const std::pair<std::filesystem::path, std::string_view>& second) {
  std::string k1 = key_of(first.first), k2 = key_of(second.first);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  if (auto b = ls->exec("BEGIN DEFERRED"); !b) return b;
  auto r = upsert(*ls, k1, first.second);
  if (r) r = upsert(*ls, k2, second.second);
  if (r) r = ls->exec("COMMIT");
  if (!r) {
    sqlite3_exec(ls->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    return r;
  }
  return {};
}

bool setting_exists(const std::filesystem::path& path) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return false;
  auto st = ls->statement("SELECT 1 FROM settings WHERE key = ?1");
  if (!st) return false;
  bind_text(*st, 1, key);
  bool found = sqlite3_step(*st) == SQLITE_ROW;
  sqlite3_reset(*st);
  return found;
}

core::Status delete_setting(const std::filesystem::path& path) {
  std::string key = key_of(path);
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  note_write(detail::instance(), key);
  auto st = ls->statement("DELETE FROM settings WHERE key = ?1");
  if (!st) return core::fail(st.error());
  bind_text(*st, 1, key);
  return run_write(*ls, *st);
}

core::Status delete_settings_with_prefix(const std::filesystem::path& folder) {
  std::string prefix = key_of(folder);
  if (prefix.empty() || prefix.back() != std::filesystem::path::preferred_separator) {
    prefix.push_back(std::filesystem::path::preferred_separator);
  }
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  note_everything_changed(detail::instance());
  auto st = ls->statement("DELETE FROM settings WHERE substr(key, 1, length(?1)) = ?1");
  if (!st) return core::fail(st.error());
  bind_text(*st, 1, prefix);
  return run_write(*ls, *st);
}

std::optional<std::string> get_kv(std::string_view scope, std::string_view key) {
  auto ls = lock_store();
  if (!ls) return std::nullopt;
  auto st = ls->statement("SELECT value FROM kv WHERE scope = ?1 AND key = ?2");
  if (!st) return std::nullopt;
  bind_text(*st, 1, scope);
  bind_text(*st, 2, key);
  std::optional<std::string> out;
  if (sqlite3_step(*st) == SQLITE_ROW) {
    out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(*st, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(*st, 0)));
  }
  sqlite3_reset(*st);
  return out;
}

core::Status put_kv(std::string_view scope, std::string_view key, std::string_view value) {
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto st = ls->statement(
      "INSERT INTO kv(scope, key, value) VALUES(?1, ?2, ?3) ON CONFLICT(scope, key) DO UPDATE SET value = "
      "excluded.value");
  if (!st) return core::fail(st.error());
  bind_text(*st, 1, scope);
  bind_text(*st, 2, key);
  bind_text(*st, 3, value);
  return run_write(*ls, *st);
}

core::Status delete_kv(std::string_view scope, std::string_view key) {
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  auto st = ls->statement("DELETE FROM kv WHERE scope = ?1 AND key = ?2");
  if (!st) return core::fail(st.error());
  bind_text(*st, 1, scope);
  bind_text(*st, 2, key);
  return run_write(*ls, *st);
}

core::Status put_setting_safe(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path backup = path;
  backup += ".bak";
  auto old = get_setting(path);
  if (old) {
    if (auto b = put_setting(backup, *old); !b) return b;
  } else if (!old.error().is_not_found()) {
    return core::fail(old.error());
  }
  if (auto w = put_setting(path, text); !w) return w;
  if (old) (void)delete_setting(backup);
  return {};
}

core::Result<std::string> get_setting_safe(const std::filesystem::path& path, bool (*valid)(const std::string&)) {
  auto main = get_setting(path);
  if (main && (valid == nullptr || valid(*main))) return main;
  if (!main && !main.error().is_not_found()) return main;
  std::filesystem::path backup = path;
  backup += ".bak";
  auto bak = get_setting(backup);
  if (bak && (valid == nullptr || valid(*bak))) return bak;
  return main;
}

core::Status ensure_crash_log_table() {
  auto ls = lock_store();
  if (!ls) return core::fail(ls.error());
  return ls->exec(
      "CREATE TABLE IF NOT EXISTS crash_log (id INTEGER PRIMARY KEY, timestamp TEXT NOT NULL, kind TEXT NOT NULL, "
      "message TEXT NOT NULL, platform TEXT NOT NULL, app_version TEXT NOT NULL)");
}

core::Status insert_crash_entry(std::string_view timestamp, std::string_view kind, std::string_view message) {
  auto& s = detail::instance();
  if (s.db.load() == nullptr) return core::fail_other("crash log unavailable");
  std::unique_lock<std::mutex> lock(s.lock, std::try_to_lock);
  if (!lock.owns_lock() || s.poisoned.load()) return core::fail_other("store busy");
  LockedStore ls(&s, std::move(lock));
  if (auto b = ls.exec("BEGIN DEFERRED"); !b) return b;
  auto st = ls.statement(
      "INSERT INTO crash_log(timestamp, kind, message, platform, app_version) VALUES (?1, ?2, ?3, ?4, ?5)");
  core::Status r = st ? core::Status{} : core::Status{core::fail(st.error())};
  if (r) {
    bind_text(*st, 1, timestamp);
    bind_text(*st, 2, kind);
    bind_text(*st, 3, message);
    bind_text(*st, 4, kPlatformName);
    bind_text(*st, 5, BOOTHDESK_VERSION);
    r = run_write(ls, *st);
  }
  if (r) {
    auto prune = ls.statement(
        "DELETE FROM crash_log WHERE id <= (SELECT id FROM crash_log ORDER BY id DESC LIMIT 1 OFFSET 511) - 1");
    r = prune ? run_write(ls, *prune) : core::Status{core::fail(prune.error())};
  }
  if (r) r = ls.exec("COMMIT");
  if (!r) sqlite3_exec(ls.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return r;
}

namespace testing {

void close_store() {
  auto& s = detail::instance();
  std::lock_guard<std::mutex> slot(s.slot_mutex);
  std::lock_guard<std::mutex> g(s.lock);
  clear_cache(s);
  if (sqlite3* db = s.db.exchange(nullptr)) sqlite3_close(db);
  note_everything_changed(s);
  s.accounted_changes = 0;
  s.data_version.reset();
  s.write_levels.reset();
  s.poisoned.store(false);
  std::lock_guard<std::mutex> f(s.failure_mutex);
  s.open_failure.reset();
}

}  // namespace testing

}  // namespace store
