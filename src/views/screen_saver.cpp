/*
 * Turns idle time into a full-screen grid of result pictures, with the saver's whole memory held
 * in one ScreenSaverState that the caller keeps between frames. check_idle only decides: it drops
 * photos on an event change but loads none, so a loader has to run before draw has anything to
 * paint. A picture goes from file bytes through a size check, a bounded decode and a resize to a
 * texture, and a failure on the way skips just that picture. An empty load rewinds the idle clock
 * that check_idle reads.
 */
#include "views/screen_saver.h"

#include <algorithm>
#include <cmath>

#include "base/fsutil.h"
#include "image/codec.h"
#include "results/preview_cache.h"
#include "templates/template_model.h"
#include "ui/theme.h"

namespace views::screen_saver {

namespace {

constexpr std::size_t kMaxFileBytes = 512u << 20;

}  // namespace

bool check_idle(ScreenSaverState& state, Clock::time_point now, std::string_view active_event_id,
                std::uint32_t idle_seconds, bool input, bool eligible) {
  if (active_event_id != state.event_id) {
    state.event_id = std::string(active_event_id);
    state.photos.clear();
    state.last_input = now;
    state.active = false;
  }
  if (input || !eligible) {
    state.last_input = now;
    state.active = false;
    return false;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - state.last_input).count();
  // Settings of 0 to 5 wait 5 seconds, 6 waits 6. The cast above drops fractions, so 5.9 seconds
  // still count as 5.
  const std::int64_t threshold = idle_seconds < 6 ? 5 : idle_seconds;
  // Returning the old state keeps a running saver up when the idle setting is raised from 10 to 60
  // while it shows.
  if (elapsed < threshold) return state.active;
  state.active = true;
  return true;
}

std::optional<image::RgbaImage> load_photo(const std::filesystem::path& file) {
  auto bytes = fsutil::read_file(file, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto info = image::probe(data);
  if (!info || info->width == 0 || info->height == 0) return std::nullopt;
  const auto side = static_cast<std::uint64_t>(templates::kMaxSide);
  // The header's dimensions are judged before any pixels are decoded. The area limit matters
  // separately: 20,000 × 6,000 passes the side test but is refused at 120 M pixels.
  if (info->width > side || info->height > side || std::uint64_t(info->width) * info->height > templates::kMaxArea)
    return std::nullopt;
  image::DecodeOptions options;
  options.max_bytes = image::kDefaultMaxDecodeBytes;
  options.min_width = kPhotoSide;
  options.min_height = kPhotoSide;
  auto decoded = image::decode(data, options);
  if (!decoded || decoded->empty()) return std::nullopt;
  // The smaller ratio makes both sides fit: 6000 × 4000 gives 0.0533 and becomes 320 × 213.
  const double scale = std::min(double(kPhotoSide) / decoded->width, double(kPhotoSide) / decoded->height);
  // The lower bound saves thin pictures: at 10000 × 10 the height comes to 0.32, rounds to 0 and
  // is raised to 1.
  const auto w =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(decoded->width * scale)), 1, kPhotoSide);
  const auto h =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(decoded->height * scale)), 1, kPhotoSide);
  if (w == decoded->width && h == decoded->height) return std::move(*decoded);
  return preview_cache::resize_average(*decoded, w, h);
}

void load_listing_photos(ScreenSaverState& state, std::span<const results::ResultSummary> listing,
                         Clock::time_point now) {
  state.photos.clear();
  std::size_t visits = 0;
  for (auto it = listing.rbegin(); it != listing.rend() && visits < kMaxPhotos; ++it, ++visits) {
    auto picture = load_photo(it->resultPath);
    if (!picture) continue;
    auto texture = platform::Texture::from_rgba(picture->pixels, static_cast<int>(picture->width),
                                                static_cast<int>(picture->height));
    if (!texture) continue;
    state.photos.push_back(Photo{"saver-" + it->id, std::move(*texture)});
  }
  // Without the restart, the elapsed time would still be past the threshold and the next
  // check_idle would start the saver again with nothing to draw.
  if (state.photos.empty()) {
    state.active = false;
    state.last_input = now;
  }
}

void load_event_photos(ScreenSaverState& state, const std::filesystem::path& results_root, std::string_view account_id,
                       std::string_view event_id, Clock::time_point now) {
  auto listing = results::list_results(results_root, account_id, event_id);
  if (!listing) {
    load_listing_photos(state, {}, now);
    return;
  }
  load_listing_photos(state, *listing, now);
}

Cell cell_rect(ImVec2 min, ImVec2 max, int row, int column) {
  // Six columns need seven gaps, outer edges included: a width of 1920 leaves (1920 - 56) / 6,
  // about 310.7 per cell.
  const float c = (max.x - min.x - (kColumns + 1) * kGap) / kColumns;
  const float r = (max.y - min.y - 140) / kRows;
  return {ImVec2(min.x + kGap + column * (c + kGap), min.y + kGap + row * (r + kGap)), ImVec2(c, r)};
}

void draw(const ScreenSaverState& state, ImVec2 min, ImVec2 max) {
  // Also keeps cell_photo below from taking a remainder by zero.
  if (state.photos.empty()) return;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(min, max, IM_COL32(15, 15, 20, 255));
  for (int i = 0; i < kRows; ++i)
    for (int k = 0; k < kColumns; ++k) {
      const Cell cell = cell_rect(min, max, i, k);
      // Fewer photos than cells repeat in order: with 5 photos, row 1 column 0 is index 6 and
      // shows photo 1.
      const Photo& photo = state.photos[cell_photo(i, k, state.photos.size())];
      list->AddImage(photo.texture.id(), cell.min, ImVec2(cell.min.x + cell.size.x, cell.min.y + cell.size.y));
    }
  const ImVec2 band_min(min.x, max.y - kBandHeight);
  // Painted after the photos so that the band and its text lie on top of them.
  list->AddRectFilled(band_min, max, IM_COL32(0, 0, 0, 210));
  ImFont* font = ui::font(30);
  const ImVec2 text = font->CalcTextSizeA(30, 1e9f, 0, kInvitation);
  list->AddText(font, 30, ImVec2((min.x + max.x - text.x) / 2, band_min.y + (kBandHeight - text.y) / 2),
                IM_COL32(255, 255, 255, 255), kInvitation);
}

}  // namespace views::screen_saver
