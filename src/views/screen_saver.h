#pragma once
// The screen saver of the idle booth: a mosaic of the active Event's photos with an invitation to
// touch the screen. The per-frame update asks `check_idle` once a frame, loads the photos when the
// saver starts and draws it in place of the whole interface while it shows; any input ends it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "image/image.h"
#include "platform/window.h"
#include "results/results.h"

namespace views::screen_saver {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxPhotos = 24;
inline constexpr std::uint32_t kPhotoSide = 320;
inline constexpr int kColumns = 6, kRows = 4;
inline constexpr float kGap = 8, kBandHeight = 110;
inline constexpr const char* kInvitation = "pellandro  \u00b7  Touch to Start";

struct Photo {
  std::string name;  // "saver-" + the Result's id
  platform::Texture texture;
};

struct ScreenSaverState {
  std::string event_id;  // the Event whose photos are loaded
  std::vector<Photo> photos;
  Clock::time_point last_input{};
  bool active = false;
};

// Whether the saver should show now. A new active Event drops the photos and restarts the clock;
// input or an ineligible screen restarts it and ends the saver; otherwise it starts once the whole
// seconds without input reach the idle seconds (5 when they are below 6).
bool check_idle(ScreenSaverState& state, Clock::time_point now, std::string_view active_event_id,
                std::uint32_t idle_seconds, bool input, bool eligible);

// A Result picture reduced to fit 320 × 320 (aspect kept), through the bounded decoder with limits
// that admit every composition a Template can make (20,000 a side, 100 M pixels); nothing for a
// file that is unreadable, undecodable or past those limits.
std::optional<image::RgbaImage> load_photo(const std::filesystem::path& file);

// Drops the loaded photos and loads those of `listing`: from its last entry towards its first, at
// most 24 visits (a failing entry uses one up). With none loaded the saver ends and its clock
// restarts at `now`.
void load_listing_photos(ScreenSaverState& state, std::span<const results::ResultSummary> listing,
                         Clock::time_point now);
// The same for the saved Results of the account's Event under the Results root; a listing error
// loads nothing.
void load_event_photos(ScreenSaverState& state, const std::filesystem::path& results_root, std::string_view account_id,
                       std::string_view event_id, Clock::time_point now);

// Index of the photo cell (row, column) shows, for `count` photos (at least 1).
inline std::size_t cell_photo(int row, int column, std::size_t count) {
  return static_cast<std::size_t>(kColumns * row + column) % count;
}
// Top-left corner and size of the cell (row, column) in the rectangle [min, max].
struct Cell {
  ImVec2 min, size;
};
Cell cell_rect(ImVec2 min, ImVec2 max, int row, int column);

// Paints the saver over [min, max] of the foreground draw list. Needs at least one photo.
void draw(const ScreenSaverState& state, ImVec2 min, ImVec2 max);

}  // namespace views::screen_saver
