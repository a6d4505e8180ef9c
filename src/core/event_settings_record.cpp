#include "core/event_settings_record.h"

#include <algorithm>

namespace event_settings {

namespace {

bool charset_ok(std::string_view id, std::size_t max, bool underscore) {
  if (id.empty() || id.size() > max) return false;
  return std::all_of(id.begin(), id.end(), [&](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           (underscore && c == '_');
  });
}

}  // namespace

const std::vector<ModeInfo>& mode_table() {
  static const std::vector<ModeInfo> table = {
      {EventMode::Photo, "photo", "Photo"},
      {EventMode::Ai, "ai", "AI Booth"},
      {EventMode::Animated, "animated", "Animated"},
      {EventMode::FaceSwap, "faceswap", "Face Swap"},
      {EventMode::ReviewAi, "reviewai", "Video AI"},
      {EventMode::Horoscope, "horoscope", "Horoscope"},
      {EventMode::Tethered, "tethered", "Tethered Studio"},
  };
  return table;
}

std::optional<EventMode> mode_from_id(std::string_view id) {
  for (const auto& m : mode_table())
    if (m.id == id) return m.mode;
  return std::nullopt;
}

std::string_view mode_id(EventMode mode) { return mode_table()[static_cast<std::size_t>(mode)].id; }
std::string_view mode_label(EventMode mode) { return mode_table()[static_cast<std::size_t>(mode)].label; }

bool is_template_id(std::string_view id) { return charset_ok(id, 64, false); }
bool is_identifier(std::string_view id) { return charset_ok(id, 128, true); }

bool same_settings(const EventSettings& a, const EventSettings& b) {
  auto in_table_order = [](const EventSettings& s) {
    EventSettings out = s;
    out.enabledModes.clear();
    for (const auto& m : mode_table())
      if (std::find(s.enabledModes.begin(), s.enabledModes.end(), m.id) != s.enabledModes.end())
        out.enabledModes.emplace_back(m.id);
    return out;
  };
  return a.enabledModes.size() == b.enabledModes.size() && in_table_order(a) == in_table_order(b);
}

void toggle_template(EventSettings& settings, std::string_view kind, std::string_view template_id, bool enable) {
  if (!is_template_id(template_id)) return;
  std::vector<std::string>* list = kind == "photo"      ? &settings.photoTemplateIds
                                   : kind == "animated" ? &settings.animatedTemplateIds
                                                        : nullptr;
  if (list == nullptr) return;
  if (enable) {
    if (std::find(list->begin(), list->end(), template_id) == list->end()) list->emplace_back(template_id);
  } else {
    std::erase(*list, std::string(template_id));
  }
}

void toggle_mode(EventSettings& settings, std::string_view id, bool enable) {
  if (!mode_from_id(id)) return;
  auto& modes = settings.enabledModes;
  if (enable) {
    if (id == "tethered") {
      modes = {"tethered"};
      return;
    }
    std::erase(modes, std::string("tethered"));
    if (std::find(modes.begin(), modes.end(), id) == modes.end()) modes.emplace_back(id);
  } else if (modes.size() > 1) {
    std::erase(modes, std::string(id));
  }
}

}  // namespace event_settings
