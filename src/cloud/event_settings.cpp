#include "cloud/event_settings.h"

namespace event_settings {
namespace {

using json = nlohmann::json;

const json& event_member(const json& obj, std::string_view key) {
  static const json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

}  // namespace

std::expected<json, std::string> settings_patch_body(const EventSettings& s, std::string_view user_id,
                                                     const json& event) {
  if (!is_identifier(user_id) || !is_identifier(s.id) || s.enabledModes.empty()) {
    return std::unexpected(std::string("Invalid Event settings"));
  }
  const json& current = event_member(event, "boothSettings");
  json booth = current.is_object() ? current : json::object();
  booth["enabledModes"] = s.enabledModes;
  booth["photoTemplateIds"] = s.photoTemplateIds;
  booth["photoTemplateId"] = s.photoTemplateIds.empty() ? std::string() : s.photoTemplateIds.front();
  booth["animatedTemplateIds"] = s.animatedTemplateIds;
  booth["animatedTemplateId"] = s.animatedTemplateIds.empty() ? std::string() : s.animatedTemplateIds.front();
  booth["photoTemplatePrompt"] = s.photoTemplatePrompt;
  booth["animatedOutputFormat"] = s.animatedOutputFormat;
  booth["animatedFrameDuration"] = s.animatedFrameDuration;
  booth["animatedLiveSeconds"] = s.animatedLiveSeconds;
  booth["countdownVoiceEnabled"] = s.countdownVoiceEnabled;
  booth["resultFilterEnabled"] = s.resultFilterEnabled;
  booth["resultStickerEnabled"] = s.resultStickerEnabled;
  booth["resultDrawEnabled"] = s.resultDrawEnabled;
  booth["resultFrameEnabled"] = s.resultFrameEnabled;
  booth["resultQrCodeEnabled"] = s.resultQrCodeEnabled;
  booth["resultDownloadEnabled"] = s.resultDownloadEnabled;
  booth["resultPrintEnabled"] = s.resultPrintEnabled;
  booth["resultNewSessionEnabled"] = s.resultNewSessionEnabled;
  booth["autoPrint"] = s.autoPrint == AutoPrint::Unset ? json(nullptr) : json(s.autoPrint == AutoPrint::Yes);
  json body;
  body["user"] = std::string(user_id);
  body["enabledModes"] = s.enabledModes;
  body["boothSettings"] = std::move(booth);
  return body;
}

std::expected<json, std::string> video_ai_patch_body(const VideoAiFields& f, std::string_view user_id,
                                                     const json& event) {
  const json& id = event_member(event, "id");
  if (!id.is_string()) return std::unexpected(std::string("Event missing"));
  if (!is_identifier(user_id) || !is_identifier(id.get_ref<const std::string&>())) {
    return std::unexpected(std::string("Invalid Video AI Event settings"));
  }
  const json& current = event_member(event, "boothSettings");
  json booth = current.is_object() ? current : json::object();
  booth["videoAiAudioMode"] = f.audio_mode;
  booth["videoAiVoice"] = f.voice;
  booth["videoAiSpeech"] = f.speech;
  json body;
  body["user"] = std::string(user_id);
  body["boothSettings"] = std::move(booth);
  return body;
}

namespace {

api::Result<json> patch_event(api::ApiClient& client, const std::string& event_id, const json& body) {
  auto reply = api::request_json(client, "PATCH", "/api/admin/events/" + event_id, body);
  if (!reply) return api::fail(reply.error());
  if (!reply->is_object() || !reply->contains("event"))
    return api::fail(api::ApiError::InvalidResponse{"Event missing"});
  return (*reply)["event"];
}

}  // namespace

api::Result<json> save_event_settings(api::ApiClient& client, std::string_view user_id, const json& event,
                                      const EventSettings& settings) {
  auto body = settings_patch_body(settings, user_id, event);
  if (!body) return api::fail(api::ApiError::InvalidResponse{body.error()});
  return patch_event(client, settings.id, *body);
}

api::Result<json> save_video_ai_settings(api::ApiClient& client, std::string_view user_id, const json& event,
                                         const VideoAiFields& fields,
                                         const std::function<std::optional<std::string>()>& validation) {
  if (validation) {
    if (auto failure = validation()) return api::fail(api::ApiError::InvalidResponse{*failure});
  }
  auto body = video_ai_patch_body(fields, user_id, event);
  if (!body) return api::fail(api::ApiError::InvalidResponse{body.error()});
  return patch_event(client, event["id"].get<std::string>(), *body);
}

}  // namespace event_settings
