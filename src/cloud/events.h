#pragma once
// Events as the back end returns them (JSON objects kept as they are): making one active on this
// desktop, proposing a name, creating, renaming and opening an Event's public gallery.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/api.h"

namespace auth {

// Makes the Event active on this desktop and saves the session file.
api::Status select_active_event(std::string_view account_id, std::string_view event_id,
                                const std::vector<nlohmann::json>& events);

}  // namespace auth

namespace cloud {

std::string next_default_event_name(const std::vector<nlohmann::json>& events);
// The trimmed name, or "Event name must contain 1–120 characters".
api::Result<std::string> check_event_name(std::string_view name);

api::Result<nlohmann::json> create_event(api::ApiClient& client, std::string_view user_id, std::string_view name);
api::Result<nlohmann::json> rename_event(api::ApiClient& client, std::string_view user_id, std::string_view event_id,
                                         std::string_view name);
// The updated Event and the gallery link.
api::Result<std::pair<nlohmann::json, std::string>> enable_public_gallery(api::ApiClient& client,
                                                                          std::string_view user_id,
                                                                          std::string_view event_id);

}  // namespace cloud
