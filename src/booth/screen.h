/*
 * Declares one settings record for the guest screens, with functions that supply its defaults,
 * check it, turn it to and from text, and load or save it at a path the caller passes in. The text
 * form goes through encode and decode, while the option lists are handed out as references to
 * shared vectors. Failures come back as core::Result or core::Status values.
 */
#pragma once
// The per-machine look of the guest screens, stored as the document "welcome.json".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace screen {

// A default-constructed value is already a full set of settings, so code that fills in only some
// fields leaves the others at the values given here.
struct ScreenSettings {
  bool showTitle = true;
  std::string backgroundColor = "#09090B";
  std::string titleColor = "#FFFFFF";
  std::string startButtonText = "START";
  std::string startButtonStyle = "solid";
  std::string startButtonColor = "#7C3AED";
  std::string startButtonTextColor = "#FFFFFF";
  std::string startButtonShape = "pill";
  std::string liveViewTiming = "session";
  bool screenSaverEnabled = false;
  std::uint32_t screenSaverIdleSec = 60;
  // Holds the same text as kBuiltinBackground below; the two are separate literals, so a change to
  // one has to be made in the other.
  std::string backgroundImage = "builtin:divuvaruve-welcome";
  std::uint32_t backgroundOverlayOpacity = 40;
  std::string startButtonTextStyle = "theme";
  std::string startButtonFont = "original";
  std::string startButtonLettering = "auto";
  std::uint32_t startButtonSize = 100;
  std::uint32_t welcomeVerticalPosition = 50;
  std::uint32_t modeVerticalPosition = 50;
  bool processingActionsLeft = false;
  bool resultActionsLeft = false;

  // Compares member by member, so a field added to the struct joins the comparison without further
  // work.
  bool operator==(const ScreenSettings&) const = default;
};

inline constexpr std::string_view kBuiltinBackground = "builtin:divuvaruve-welcome";

// The option lists, in the order the Screen settings page offers them.
const std::vector<std::string_view>& start_button_styles();
const std::vector<std::string_view>& start_button_shapes();
const std::vector<std::string_view>& start_button_letterings();
const std::vector<std::string_view>& start_button_fonts();
const std::vector<std::string_view>& start_button_text_styles();

ScreenSettings default_screen_settings();
core::Result<std::filesystem::path> welcome_settings_path();
core::Result<ScreenSettings> load_screen_settings(const std::filesystem::path& key);
core::Status save_screen_settings(const ScreenSettings& settings, const std::filesystem::path& key);
core::Status validate_screen_settings(const ScreenSettings& settings);
core::Result<std::string> background_image_data_url(const std::filesystem::path& file);
bool is_hex_colour(std::string_view text);

std::string encode(const ScreenSettings& settings);
core::Result<ScreenSettings> decode(std::string_view text);

}  // namespace screen
