/*
 * Serves thumbnails from a folder of JPEG files and builds the missing ones. A request stats the
 * source, derives the cache file name from that metadata and returns the stored bytes on a hit;
 * only a miss reads, decodes, shrinks and encodes the source, then stores the JPEG and trims the
 * folder. The only shared state is the folder itself. Store and eviction errors are ignored, so
 * they cost a later rebuild and not the current thumbnail.
 */
#include "results/preview_cache.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/fsutil.h"
#include "core/core.h"
#include "image/codec.h"

namespace preview_cache {
namespace fs = std::filesystem;

namespace {

// A source file is read whole before decoding; beyond this it could not decode within the limits
// of any format we read anyway.
constexpr std::size_t kMaxSourceBytes = 512u << 20;
constexpr std::size_t kMaxCacheFileBytes = 64u << 20;

// Rounds down rather than toward zero, so a time even a fraction of a millisecond before 1970
// becomes negative and is refused.
std::optional<std::int64_t> ms_since_1970(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ms = std::chrono::floor<std::chrono::milliseconds>(sys).time_since_epoch().count();
  if (ms < 0) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

std::vector<std::uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Horizontal taps of the averaging filter: for each target column, the source columns it covers
// with their overlap, normalised to sum 1.
struct Tap {
  std::uint32_t index;
  float weight;
};
// Both sizes must be at least 1. Shrinking 5 columns to 2 gives a scale of 2.5: target 0 covers
// columns 0, 1 and half of 2, with weights 0.4, 0.4 and 0.2. When enlarging, a target lies within
// one or two source columns, and normalising still makes the weights sum to 1.
std::vector<std::vector<Tap>> box_taps(std::uint32_t src, std::uint32_t dst) {
  std::vector<std::vector<Tap>> taps(dst);
  double scale = double(src) / double(dst);
  for (std::uint32_t x = 0; x < dst; ++x) {
    double lo = x * scale, hi = (x + 1) * scale;
    auto first = static_cast<std::uint32_t>(std::floor(lo));
    auto last = std::min<std::uint32_t>(src - 1, static_cast<std::uint32_t>(std::ceil(hi)) - 1);
    double total = 0;
    for (std::uint32_t s = first; s <= last; ++s) {
      double w = std::min<double>(hi, s + 1.0) - std::max<double>(lo, s);
      if (w <= 0) continue;
      taps[x].push_back({s, float(w)});
      total += w;
    }
    // If rounding leaves no overlap at all, the nearest valid column is taken whole, which also
    // keeps the total from being 0 in the division below.
    if (taps[x].empty()) taps[x].push_back({std::min(first, src - 1), 1.0f}), total = 1;
    for (auto& t : taps[x]) t.weight = float(t.weight / total);
  }
  return taps;
}

}  // namespace

core::Result<fs::path> cache_folder() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "preview-cache";
}

std::optional<std::vector<std::uint8_t>> cached_preview(const fs::path& source, std::uint32_t side) {
  auto folder = cache_folder();
  if (!folder) return std::nullopt;
  return load_or_create_preview(source, side, *folder);
}

// Goes through the JPEG even on a miss, so the picture is the same whether the thumbnail was just
// built or already stored, and it has no transparency.
std::optional<image::RgbaImage> cached_preview_picture(const fs::path& source, std::uint32_t side) {
  auto jpeg = cached_preview(source, side);
  if (!jpeg) return std::nullopt;
  auto picture = decode_image_preview(*jpeg, side);
  if (!picture || picture->empty()) return std::nullopt;
  return picture;
}

// The path is used as given, so a relative and an absolute path to one file make two entries.
// Colons in the path cause no ambiguity, since the last three fields are plain numbers.
std::string key_text(const fs::path& source, std::uint64_t size, std::int64_t modified_ms, std::uint32_t side) {
  return fmt::format("{}:{}:{}:{}", source.string(), size, modified_ms, side);
}

std::string cache_file_name(std::string_view key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  std::string name;
  for (int i = 0; i < 16; ++i) name += fmt::format("{:02x}", digest[i]);
  return name + ".jpg";
}

// The metadata is read before the content because the key needs it; a hit never opens the source,
// though the source must still exist as a regular file.
std::optional<std::vector<std::uint8_t>> load_or_create_preview(const fs::path& source, std::uint32_t side,
                                                                const fs::path& cache_folder) {
  std::error_code ec;
  fs::file_status st = fs::status(source, ec);
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  std::uintmax_t size = fs::file_size(source, ec);
  if (ec) return std::nullopt;
  fs::file_time_type modified = fs::last_write_time(source, ec);
  if (ec) return std::nullopt;
  auto modified_ms = ms_since_1970(modified);
  if (!modified_ms) return std::nullopt;

  fs::path cache_file = cache_folder / cache_file_name(key_text(source, size, *modified_ms, side));
  // An empty cache file counts as a miss and is rebuilt; other content is returned without being
  // decoded.
  if (auto cached = fsutil::read_file(cache_file, kMaxCacheFileBytes); cached && !cached->empty())
    return to_bytes(*cached);

  auto bytes = fsutil::read_file(source, kMaxSourceBytes);
  if (!bytes) return std::nullopt;
  auto picture =
      decode_image_preview(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), side);
  if (!picture) return std::nullopt;
  auto jpeg = image::encode_jpeg(*picture, kJpegQuality);  // RGB: the alpha channel is dropped
  if (!jpeg) return std::nullopt;

