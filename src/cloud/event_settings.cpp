/*
 * Turns the loosely typed JSON of an Event into settings, and settings back into the JSON that a
 * save sends. Small lookup helpers absorb missing or mistyped members, so the readers built on
 * them fall back to defaults instead of throwing. The source object is picked first, then its keys
 * are read. Saves run the other way: a body is built on top of the Event's current
 * `boothSettings`, its ids are checked, and then it is sent with PATCH. The readers keep no state,
 * and several of the helpers return references into the caller's Event, which must outlive them.
 */
#include "cloud/event_settings.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace event_settings {
namespace {

using json = nlohmann::json;

// One shared null with static lifetime, so member() can return a reference even when there is
// nothing to refer to.
const json& null_json() {
  static const json n;
  return n;
}

// A non-object or an absent key gives the shared null, so callers can test the type of the result
// directly and chain lookups. The reference is valid only while `obj` lives unchanged.
const json& member(const json& obj, std::string_view key) {
  if (!obj.is_object()) return null_json();
  auto it = obj.find(key);
  return it == obj.end() ? null_json() : *it;
}

bool has_member(const json& obj, std::string_view key) { return obj.is_object() && obj.contains(key); }

// `enabledModes` from the source, or from the Event when the source has no such member.
const json& enabled_modes_value(const json& event) {
  // Presence decides, not type: an `enabledModes` of null inside `boothSettings` still hides the
  // Event's own list.
  const json& source = settings_source(event);
  if (has_member(source, "enabledModes")) return member(source, "enabledModes");
  return member(event, "enabledModes");
}

bool bool_or(const json& source, std::string_view key, bool fallback) {
  const json& v = member(source, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

// Both bounds are inclusive, and a value outside them is replaced, not clamped: with the range
// 0.75 to 2.0 and fallback 0.75, a stored 2.5 reads as 0.75, not 2.0.
double ranged_or(const json& source, std::string_view key, double lo, double hi, double fallback) {
  const json& v = member(source, key);
  if (!v.is_number()) return fallback;
  double d = v.get<double>();
  return std::isfinite(d) && d >= lo && d <= hi ? d : fallback;
}

// The first allowed entry doubles as the default, so the list must not be empty and its order
// matters. Matching is exact: "MP4" against gif, mp4, live gives "gif".
std::string choice_or(const json& source, std::string_view key, std::initializer_list<std::string_view> allowed) {
  const json& v = member(source, key);
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    for (auto a : allowed)
      if (s == a) return s;
  }
  return std::string(*allowed.begin());
}

// Non-empty string members of the list key, else the single key when it is a non-empty string.
std::vector<std::string> loose_ids(const json& source, std::string_view list_key, std::string_view single_key) {
  std::vector<std::string> out;
  const json& list = member(source, list_key);
  if (list.is_array()) {
    for (const auto& m : list)
      if (m.is_string() && !m.get_ref<const std::string&>().empty()) out.push_back(m.get<std::string>());
    // An array settles the answer even when it yields nothing; the single key is then not
    // consulted. Duplicates are kept here.
    return out;
  }
  const json& single = member(source, single_key);
  if (single.is_string() && !single.get_ref<const std::string&>().empty()) out.push_back(single.get<std::string>());
  return out;
}

// Callers check that `list` is an array first. Members that are not strings are skipped, so
// get_ref cannot throw.
bool contains_string(const json& list, std::string_view s) {
  return std::any_of(list.begin(), list.end(),
                     [&](const json& m) { return m.is_string() && m.get_ref<const std::string&>() == s; });
}

}  // namespace

// Only the presence of `boothSettings` counts. If it is there but null, the keys read from it take
// their defaults and the same keys on the Event itself are ignored.
const json& settings_source(const json& event) {
  if (has_member(event, "boothSettings")) return member(event, "boothSettings");
  return event;
}

// Stricter than loose_ids: each id must pass is_template_id, and a repeat is dropped while the
// first position is kept. Valid ids b, a, b give b, a.
std::vector<std::string> read_template_id_list(const json& source, std::string_view list_key,
                                               std::string_view single_key) {
  std::vector<std::string> out;
  const json& list = member(source, list_key);
  if (list.is_array()) {
    for (const auto& m : list) {
      if (!m.is_string()) continue;
      const auto& s = m.get_ref<const std::string&>();
      if (is_template_id(s) && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
  }
  const json& single = member(source, single_key);
  if (single.is_string() && is_template_id(single.get_ref<const std::string&>()))
    out.push_back(single.get<std::string>());
  return out;
}

// Only a missing or non-string `id` makes this fail; a bad value elsewhere falls back to a default
// for its own field.
std::optional<EventSettings> parse_event_settings(const json& event) {
  const json& id = member(event, "id");
  if (!id.is_string()) return std::nullopt;
  const json& source = settings_source(event);
  EventSettings s;
  s.id = id.get<std::string>();
  const json& modes = enabled_modes_value(event);
  if (modes.is_array()) {
    std::vector<std::string> picked;
    // Walking the mode table rather than the JSON array puts the result in table order, drops
    // unknown ids and collapses duplicates.
    for (const auto& m : mode_identity::kModes)
      if (contains_string(modes, m.id)) picked.emplace_back(m.id);
    // When no listed mode is recognised, the record keeps the modes it was constructed with.
    if (!picked.empty()) s.enabledModes = std::move(picked);
  }
  s.photoTemplateIds = read_template_id_list(source, "photoTemplateIds", "photoTemplateId");
  s.animatedTemplateIds = read_template_id_list(source, "animatedTemplateIds", "animatedTemplateId");
  s.photoTemplatePrompt = choice_or(source, "photoTemplatePrompt", {"start", "random", "end"});
  s.animatedOutputFormat = choice_or(source, "animatedOutputFormat", {"gif", "mp4", "live"});
  s.animatedFrameDuration = ranged_or(source, "animatedFrameDuration", 0.75, 2.0, 0.75);
  s.animatedLiveSeconds = ranged_or(source, "animatedLiveSeconds", 1.5, 3.0, 1.5);
  s.countdownVoiceEnabled = bool_or(source, "countdownVoiceEnabled", true);
  s.resultFilterEnabled = bool_or(source, "resultFilterEnabled", true);
  s.resultStickerEnabled = bool_or(source, "resultStickerEnabled", true);
  s.resultDrawEnabled = bool_or(source, "resultDrawEnabled", true);
  s.resultFrameEnabled = bool_or(source, "resultFrameEnabled", true);
  s.resultQrCodeEnabled = bool_or(source, "resultQrCodeEnabled", true);
  // From here the result switches are opt-in: a missing or non-boolean value leaves them off,
  // while the ones above default to on.
  s.resultDownloadEnabled = bool_or(source, "resultDownloadEnabled", false);
  s.resultPrintEnabled = bool_or(source, "resultPrintEnabled", false);
  s.resultNewSessionEnabled = bool_or(source, "resultNewSessionEnabled", false);
  // Three states: a value that is not a boolean becomes Unset, which stays distinct from an
  // explicit false so that a later save can write it back as null.
  const json& ap = member(source, "autoPrint");
  s.autoPrint = ap.is_boolean() ? (ap.get<bool>() ? AutoPrint::Yes : AutoPrint::No) : AutoPrint::Unset;
  return s;
}

BoothEntryPlan booth_entry_plan(const json& event, unsigned ai_style_count) {
  using mode_identity::Identity;
  using mode_identity::Mode;
  const json& source = settings_source(event);
  const json& value = enabled_modes_value(event);
  std::vector<Mode> modes;
  // An empty array is treated like a missing one and takes the table's defaults. A non-empty array
  // with no known id goes the other way and ends up as Photo alone.
  if (value.is_array() && !value.empty()) {
    for (const Identity& m : mode_identity::kModes)
      if (contains_string(value, m.id)) modes.push_back(m.mode);
    // The first mode in table order marked `alone` displaces all the others. The assignment
    // invalidates the range being walked, so the break must follow it at once.
    for (Mode m : modes)
      if (mode_identity::identity(m).alone) {
        modes = {m};
        break;
      }
    if (modes.empty()) modes = {Mode::Photo};
  } else {
    for (const Identity& m : mode_identity::kModes)
      if (m.enabled_by_default) modes.push_back(m.mode);
  }
  const json& list = member(source, "photoTemplateIds");
  const json& single = member(source, "photoTemplateId");
  bool photo_template =
      (list.is_array() && !list.empty()) || (single.is_string() && !single.get_ref<const std::string&>().empty());
  // Runs after the choices above, so it can also remove the Photo fallback or a default mode and
  // leave no modes at all.
  if (!photo_template) std::erase_if(modes, [](Mode m) { return mode_identity::identity(m).needs_photo_template; });
  BoothEntryPlan plan;
  plan.modes = modes;
  // With no modes, the plan's firstMode and firstPhase are just the struct's initial values; a
  // caller has to check `modes` before using them.
  if (modes.empty()) return plan;
  // A single mode needs no chooser, so the visit opens directly on that mode's first step, which
  // can depend on the AI style count.
  if (modes.size() == 1) {
    plan.firstMode = modes[0];
    plan.firstPhase = mode_identity::first_step(modes[0], ai_style_count);
    return plan;
  }
  plan.showModeChooser = true;
  plan.firstMode = modes[0];
  plan.firstPhase = mode_identity::Phase::Home;
  return plan;
}

std::vector<std::string> photo_template_ids(const json& event) {
  return loose_ids(settings_source(event), "photoTemplateIds", "photoTemplateId");
}

std::vector<std::string> referenced_template_ids(const json& event) {
  const json& source = settings_source(event);
  const json& modes = member(source, "enabledModes");
  // Without an `enabledModes` array in the source, nothing is ruled out and the ids of both lists
  // are reported.
  bool photo = true, animated = true;
  if (modes.is_array()) {
    photo = contains_string(modes, "photo") || contains_string(modes, "ai") || contains_string(modes, "animated");
    animated = contains_string(modes, "photo") || contains_string(modes, "ai");
  }
  std::vector<std::string> out;
  // Removes duplicates across both lists, photo ids first: photo a, b and animated b, c give a, b,
  // c. The ids are taken by value so that they can be moved out.
  auto add = [&](std::vector<std::string> ids) {
    for (auto& id : ids)
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  };
  if (photo) add(loose_ids(source, "photoTemplateIds", "photoTemplateId"));
  if (animated) add(loose_ids(source, "animatedTemplateIds", "animatedTemplateId"));
  return out;
}

std::expected<json, std::string> settings_patch_body(const EventSettings& s, std::string_view user_id,
                                                     const json& event) {
  if (!is_identifier(user_id) || !is_identifier(s.id) || s.enabledModes.empty()) {
    return std::unexpected(std::string("Invalid Event settings"));
  }
  const json& current = member(event, "boothSettings");
  // Starting from a copy of the stored object carries over keys this save does not set, such as
  // the `videoAi` ones written by video_ai_patch_body.
  json booth = current.is_object() ? current : json::object();
  booth["enabledModes"] = s.enabledModes;
  booth["photoTemplateIds"] = s.photoTemplateIds;
  // The single key mirrors the head of the list, so the two forms agree: for a, b it is a.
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
  // Unset is written as an explicit null. Leaving the key out would let an old true or false
  // survive from the copied object.
  booth["autoPrint"] = s.autoPrint == AutoPrint::Unset ? json(nullptr) : json(s.autoPrint == AutoPrint::Yes);
  json body;
  body["user"] = std::string(user_id);
  // The modes go out twice, here and inside `boothSettings`, the two places enabled_modes_value
  // looks.
  body["enabledModes"] = s.enabledModes;
  body["boothSettings"] = std::move(booth);
  return body;
}

std::expected<json, std::string> video_ai_patch_body(const VideoAiFields& f, std::string_view user_id,
                                                     const json& event) {
  const json& id = member(event, "id");
  if (!id.is_string()) return std::unexpected(std::string("Event missing"));
  if (!is_identifier(user_id) || !is_identifier(id.get_ref<const std::string&>())) {
    return std::unexpected(std::string("Invalid Video AI Event settings"));
  }
  const json& current = member(event, "boothSettings");
  // Same merge as in settings_patch_body: the three fields are replaced and the other booth
  // settings are carried over.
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

// The id is joined into the path as it stands. Both callers build their body first, and that step
// refuses an id that fails is_identifier.
api::Result<json> patch_event(api::ApiClient& client, const std::string& event_id, const json& body) {
  auto reply = api::request_json(client, "PATCH", "/api/admin/events/" + event_id, body);
  if (!reply) return api::fail(reply.error());
  if (!reply->is_object() || !reply->contains("event"))
    return api::fail(api::ApiError::InvalidResponse{"Event missing"});
  return (*reply)["event"];
}

}  // namespace

// The path uses the id in `settings`, while `event` only supplies the `boothSettings` to merge
// into, so both must describe the same Event. A refused body returns before a request is sent.
api::Result<json> save_event_settings(api::ApiClient& client, std::string_view user_id, const json& event,
                                      const EventSettings& settings) {
  auto body = settings_patch_body(settings, user_id, event);
  if (!body) return api::fail(api::ApiError::InvalidResponse{body.error()});
  return patch_event(client, settings.id, *body);
}

api::Result<json> save_video_ai_settings(api::ApiClient& client, std::string_view user_id, const json& event,
                                         const VideoAiFields& fields,
                                         const std::function<std::optional<std::string>()>& validation) {
  // The check is optional; an empty function skips it. A failure text ends the save before a body
  // is built.
  if (validation) {
    if (auto failure = validation()) return api::fail(api::ApiError::InvalidResponse{*failure});
  }
  auto body = video_ai_patch_body(fields, user_id, event);
  if (!body) return api::fail(api::ApiError::InvalidResponse{body.error()});
  // Indexing a const Event requires the key to exist; video_ai_patch_body has already established
  // that `id` is a string.
  return patch_event(client, event["id"].get<std::string>(), *body);
}

}  // namespace event_settings
