/*
 * Carries the capture screen layout as one plain record that is loaded, edited, fitted and saved.
 * Loading and saving both validate it, but in between its members can be set to anything, and the
 * fit functions rely on sizes within bounds.
 */
#pragma once
// The layout of the guest capture screen (live-view.json): the record, its defaults and bounds,
// its stored form, and the two rules that keep the live view and the thumbnails from crowding.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace live_view {

struct LiveViewSettings {
  std::string liveViewOrientation = "horizontal";
  std::string aspectOrientation = "landscape";
  bool showPhotoPreviews = true;
  std::string photoPreviewsPlacement = "outside";
  std::string photoPreviewsInsidePosition = "bottom";
  std::uint32_t photoPreviewsOpacity = 100;
  // The size in use, which fitting may lower below the preferred one.
  std::uint32_t photoPreviewsSize = 150;
  // Fitting reads the preferred values and never writes them, so a reduced size can grow back.
  std::uint32_t preferredPhotoPreviewsSize = 150;
  bool showRetakeButton = true;
  bool screenFlash = true;
  bool fullScreen = false;
  std::string fullScreenTakePhotoButtonShape = "pill";
  std::string fullScreenTakePhotoButtonColor = "#7c3aed";
  std::string fullScreenTakePhotoButtonTextColor = "#ffffff";
  std::string fullScreenTakePhotoButtonText = "TAKE PHOTO";
  std::string fullScreenTakePhotoButtonPosition = "center";
  std::uint32_t fullScreenTakePhotoButtonSize = 100;
  std::uint32_t fullScreenTakePhotoButtonOpacity = 100;
  // With the thumbnail size of 150 this sits exactly on the fitting limit: 80 + 150 / 5 = 110.
  std::uint32_t heightPercent = 80;
  std::uint32_t preferredHeightPercent = 80;

  // Compares the preferred values too, so records with the same sizes in use can still differ.
  bool operator==(const LiveViewSettings&) const = default;
};

core::Result<std::filesystem::path> live_view_settings_path();
LiveViewSettings default_live_view_settings();
core::Result<LiveViewSettings> parse_live_view_settings(std::string_view text);
std::string live_view_settings_json(const LiveViewSettings& settings);
core::Result<LiveViewSettings> load_live_view_settings(const std::filesystem::path& key);
core::Status save_live_view_settings(const LiveViewSettings& settings, const std::filesystem::path& key);
core::Status validate_live_view_settings(const LiveViewSettings& settings);
bool is_hex_color(std::string_view text);
// Use this after the thumbnail size changes and the next one after the height changes; each
// adjusts only the other value.
void fit_height_to_preview_size(LiveViewSettings& settings);
void fit_preview_size_to_height(LiveViewSettings& settings);

}  // namespace live_view
