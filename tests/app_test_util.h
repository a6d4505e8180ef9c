#pragma once
// Small helpers of the shell's tests.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace app_test {

// "kind|message" of every crash log row, oldest first.
inline std::vector<std::string> crash_rows(const std::filesystem::path& db) {
  sqlite3* h = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT kind || '|' || message FROM crash_log ORDER BY id", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

}  // namespace app_test