  (void)write_file_atomic(cache_file, *jpeg);  // a failed store does not withhold the thumbnail
  // Runs only after a build, so hits never pay for the folder scan.
  evict_old_previews(cache_folder);
  return std::move(*jpeg);
}

core::Status write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Every write has its own temporary file: two builders of one key never share one, so the rename
  // always installs a complete JPEG.
  return fsutil::write_file_atomic(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Age is the time an entry was written: a hit does not touch the file, so a much-used thumbnail
// leaves as early as an unused one. Files without the ".jpg" extension, or with an unreadable or
// pre-1970 time, are neither counted nor removed. If the scan stops early, only the entries seen
// are ranked, which still cannot remove one of the newest 500.
void evict_old_previews(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::pair<fs::file_time_type, fs::path>> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() != ".jpg") continue;
    std::error_code tec;
    fs::file_time_type t = it->last_write_time(tec);
    if (tec || !ms_since_1970(t)) continue;
    entries.emplace_back(t, p);
  }
  if (entries.size() <= kMaxEntries) return;
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t excess = entries.size() - kMaxEntries;
  for (std::size_t i = 0; i < excess; ++i) {
    // A failed removal is passed over, for instance when another thread or process has already
    // deleted the file.
    std::error_code rec;
    fs::remove(entries[i].second, rec);
  }
}

std::optional<image::RgbaImage> decode_image_preview(std::span<const std::uint8_t> bytes, std::uint32_t side) {
  if (image::sniff_format(bytes) == image::Format::Unknown) return std::nullopt;
  // The dimensions are checked before decoding, so an oversized picture is turned away before its
  // pixels are unpacked.
  auto info = image::probe(bytes);
  if (!info || info->width == 0 || info->height == 0 || info->width > kMaxPreviewSide || info->height > kMaxPreviewSide)
    return std::nullopt;
  if (side == 0) side = 1;
  // The tighter side decides: 4000 × 3000 into 320 gives min(0.08, 0.107) = 0.08, so 320 × 240. A
  // very thin picture keeps at least one pixel: 4000 × 3 would round to a height of 0 and gets 1.
  double factor = std::min(double(side) / info->width, double(side) / info->height);
  auto dim = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * factor)));
  };
  std::uint32_t w = dim(info->width), h = dim(info->height);

  image::DecodeOptions options;
  options.max_bytes = kMaxPreviewDecodeBytes;
  options.min_width = w;  // a large JPEG may be decoded at a reduced scale, still ≥ 2× the target
  options.min_height = h;
  auto decoded = image::decode(bytes, options);
  if (!decoded || decoded->empty()) return std::nullopt;
  // Checked again on the decoded picture, as the earlier test saw only the probed size.
  if (decoded->width > kMaxPreviewSide || decoded->height > kMaxPreviewSide) return std::nullopt;
  if (decoded->width == w && decoded->height == h) return std::move(*decoded);
  return resize_average(*decoded, w, h);
}

// Builds each target row by summing its source rows, each first averaged horizontally, so memory
// beyond the result is one row of floats plus the taps. All four channels are averaged
// independently, alpha included. An empty source or a zero target side gives an empty picture.
image::RgbaImage resize_average(const image::RgbaImage& src, std::uint32_t width, std::uint32_t height) {
  image::RgbaImage out;
  if (src.empty() || width == 0 || height == 0) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(out.byte_size());
  auto xtaps = box_taps(src.width, width);
  auto ytaps = box_taps(src.height, height);
  std::vector<float> acc(std::size_t(width) * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (const Tap& ty : ytaps[y]) {
      const std::uint8_t* s = src.row(ty.index);
      for (std::uint32_t x = 0; x < width; ++x) {
        float px[4] = {0, 0, 0, 0};
        for (const Tap& tx : xtaps[x]) {
          const std::uint8_t* p = s + std::size_t(tx.index) * 4;
          for (int c = 0; c < 4; ++c) px[c] += p[c] * tx.weight;
        }
        for (int c = 0; c < 4; ++c) acc[std::size_t(x) * 4 + c] += px[c] * ty.weight;
      }
    }
    std::uint8_t* d = out.row(y);
    // Rounding to nearest happens once, after both directions are summed; the clamp absorbs float
    // sums that drift past the byte range.
    for (std::size_t i = 0; i < acc.size(); ++i)
      d[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return out;
}

}  // namespace preview_cache
