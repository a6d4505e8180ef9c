#pragma once
// The process environment, read afresh on every call.
#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set (an empty value is a value).
std::optional<std::string> env(const char* name);

// The host's name, or nothing.
std::optional<std::string> host_name();

}  // namespace platform
