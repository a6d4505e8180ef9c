#pragma once
// The typed record of an Event's booth settings (its `boothSettings` object) that the Event editor
// and the Screen page work on, and the edits the pages make to it (the modes it enables are named
// in core/mode_identity.h). Reading the record from an Event and saving it are the back-end
// client's (cloud/event_settings.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mode_identity.h"

namespace event_settings {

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

// 1 to 64 of A-Z a-z 0-9 '-' (no underscore).
bool is_template_id(std::string_view id);
// 1 to 128 of A-Z a-z 0-9 '-' '_'.
bool is_identifier(std::string_view id);

// Equal as saved settings: every field equal, the enabled modes as a set. An Event reads its modes
// back in the table's order, while the Event editor appends a mode it turns on, so a copy that
// was saved as it is compares equal to the Event it became.
bool same_settings(const EventSettings& a, const EventSettings& b);

void toggle_template(EventSettings& settings, std::string_view kind, std::string_view template_id, bool enable);
void toggle_mode(EventSettings& settings, std::string_view mode_id, bool enable);

}  // namespace event_settings
