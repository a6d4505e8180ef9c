// One document written through the store (store::put_setting: the key, the lock, the cached
// statement, the stamps' accounting, the synced commit) paired in the same run with SQLite alone on
// a database of its own in the same folder: the same PRAGMAs (WAL, the same page cache and busy
// timeout), the same table, one prepared upsert of the same key and text. Each round writes a
// document of each size on both sides, alternating which goes first, each write changing the text
// (two texts taken in turn), so that every commit writes its pages. Prints the medians, the median
// ratio with its min–max and the load average for each size; exits 1 when a median ratio is above
// the goal (1.1).
//
//   build/bench/store_put_pair [ROUNDS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "core/core.h"
#include "pair_stats.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoal = 1.1;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using pair_stats::load_average;
using pair_stats::median;

// SQLite by itself, opened as the store opens its database.
struct RawSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  explicit RawSqlite(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      fail();
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA cache_size = -16384;"
                     "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET "
                           "value = excluded.value",
                           -1, &upsert, nullptr) != SQLITE_OK)
      fail();
  }
  ~RawSqlite() {
    sqlite3_finalize(upsert);
    sqlite3_close(db);
  }
  RawSqlite(const RawSqlite&) = delete;
  RawSqlite& operator=(const RawSqlite&) = delete;
  void put(const std::string& key, const std::string& text) {
    sqlite3_bind_text(upsert, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, text.data(), int(text.size()), SQLITE_STATIC);
    if (sqlite3_step(upsert) != SQLITE_DONE) fail();
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
  }
  [[noreturn]] void fail() const {
    std::fprintf(stderr, "store_put_pair: %s\n", db ? sqlite3_errmsg(db) : "cannot open the peer's database");
    std::exit(2);
  }
};

// A settings-like JSON text of about n bytes; `variant` changes a value near its middle.
std::string document(std::size_t n, int variant) {
  std::string s = "{";
  for (int i = 0; s.size() < n; ++i) s += "\"setting_" + std::to_string(i) + "\":\"value " + std::to_string(i) + "\",";
  s.back() = '}';
  s[s.size() / 2] = variant ? 'a' : 'b';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
  const fs::path work = fs::temp_directory_path() / ("store-bench-" + uuid::new_v4());
  fs::create_directories(work / "local");
  setenv("LOCALAPPDATA", (work / "local").c_str(), 1);
  setenv("USERPROFILE", (work / "local").c_str(), 1);
  auto data = core::app_data_dir();
  if (!data) {
    std::fprintf(stderr, "store_put_pair: no data folder\n");
    return 2;
  }
  const fs::path doc = *data / "settings" / "booth.json";
  if (!store::put_setting(doc, "{}")) return 2;  // the store opens its database and makes the folder
  RawSqlite peer(*data / "peer.db");
  const std::string key = store::key_of(doc);
  bool met = true;
  std::printf("store put vs SQLite alone (same PRAGMAs and statement), %d alternating rounds\n", rounds);
  for (std::size_t size : {300, 4096, 65536}) {
    const std::string texts[2] = {document(size, 0), document(size, 1)};
    // One untimed write of each: the connections, the statements and the rows exist.
    if (!store::put_setting(doc, texts[1])) return 2;
    peer.put(key, texts[1]);
    pair_stats::PairRun run;
    for (int i = 0; i < rounds; ++i) {
      const std::string& text = texts[i % 2];
      auto run_ours = [&] {
        const auto start = Clock::now();
        if (!store::put_setting(doc, text)) std::exit(2);
        return ms_since(start);
      };
      auto run_peer = [&] {
        const auto start = Clock::now();
        peer.put(key, text);
        return ms_since(start);
      };
      pair_stats::alternate(i, run_ours, run_peer, run);
    }
    const auto& [ours, theirs, ratios] = run;
    const double r = median(ratios);
    const bool ok = r <= kGoal;
    met = met && ok;
    std::printf(
        "store put %6zu B  ratio %.3f (min %.3f, max %.3f)  ours %.3f ms  SQLite %.3f ms  goal <= %.1f %s  "
        "load %s\n",
        size, r, *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
        median(ours), median(theirs), kGoal, ok ? "met" : "MISSED", load_average().c_str());
  }
  store::testing::close_store();
  std::error_code ec;
  fs::remove_all(work, ec);
  return met ? 0 : 1;
}
