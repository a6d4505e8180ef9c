#include "base/assets.h"

namespace assets {

std::optional<std::span<const unsigned char>> find(std::string_view name) {
  for (const detail::Entry* e = detail::kEntries; e->name != nullptr; ++e) {
    if (name == e->name) return std::span<const unsigned char>(e->begin, e->end);
  }
  return std::nullopt;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const detail::Entry* e = detail::kEntries; e->name != nullptr; ++e) out.emplace_back(e->name);
  return out;
}

}  // namespace assets
