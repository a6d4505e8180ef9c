// SQLite's entry points, opened when the store is first opened. See platform/lazy_library.h.
#include <sqlite3.h>

#include "platform/lazy_library.h"

namespace {
// Without the library sqlite3_open_v2 leaves a null handle, so sqlite3_close and sqlite3_finalize
// have nothing to release and answer SQLITE_OK, as SQLite does for null. sqlite3_step answers
// SQLITE_MISUSE, which is neither SQLITE_ROW nor SQLITE_DONE, so a loop over rows ends as an error
// and not as an empty result.
constinit platform::LazyLibrary g_sqlite_library("libsqlite3.so.0", "The database library (SQLite)");
}  // namespace

// clang-format off
#define SQLITE_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_sqlite_library, fallback, ret, name, params, args)
// No database: the handle the caller reads is null, as SQLite leaves it when it cannot allocate one.
SQLITE_ENTRY((ppDb != nullptr ? void(*ppDb = nullptr) : void(), SQLITE_CANTOPEN), int, sqlite3_open_v2,
             (const char* filename, sqlite3** ppDb, int flags, const char* zVfs), (filename, ppDb, flags, zVfs))
SQLITE_ENTRY(SQLITE_OK, int, sqlite3_close, (sqlite3* db), (db))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_busy_timeout, (sqlite3* db, int ms), (db, ms))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_exec, (sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
             void* argument, char** errmsg), (db, sql, callback, argument, errmsg))
SQLITE_ENTRY((ppStmt != nullptr ? void(*ppStmt = nullptr) : void(), SQLITE_MISUSE), int, sqlite3_prepare_v2,
             (sqlite3* db, const char* zSql, int nByte, sqlite3_stmt** ppStmt, const char** pzTail),
             (db, zSql, nByte, ppStmt, pzTail))
SQLITE_ENTRY(SQLITE_OK, int, sqlite3_finalize, (sqlite3_stmt* pStmt), (pStmt))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_reset, (sqlite3_stmt* pStmt), (pStmt))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_clear_bindings, (sqlite3_stmt* pStmt), (pStmt))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_step, (sqlite3_stmt* pStmt), (pStmt))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_bind_int64, (sqlite3_stmt* pStmt, int index, sqlite3_int64 value),
             (pStmt, index, value))
SQLITE_ENTRY(SQLITE_MISUSE, int, sqlite3_bind_text, (sqlite3_stmt* pStmt, int index, const char* value, int bytes,
             void (*destructor)(void*)), (pStmt, index, value, bytes, destructor))
SQLITE_ENTRY(0, int, sqlite3_column_bytes, (sqlite3_stmt* pStmt, int iCol), (pStmt, iCol))
SQLITE_ENTRY(0, int, sqlite3_column_int, (sqlite3_stmt* pStmt, int iCol), (pStmt, iCol))
SQLITE_ENTRY(0, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt* pStmt, int iCol), (pStmt, iCol))
SQLITE_ENTRY(nullptr, const unsigned char*, sqlite3_column_text, (sqlite3_stmt* pStmt, int iCol), (pStmt, iCol))
SQLITE_ENTRY(0, sqlite3_int64, sqlite3_changes64, (sqlite3* db), (db))
SQLITE_ENTRY(0, sqlite3_int64, sqlite3_total_changes64, (sqlite3* db), (db))
#undef SQLITE_ENTRY
// clang-format on

// The library's own texts, or why it is not there.
extern "C" const char*(sqlite3_errmsg)(sqlite3* db) {
  // Looked up on the first call and kept, a null result included; C++ makes this initialization
  // run once even with several threads. The decltype takes the signature from sqlite3.h, so the
  // cast follows the header.
  static const auto entry = reinterpret_cast<decltype(&::sqlite3_errmsg)>(g_sqlite_library.symbol("sqlite3_errmsg"));
  // After a failed open db may be null; on the fallback path it is not read.
  return entry ? entry(db) : g_sqlite_library.failure();
}

// The parentheses around the name keep a function-like macro of that name from expanding here.
extern "C" const char*(sqlite3_errstr)(int code) {
  static const auto entry = reinterpret_cast<decltype(&::sqlite3_errstr)>(g_sqlite_library.symbol("sqlite3_errstr"));
  // The fallback ignores the code: SQLITE_CANTOPEN (14) from the sqlite3_open_v2 entry yields the
  // loader's reason instead of SQLite's general text for 14.
  return entry ? entry(code) : g_sqlite_library.failure();
}
