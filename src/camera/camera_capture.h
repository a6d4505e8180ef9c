#pragma once
// One still photo from the selected camera as JPEG bytes, bounded to the operator's resolution
// class; studio RAW captures through the camera helpers; the webcam preferences document.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "camera/camera.h"
#include "platform/capture.h"

namespace camera {

enum class WebcamResolution { K4, P1080, P720 };

std::string_view resolution_text(WebcamResolution r);  // "4k", "1080p", "720p"
std::uint32_t resolution_long_edge(WebcamResolution r);
std::uint32_t resolution_short_edge(WebcamResolution r);

struct WebcamSettings {
  WebcamResolution resolution = WebcamResolution::K4;
  bool mirror_preview = true;
  bool operator==(const WebcamSettings&) const = default;
};

inline constexpr std::size_t kMaxCameraJpegBytes = 26'214'400;
inline constexpr std::uint64_t kMaxCameraPixels = 60'000'000;
inline constexpr std::size_t kMaxHelperJpegBytes = 67'108'864;

// (exceeds the class, distance); compared in that order, false before true.
using PhotoStreamRating = std::pair<bool, std::uint64_t>;

core::Result<std::vector<std::uint8_t>> capture_photo(const std::optional<std::string>& camera_id,
                                                      WebcamResolution resolution);
core::Result<std::vector<std::uint8_t>> capture_helper_jpeg(std::string_view device, CameraHelperKind kind);
core::Status webcam_capture_to_file(const std::optional<std::string>& camera_id, platform::CaptureDevice& device,
                                    WebcamResolution resolution, const std::filesystem::path& path);
std::optional<PhotoStreamRating> rate_photo_stream(const std::optional<platform::FrameSize>& stream,
                                                   WebcamResolution resolution);
// The index of the best-rated size, or nothing when none can be rated.
std::optional<std::size_t> best_photo_stream(const std::vector<std::optional<platform::FrameSize>>& streams,
                                             WebcamResolution resolution);
core::Result<std::vector<std::uint8_t>> fit_jpeg_to_resolution(const std::vector<std::uint8_t>& jpeg,
                                                               WebcamResolution resolution);

// The studio store's import: takes the captured RAW or JPEG file and the optional JPEG companion,
// copies them, and returns the new Original record. The caller binds the originals folder and the
// account and Event ids.
using StudioImport = std::function<core::Result<nlohmann::json>(const std::filesystem::path& capture,
                                                                const std::optional<std::filesystem::path>& companion)>;

core::Result<nlohmann::json> capture_studio_photo(std::string_view camera_id, bool with_jpeg_companion,
                                                  const StudioImport& import);
core::Result<nlohmann::json> capture_helper_studio(std::string_view device, std::string_view capture_format,
                                                   CameraHelperKind kind, const StudioImport& import);

core::Result<WebcamSettings> parse_webcam_settings(std::string_view text);
std::string webcam_settings_json(const WebcamSettings& settings);
core::Result<WebcamSettings> load_webcam_settings(const std::filesystem::path& data_dir);
core::Status save_webcam_settings(const std::filesystem::path& data_dir, const WebcamSettings& settings);

}  // namespace camera
