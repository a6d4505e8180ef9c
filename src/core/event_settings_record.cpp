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

bool is_template_id(std::string_view id) { return charset_ok(id, 64, false); }
bool is_identifier(std::string_view id) { return charset_ok(id, 128, true); }

bool same_settings(const EventSettings& a, const EventSettings& b) {
  auto in_table_order = [](const EventSettings& s) {
    EventSettings out = s;
    out.enabledModes.clear();
    for (const auto& m : mode_identity::kModes)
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
  const auto mode = mode_identity::mode_from_id(id);
  if (!mode) return;
  auto& modes = settings.enabledModes;
  if (enable) {
    if (mode_identity::identity(*mode).alone) {
      modes = {std::string(id)};
      return;
    }
    std::erase_if(modes, [](const std::string& m) {
      const auto other = mode_identity::mode_from_id(m);
      return other && mode_identity::identity(*other).alone;
    });
    if (std::find(modes.begin(), modes.end(), id) == modes.end()) modes.emplace_back(id);
  } else if (modes.size() > 1) {
    std::erase(modes, std::string(id));
  }
}

}  // namespace event_settings
