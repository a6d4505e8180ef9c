#pragma once
// The document store: small per-machine documents (settings, job records, caches, queues) kept in
// the `settings` table of `brivantis.db` in the data folder, each under the text of the path it would
// have on disk. One connection per process, opened on first use, behind one lock.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

namespace detail {
struct SettingsStore;
}

// The connection, locked for one statement or one transaction. Dropping it releases the lock;
// dropping it while an exception unwinds poisons the lock for the rest of the process.
class LockedStore {
 public:
  LockedStore(LockedStore&&) noexcept;
  LockedStore& operator=(LockedStore&&) = delete;
  ~LockedStore();

  sqlite3* db() const;
  // The prepared statement for this SQL text, cached (up to 16), reset and with bindings cleared.
  core::Result<sqlite3_stmt*> statement(const char* sql);
  // Runs SQL without results (BEGIN, COMMIT, ROLLBACK, DDL).
  core::Status exec(const char* sql);
  core::Error last_error() const;

 private:
  friend core::Result<LockedStore> lock_store();
  friend core::Status insert_crash_entry(std::string_view, std::string_view, std::string_view);
  LockedStore(detail::SettingsStore* s, std::unique_lock<std::mutex> lock);
  detail::SettingsStore* store_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

// The key of a path: its text, with invalid characters replaced by U+FFFD.
std::string key_of(const std::filesystem::path& path);

core::Result<LockedStore> lock_store();

// While the store is not open: the sentence of its last failed open ("Could not open the database
// <file>: <reason>"), which was also written to standard error. Nothing once an open succeeded.
std::optional<std::string> open_failure();

core::Result<std::string> get_setting(const std::filesystem::path& path);

// A document's version as this process sees it. Two equal stamps of one document, taken at two
// times, prove that nothing changed it in between: no write of it through this store, no change
// by a statement run directly on the connection or by a trigger, and no commit by another
// connection to the database. So a reader may keep what it made of a document for as long as the
// document's stamp stays the same.
using Stamp = std::uint64_t;
core::Result<Stamp> setting_stamp(const std::filesystem::path& path);
// The document (none when no document is stored under `path`) and its stamp, read under one hold
// of the lock.
struct StampedSetting {
  std::optional<std::string> text;
  Stamp stamp = 0;
};
core::Result<StampedSetting> get_setting_stamped(const std::filesystem::path& path);

// How a write reaches the disk.
enum class WriteMode : std::uint8_t {
  // Synced on commit: the document is on the disk when the write returns (every document's way).
  Durable,
  // For a large document rewritten whole and often (the upload queue): the commit is not synced
  // on its own, so it survives a crash of the program at once but a power cut may lose it (and
  // any such commits after it) until the next synced commit or checkpoint; the database stays
  // consistent either way. Pages it frees are cleared only where that costs no writes.
  Bulk,
};
// The stored document, or — when the store has none (or is unavailable) — the file at `path`.
core::Result<std::string> get_setting_opt(const std::filesystem::path& path);
core::Status put_setting(const std::filesystem::path& path, std::string_view text);
// The same upsert, in the given mode; returns the stamp of the document as written.
core::Result<Stamp> put_setting_stamped(const std::filesystem::path& path, std::string_view text, WriteMode mode);
core::Status put_settings_batch(const std::pair<std::filesystem::path, std::string_view>& first,
                                const std::pair<std::filesystem::path, std::string_view>& second);
bool setting_exists(const std::filesystem::path& path);
core::Status delete_setting(const std::filesystem::path& path);
core::Status delete_settings_with_prefix(const std::filesystem::path& folder);

std::optional<std::string> get_kv(std::string_view scope, std::string_view key);
core::Status put_kv(std::string_view scope, std::string_view key, std::string_view value);
core::Status delete_kv(std::string_view scope, std::string_view key);

// Crash-safe document write: the old value is kept under the document's name with ".bak" appended
// while the new one is written, then the backup is removed.
core::Status put_setting_safe(const std::filesystem::path& path, std::string_view text);
// Reads a document written by put_setting_safe: when the document is missing, or `valid` rejects it,
// the backup is returned instead (if there is one).
core::Result<std::string> get_setting_safe(const std::filesystem::path& path,
                                           bool (*valid)(const std::string&) = nullptr);

// The crash log's table and insert (the log writer itself is crash_log::write_entry).
core::Status ensure_crash_log_table();
// Never opens the store and never waits for its lock: "crash log unavailable" / "store busy".
core::Status insert_crash_entry(std::string_view timestamp, std::string_view kind, std::string_view message);

namespace testing {
// Closes the connection and clears the poisoned flag, so that a test can open a fresh data folder.
void close_store();
}  // namespace testing

}  // namespace store
