#pragma once
// The clips made from a photo session and the saved Animated recordings of an Event:
//   - the Live-motion clip: the live-view frames kept at each shot, composed into the Animated
//     Templates and encoded as an MP4;
//   - the Animated Template output: the session's photos composed into the Animated Templates and
//     played forward and back, as a GIF or an MP4;
//   - the Event's recordings folder, its listing (newest first), export to a chosen file, upload to
//     the cloud Gallery and the Gallery link remembered beside an uploaded recording.
//
// Clips are written under a hidden temporary name beside the output and renamed into place only
// when they are complete, so a failed or interrupted clip never shows under its final name.
// Everything here runs on worker threads.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cloud/api.h"
#include "image/image.h"
#include "templates/template_model.h"

namespace animated {

namespace fs = std::filesystem;

// The frames of one live-view shot, oldest first.
using LiveShot = std::vector<image::RgbaImage>;

// A Template fitted for animation: a canvas whose longer side is above 640 px is scaled down to 640
// (every slot and layer with it, halves rounded away from zero); a smaller one stays as it is.
// "Invalid Animated Template" when it has no slot list.
std::expected<templates::TemplatePackage, std::string> fit_animated_template(templates::TemplatePackage package);

// Frames of every shot composed, shot k into Template k modulo the number of Templates, encoded at
// `fps` (0 counts as 1, at most 60). Texts: "Live motion needs at least two frames", "Live clip has
// no frames", the composition's or the encoder's text.
core::Status compose_live_clip(const std::vector<LiveShot>& shots, const std::vector<templates::TemplatePackage>& tpls,
                               std::uint32_t fps, const fs::path& output);

// 0 .. n − 1, then back without repeating the ends: 3 → 0 1 2 1, 4 → 0 1 2 3 2 1.
std::vector<std::size_t> boomerang_order(std::size_t n);

// The shots played forward and back, position i composed into Template i modulo the number of
// Templates; "gif" (exactly) writes a GIF with the frame duration (limited to 0.75 .. 2.0 s) as its
// delay, anything else an MP4 at round(1 / duration) frames a second. Texts: "Animated output needs
// shots and Templates", "Animated output has no frames", the composition's, file's or encoder's.
core::Status render_animated_output(const std::vector<image::RgbaImage>& shots,
                                    const std::vector<templates::TemplatePackage>& tpls, std::string_view extension,
                                    double frame_duration, const fs::path& output);

// Results root / account id / Event id / "Animated"; "Invalid recording scope" unless both ids are
// 1 to 100 characters of A-Z a-z 0-9 '_' '-'.
core::Result<fs::path> recordings_folder(const fs::path& results_root, std::string_view account_id,
                                         std::string_view event_id);

// The Event's finished recordings ("<uuid>.mp4" / "<uuid>.gif", regular, not empty), newest first
// (equal times: greater path first). A missing folder lists nothing.
core::Result<std::vector<fs::path>> list_recordings(const fs::path& results_root, std::string_view account_id,
                                                    std::string_view event_id);

// Copies a recording to a new file (never over an existing one) with the same extension, in any
// letter case ("Keep the recording's file extension"). A failed copy leaves no destination.
core::Status export_recording(const fs::path& recording, const fs::path& destination);

// The public link of a recording uploaded to the Gallery; remembers it in the gallery marker
// "<uuid>.gallery" beside the recording. Errors are the texts shown to the operator.
std::expected<std::string, std::string> upload_recording(api::ApiClient& client, const fs::path& results_root,
                                                         std::string_view account_id, std::string_view event_id,
                                                         const fs::path& recording);

// The link of an uploaded recording: only when its gallery marker holds exactly the link built
// from the given site origin.
std::optional<std::string> recording_gallery_link(const fs::path& recording, std::string_view site_origin);

std::string io_error_text(const core::Error& error);
std::string api_error_text(const api::ApiError& error);

inline constexpr std::uint64_t kRecordingLimit = 26'214'400;    // what an upload reads (25 MiB)
inline constexpr std::uint64_t kMp4PartLimit = 104'857'600;     // 100 MiB
inline constexpr std::uint64_t kPreviewPartLimit = 26'214'400;  // 25 MiB
inline constexpr std::uint64_t kGifPartLimit = 52'428'800;      // 50 MiB

// A failure with this text.
inline std::unexpected<core::Error> fail_text(std::string text) { return core::fail_other(std::move(text)); }

// The next even number from v (video sizes are even).
inline constexpr std::uint32_t even_up(std::uint32_t v) { return v + (v & 1u); }

}  // namespace animated
