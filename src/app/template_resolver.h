#pragma once
// The Template resolver: a booth session's or an Event's Template ids turned into Template objects
// of a Template list, for the Template choice screens.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace app {

// One Template object per id, in the order of the ids: a copy of the first object in `templates`
// whose "id" is a text equal to it, else {"id": id, "name": id}.
std::vector<nlohmann::json> resolve_template_ids(const std::vector<std::string>& ids,
                                                 const std::vector<nlohmann::json>& templates);

}  // namespace app
