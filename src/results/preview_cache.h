#pragma once
// Small JPEG thumbnails of picture files, kept in "preview-cache" in the data folder and keyed by
// the file's path, size, modification time and the requested side, so that screens never decode a
// full-size photo twice. An entry never needs invalidating: a changed file or another side gives
// another key; old entries leave through eviction (at most 500 files).
//
// No lock and no worker of its own: every call runs on the caller's thread, and any number of
// threads or processes may fill the cache at once (each entry is completed by one rename of a
// uniquely named temporary file). The cache never reports an error: every failure is "nothing".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "image/image.h"

namespace preview_cache {

inline constexpr std::size_t kMaxEntries = 500;
inline constexpr int kJpegQuality = 82;
inline constexpr std::uint32_t kMaxPreviewSide = 12'000;              // source width and height
inline constexpr std::uint64_t kMaxPreviewDecodeBytes = 536'870'912;  // 512 MiB

// "<data folder>/preview-cache".
core::Result<std::filesystem::path> cache_folder();

// The JPEG thumbnail of a picture file fitting side × side; nothing when the data folder is
// unavailable or the file cannot be made into one.
std::optional<std::vector<std::uint8_t>> cached_preview(const std::filesystem::path& source, std::uint32_t side);

// The same thumbnail decoded for the screen: RGBA fitting side × side (the cached JPEG decoded with
// the bounded decoder). For the workers that hand a picture to the GUI thread ready to upload.
std::optional<image::RgbaImage> cached_preview_picture(const std::filesystem::path& source, std::uint32_t side);

std::optional<std::vector<std::uint8_t>> load_or_create_preview(const std::filesystem::path& source, std::uint32_t side,
                                                                const std::filesystem::path& cache_folder);

// "<path>:<size>:<mtime ms>:<side>" and the cache file name it maps to (first 32 hex digits of its
// SHA-256, then ".jpg").
std::string key_text(const std::filesystem::path& source, std::uint64_t size, std::int64_t modified_ms,
                     std::uint32_t side);
std::string cache_file_name(std::string_view key);

// Writes through a uniquely named ".tmp" sibling and renames it over the target; missing parents
// are created; a failed write removes its temporary file.
core::Status write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Keeps the newest 500 "*.jpg" files (by last-write time) in the folder; never fails.
void evict_old_previews(const std::filesystem::path& cache_folder);

// The one bounded thumbnail decoder for untrusted image bytes (PNG, JPEG, WebP by content): at most
// 12,000 pixels a side and 512 MiB of pixels, scaled to fit side × side (side 0 counts as 1; small
// pictures are enlarged) by averaging. Nothing on any failure.
std::optional<image::RgbaImage> decode_image_preview(std::span<const std::uint8_t> bytes, std::uint32_t side);

// The averaging resize: each target pixel is the area-weighted mean of the source pixels it covers.
image::RgbaImage resize_average(const image::RgbaImage& src, std::uint32_t width, std::uint32_t height);

}  // namespace preview_cache
