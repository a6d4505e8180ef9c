#pragma once
// The booth settings of an Event (its `boothSettings` object): the typed record the Event editor
// works on, the readers the booth, templates and printing use on the raw Event, and the bodies the
// two saves send.
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"

namespace event_settings {

enum class EventMode { Photo = 0, Ai = 1, Animated = 2, FaceSwap = 3, ReviewAi = 4, Horoscope = 5, Tethered = 6 };

struct ModeInfo {
  EventMode mode;
  std::string_view id;
  std::string_view label;
};
// The seven modes in their fixed order.
const std::vector<ModeInfo>& mode_table();
std::optional<EventMode> mode_from_id(std::string_view id);
std::string_view mode_id(EventMode mode);
std::string_view mode_label(EventMode mode);

enum class AutoPrint { Unset, No, Yes };

struct EventSettings {
  std::string id;
  std::vector<std::string> enabledModes{"photo"};
  std::vector<std::string> photoTemplateIds;
  std::vector<std::string> animatedTemplateIds;
  std::string photoTemplatePrompt = "start";
  std::string animatedOutputFormat = "gif";
  double animatedFrameDuration = 0.75;
  double animatedLiveSeconds = 1.5;
  bool countdownVoiceEnabled = true;
  bool resultFilterEnabled = true;
  bool resultStickerEnabled = true;
  bool resultDrawEnabled = true;
  bool resultFrameEnabled = true;
  bool resultQrCodeEnabled = true;
  bool resultDownloadEnabled = false;
  bool resultPrintEnabled = false;
  bool resultNewSessionEnabled = false;
  AutoPrint autoPrint = AutoPrint::Unset;

  bool operator==(const EventSettings&) const = default;
};

// Guest screens a session can start on.
inline constexpr int kPhaseModeChoice = 0;
inline constexpr int kPhaseAiStyleChoice = 1;
inline constexpr int kPhaseFaceSwapTypeChoice = 2;
inline constexpr int kPhaseHoroscopeCardChoice = 3;
inline constexpr int kPhaseTemplateChoice = 4;

struct BoothEntryPlan {
  std::vector<EventMode> modes;
  bool showModeChooser = false;
  EventMode firstMode = EventMode::Photo;
  int firstPhase = kPhaseTemplateChoice;
  bool operator==(const BoothEntryPlan&) const = default;
};

// 1 to 64 of A-Z a-z 0-9 '-' (no underscore).
bool is_template_id(std::string_view id);
// 1 to 128 of A-Z a-z 0-9 '-' '_'.
bool is_identifier(std::string_view id);

// The object the keys are read from: `boothSettings` when the Event has it, else the Event itself. The result
// refers into `event`, so a temporary Event is refused.
const nlohmann::json& settings_source(const nlohmann::json& event);
const nlohmann::json& settings_source(const nlohmann::json&& event) = delete;

std::optional<EventSettings> parse_event_settings(const nlohmann::json& event);
std::vector<std::string> read_template_id_list(const nlohmann::json& source, std::string_view list_key,
                                               std::string_view single_key);
void toggle_template(EventSettings& settings, std::string_view kind, std::string_view template_id, bool enable);
void toggle_mode(EventSettings& settings, std::string_view mode_id, bool enable);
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
