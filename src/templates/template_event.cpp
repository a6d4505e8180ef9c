// Preparing an Event's Templates before the booth runs it, and the booth readiness check.
#include <mutex>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "templates/template_sync.h"

namespace template_sync {

// The last branch takes whatever the tests above did not name. A new alternative without its own
// branch would land there, compile if it has a printable `text` member, and be reported as an AI
// settings failure.
std::string BoothReadinessError::text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TemplateStore>) {
          return v.error.text();
        } else if constexpr (std::is_same_v<T, EventMissing>) {
          return "Event is missing";
        } else if constexpr (std::is_same_v<T, TemplateMissing>) {
          return fmt::format("Selected Template is missing on this computer: {}", v.template_id);
        } else if constexpr (std::is_same_v<T, NoBoothModeReady>) {
          return "No Booth mode is ready for this Event";
        } else {
          return fmt::format("Could not load AI settings: {}", v.text);
        }
      },
      value);
}

namespace {

// Guards g_ai_source, which may be replaced while a booth is being prepared.
std::mutex g_ai_mutex;
AiReadinessSource g_ai_source;

// Returns the source by value so that the lock is released before it is called; a slow source then
// does not hold up set_ai_readiness_source.
AiReadinessSource ai_source() {
  std::lock_guard lock(g_ai_mutex);
  return g_ai_source;
}

// Each id is looked up once and chains are not followed: with A to B and B to C in the map, A
// becomes B. Absent, non-text or unmapped values stay as they are.
void rewrite_text(Json& obj, const char* key, const std::unordered_map<std::string, std::string>& merges) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return;
  auto m = merges.find(it->get<std::string>());
  if (m != merges.end()) *it = m->second;
}

// Elements keep their places, and two ids that map to the same one leave it in the array twice.
void rewrite_array(Json& obj, const char* key, const std::unordered_map<std::string, std::string>& merges) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return;
  for (auto& element : *it) {
    if (!element.is_string()) continue;
    auto m = merges.find(element.get<std::string>());
    if (m != merges.end()) element = m->second;
  }
}

}  // namespace

void set_ai_readiness_source(AiReadinessSource source) {
  std::lock_guard lock(g_ai_mutex);
  g_ai_source = std::move(source);
}

// Checks in a fixed order and reports the first failure: the Event's id, each referenced Template
// on disk, the AI settings, then whether a mode is left. It reads Templates from `root` only and
// downloads nothing itself.
Readiness<BoothPreparation> prepare_booth_for_event(const Json& event, const fs::path& root,
                                                    std::string_view account_id) {
  const Json* id = nullptr;
  if (event.is_object()) {
    auto it = event.find("id");
    if (it != event.end()) id = &*it;
  }
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return std::unexpected(BoothReadinessError{BoothReadinessError::EventMissing{}});
  }
  BoothPreparation prep;
  prep.event_id = id->get<std::string>();
  prep.referenced_template_ids = event_settings::referenced_template_ids(event);
  for (const auto& template_id : prep.referenced_template_ids) {
    // Two levels of result: the outer one fails when the store cannot be read, and an empty inner
    // one means the Template is not there.
    auto doc = load_template_json(root, account_id, template_id);
    if (!doc) return std::unexpected(BoothReadinessError{BoothReadinessError::TemplateStore{doc.error()}});
    if (!*doc) return std::unexpected(BoothReadinessError{BoothReadinessError::TemplateMissing{template_id}});
  }
  // This first plan, made with no AI styles, only tells whether the Event lists the AI mode, so
  // the source is not asked for Events without it.
  auto plan = event_settings::booth_entry_plan(event, 0);
  if (std::find(plan.modes.begin(), plan.modes.end(), mode_identity::Mode::Ai) != plan.modes.end()) {
    // With no source set, the style count stays 0 and preparation goes on without an error.
    if (auto source = ai_source()) {
      auto ai = source(account_id);
      if (!ai) return std::unexpected(BoothReadinessError{BoothReadinessError::AiSettingsUnavailable{ai.error()}});
      prep.usable_ai_style_ids = std::move(ai->usable_style_ids);
      prep.reference_readiness = std::move(ai->reference_readiness);
    }
  }
  // Planned again now that the real number of usable styles is known; this is the plan the booth
  // gets.
  prep.entry_plan = event_settings::booth_entry_plan(event, static_cast<unsigned>(prep.usable_ai_style_ids.size()));
  if (prep.entry_plan.modes.empty())
    return std::unexpected(BoothReadinessError{BoothReadinessError::NoBoothModeReady{}});
  prep.photo_template_ids = event_settings::photo_template_ids(event);
  return prep;
}

Readiness<BoothPreparation> sync_event_templates(api::ApiClient& client, const Json& event, const fs::path& root,
                                                 std::string_view account_id) {
  auto ids = event_settings::referenced_template_ids(event);
  auto fetched = sync_templates_by_id(client, root, account_id, ids);
  if (!fetched) return std::unexpected(BoothReadinessError{BoothReadinessError::TemplateStore{fetched.error()}});
  // The caller's Event is const, so replaced ids are written into a copy. Preparation must see
  // that copy, or it would look up the ids from before the merge.
  Json copy = event;
  if (copy.is_object() && !fetched->merges.empty()) {
    auto booth = copy.find("boothSettings");
    if (booth != copy.end() && booth->is_object()) {
      rewrite_array(*booth, "photoTemplateIds", fetched->merges);
      rewrite_array(*booth, "animatedTemplateIds", fetched->merges);
      rewrite_text(*booth, "photoTemplateId", fetched->merges);
      rewrite_text(*booth, "animatedTemplateId", fetched->merges);
    }
  }
  return prepare_booth_for_event(copy, root, account_id);
}

}  // namespace template_sync
