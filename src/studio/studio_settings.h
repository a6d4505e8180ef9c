#pragma once
// The tethered studio's per-machine choices: the capture format, whether the page follows the newest
// original, and a folder for an extra local copy of exports; one document, <data>/studio/settings.json.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace studio_store {

enum class CaptureFormat { Jpeg = 0, Raw = 1, JpegRaw = 2 };

std::string_view capture_format_text(CaptureFormat format);   // "jpeg", "raw", "jpeg-raw"
std::string_view capture_format_label(CaptureFormat format);  // "JPEG", "RAW", "JPEG + RAW"

struct StudioSettings {
  CaptureFormat capture_format = CaptureFormat::JpegRaw;
  bool follow_latest = true;
  std::string export_folder;  // empty: no extra copy
  bool operator==(const StudioSettings&) const = default;
};

inline constexpr std::size_t kMaxStudioSettingsBytes = 4096;

core::Result<std::filesystem::path> studio_dir();
// The stored settings, the defaults when none were saved.
core::Result<StudioSettings> load_studio_settings(const std::filesystem::path& studio_folder);
core::Status save_studio_settings(const StudioSettings& settings, const std::filesystem::path& studio_folder);
// Empty, or an absolute path of at most 2048 bytes without NUL naming an existing directory (links
// followed); else "Studio export folder must be an existing absolute directory".
core::Status check_export_folder(std::string_view folder);

std::string studio_settings_to_json(const StudioSettings& settings);
// All three keys required, in any order; unknown or repeated keys and unknown formats refused.
core::Result<StudioSettings> studio_settings_from_json(std::string_view text);

}  // namespace studio_store
