#pragma once
// The diagnostic log: one row per panic or named operational event in the crash_log table, every
// text cleaned of links, e-mail addresses, device tokens and credential values first. Writing never
// blocks on the store lock and never fails its caller.
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace crash_log {

// Every device token the back end issues begins with these four characters.
inline constexpr std::string_view kDeviceTokenPrefix = "bdt_";

// Creates the table and installs the process-wide panic hook. Called once, first thing at start-up.
void init();

// Stores the entry and writes it as one line to standard error; when that is the journal, the line
// begins with the entry's syslog priority ("<3>" and so on), which the journal reads as such.
void write_entry(std::string_view kind, std::string_view message);
// Writes one line to standard error without storing it, with `priority` in front when standard
// error is the journal: for what is said before the store is open, or instead of an entry.
void write_line(int priority, std::string_view text);

// The syslog priority of an entry of this kind: 6 (information) for the reports of what went well,
// 4 (warning) for damage the booth works around, 3 (failure) for every other kind.
int priority(std::string_view kind);

std::string sanitize(std::string_view text);

// Records a "panic" row: the failure text, " at " and "file:line".
void panic_hook(std::string_view payload, const std::source_location& where);

// Records the exception as a panic (its what(), else "panic"), for catch-all handlers of threads.
void report_exception(const std::exception_ptr& error,
                      const std::source_location& where = std::source_location::current());

}  // namespace crash_log
