/*
 * Scans the list from the front for each id, so the result has exactly one entry per id, a
 * repeated id gives repeated entries, and later changes to `templates` do not reach the copies.
 */
#include "app/template_resolver.h"

#include <nlohmann/json.hpp>

#include "templates/template_model.h"

namespace app {

std::vector<nlohmann::json> resolve_template_ids(const std::vector<std::string>& ids,
                                                 const std::vector<nlohmann::json>& templates) {
  std::vector<nlohmann::json> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const nlohmann::json* found = nullptr;
    for (const auto& t : templates)
      if (const std::string* tid = templates::read_text(t, "id"); tid && *tid == id) {
        found = &t;
        break;
      }
    out.push_back(found ? *found : nlohmann::json{{"id", id}, {"name", id}});
  }
  return out;
}

}  // namespace app
