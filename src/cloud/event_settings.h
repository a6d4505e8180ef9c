#pragma once
// The booth settings of an Event (its `boothSettings` object): the readers of the typed record the
// Event editor works on (core/event_settings_record.h) and those the booth, templates and printing
// use on the raw Event, and the bodies the two saves send.
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "core/event_settings_record.h"
#include "core/mode_identity.h"

namespace event_settings {

// The modes an Event offers (in their table's order, core/mode_identity.h), whether the guest
// chooses among them first, and the mode and step a visit starts on.
struct BoothEntryPlan {
  std::vector<mode_identity::Mode> modes;
  bool showModeChooser = false;
  mode_identity::Mode firstMode = mode_identity::Mode::Photo;
  mode_identity::Phase firstPhase = mode_identity::Phase::Templates;
  bool operator==(const BoothEntryPlan&) const = default;
};

// The object the keys are read from: `boothSettings` when the Event has it, else the Event itself. The result
// refers into `event`, so a temporary Event is refused.
const nlohmann::json& settings_source(const nlohmann::json& event);
const nlohmann::json& settings_source(const nlohmann::json&& event) = delete;

std::optional<EventSettings> parse_event_settings(const nlohmann::json& event);
std::vector<std::string> read_template_id_list(const nlohmann::json& source, std::string_view list_key,
                                               std::string_view single_key);
BoothEntryPlan booth_entry_plan(const nlohmann::json& event, unsigned ai_style_count);
std::vector<std::string> photo_template_ids(const nlohmann::json& event);
std::vector<std::string> referenced_template_ids(const nlohmann::json& event);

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
