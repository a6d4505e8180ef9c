#pragma once
// The process environment, read afresh on every call.
#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set (an empty value is a value).
std::optional<std::string> env(const char* name);

// True when standard error is the journal's stream: JOURNAL_STREAM ("device:inode", set by the
// service manager) names the file that descriptor 2 is. A variable inherited by a program whose
// standard error went elsewhere names another file.
bool stderr_is_journal();

// The host's name, or nothing.
std::optional<std::string> host_name();

}  // namespace platform
