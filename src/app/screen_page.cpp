#include "app/screen_page.h"

namespace app {

std::optional<nlohmann::json> screen_event_to_save(const std::optional<event_settings::EventSettings>& working,
                                                   std::string_view active_event_id,
                                                   std::span<const nlohmann::json> events) {
  if (!working || active_event_id.empty() || working->id != active_event_id) return std::nullopt;
  for (const auto& event : events) {
    auto id = event.find("id");
    if (!event.is_object() || id == event.end() || !id->is_string() || id->get<std::string>() != active_event_id)
      continue;
    auto stored = event_settings::parse_event_settings(event);
    if (stored && *stored == *working) return std::nullopt;
    return event;
  }
  return std::nullopt;
}

}  // namespace app
