#pragma once
// The Screen page's Save of the active Event's part (Mode and Result tabs): whether the working
// Event settings differ from what the Event's record holds, and so must be sent.
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/event_settings.h"

namespace app {

// The record of the active Event to send with `working`, or none: without working settings, when
// they belong to another Event, when the active Event is not listed, or when its booth settings
// read back equal to them (booth settings that fail to read count as changed).
std::optional<nlohmann::json> screen_event_to_save(const std::optional<event_settings::EventSettings>& working,
                                                   std::string_view active_event_id,
                                                   std::span<const nlohmann::json> events);

}  // namespace app
