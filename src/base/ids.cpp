/*
 * Refuses an empty or overlong id and any byte outside the ASCII list, slashes and dots included.
 */
#include "base/ids.h"

namespace ids {

bool is_safe_id(std::string_view id, std::size_t max_len) {
  if (id.empty() || id.size() > max_len) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace ids
