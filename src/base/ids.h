#pragma once
// Identifiers that become path components (account ids, job ids) are checked before any path is built.
#include <cstddef>
#include <string_view>

namespace ids {

// True when `id` is 1 to `max_len` characters of A-Z, a-z, 0-9, underscore and hyphen.
bool is_safe_id(std::string_view id, std::size_t max_len);

}  // namespace ids
