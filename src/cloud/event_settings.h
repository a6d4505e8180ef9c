#pragma once
// The two saves of an Event's settings on the back end: the booth settings the Event editor edits
// (booth/event_settings.h) and the Video AI fields, with the bodies they send.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "booth/event_settings.h"
#include "cloud/api.h"

namespace event_settings {

// The PATCH body of a booth settings save; "Invalid Event settings" when the ids are not valid.
std::expected<nlohmann::json, std::string> settings_patch_body(const EventSettings& settings, std::string_view user_id,
                                                               const nlohmann::json& event);

struct VideoAiFields {
  std::string audio_mode;
  std::string voice;
  std::string speech;
};
// The PATCH body of a Video AI settings save (the three fields already validated by their owner).
std::expected<nlohmann::json, std::string> video_ai_patch_body(const VideoAiFields& fields, std::string_view user_id,
                                                               const nlohmann::json& event);

// The two saves (worker threads only): PATCH "/api/admin/events/<id>" and the Event the back end
// returns, or "Event missing" when the reply has none.
api::Result<nlohmann::json> save_event_settings(api::ApiClient& client, std::string_view user_id,
                                                const nlohmann::json& event, const EventSettings& settings);
// `validation` is the Video AI settings' own check of the fields (its failure text is returned).
api::Result<nlohmann::json> save_video_ai_settings(api::ApiClient& client, std::string_view user_id,
                                                   const nlohmann::json& event, const VideoAiFields& fields,
                                                   const std::function<std::optional<std::string>()>& validation = {});

}  // namespace event_settings
