/*
 * Converts the layout record to JSON text and back, checks it, and keeps its two competing sizes
 * in balance. One field table drives both reading and writing, so the key names cannot drift
 * apart. Loading goes from stored text through parsing to validation, and saving validates before
 * it writes, so both directions apply the same bounds. The fit functions only change a record in
 * memory; the caller saves it.
 */
#include "camera/live_view.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/jsonutil.h"
#include "camera/camera_json.h"
#include "core/core.h"
#include "store/store.h"

namespace live_view {
namespace {

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that do not continue a UTF-8 character (10xxxxxx): the two bytes C3 A9 count
  // as one. A limit of 100 thus holds for accented letters too.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

bool one_of(const std::string& v, std::string_view a, std::string_view b) { return v == a || v == b; }

// The fields in stored order, read and written through one table.
template <class F>
void for_each_field(LiveViewSettings& s, F f) {
  // The members differ in type, so `f` must be generic. A new member needs a line here, or it is
  // neither read nor written and silently returns to its default on the next load.
  f("liveViewOrientation", s.liveViewOrientation);
  f("aspectOrientation", s.aspectOrientation);
  f("showPhotoPreviews", s.showPhotoPreviews);
  f("photoPreviewsPlacement", s.photoPreviewsPlacement);
  f("photoPreviewsInsidePosition", s.photoPreviewsInsidePosition);
  f("photoPreviewsOpacity", s.photoPreviewsOpacity);
  f("photoPreviewsSize", s.photoPreviewsSize);
  f("preferredPhotoPreviewsSize", s.preferredPhotoPreviewsSize);
  f("showRetakeButton", s.showRetakeButton);
  f("screenFlash", s.screenFlash);
  f("fullScreen", s.fullScreen);
  f("fullScreenTakePhotoButtonShape", s.fullScreenTakePhotoButtonShape);
  f("fullScreenTakePhotoButtonColor", s.fullScreenTakePhotoButtonColor);
  f("fullScreenTakePhotoButtonTextColor", s.fullScreenTakePhotoButtonTextColor);
  f("fullScreenTakePhotoButtonText", s.fullScreenTakePhotoButtonText);
  f("fullScreenTakePhotoButtonPosition", s.fullScreenTakePhotoButtonPosition);
  f("fullScreenTakePhotoButtonSize", s.fullScreenTakePhotoButtonSize);
  f("fullScreenTakePhotoButtonOpacity", s.fullScreenTakePhotoButtonOpacity);
  f("heightPercent", s.heightPercent);
  f("preferredHeightPercent", s.preferredHeightPercent);
}

bool crowding_applies(const LiveViewSettings& s) {
  // Thumbnails compete with the live view for room only when shown, placed outside it and not in
  // full screen; otherwise both fit functions leave the record alone.
  return s.showPhotoPreviews && s.photoPreviewsPlacement == "outside" && !s.fullScreen;
}

}  // namespace

core::Result<std::filesystem::path> live_view_settings_path() {
  auto dir = core::app_data_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "live-view.json";
}

LiveViewSettings default_live_view_settings() { return {}; }

bool is_hex_color(std::string_view t) {
  // Exactly six digits after the sign, in either case: `#7C3aed` passes, the short form `#fff`
  // does not.
  if (t.size() != 7 || t[0] != '#') return false;
  return std::all_of(t.begin() + 1, t.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

core::Status validate_live_view_settings(const LiveViewSettings& s) {
  // Both ends are allowed, so an opacity of 20 or 100 passes.
  auto in = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; };
  bool ok =
      one_of(s.liveViewOrientation, "horizontal", "vertical") && one_of(s.aspectOrientation, "landscape", "portrait") &&
      one_of(s.photoPreviewsPlacement, "outside", "inside") && one_of(s.photoPreviewsInsidePosition, "bottom", "top") &&
      one_of(s.fullScreenTakePhotoButtonShape, "pill", "circle") &&
      one_of(s.fullScreenTakePhotoButtonPosition, "center", "top-right") && in(s.photoPreviewsOpacity, 20, 100) &&
      in(s.photoPreviewsSize, 50, 200) && in(s.preferredPhotoPreviewsSize, 50, 200) &&
      in(s.fullScreenTakePhotoButtonSize, 70, 140) && in(s.fullScreenTakePhotoButtonOpacity, 30, 100) &&
      in(s.heightPercent, 50, 100) && in(s.preferredHeightPercent, 50, 100) &&
      is_hex_color(s.fullScreenTakePhotoButtonColor) && is_hex_color(s.fullScreenTakePhotoButtonTextColor) &&
      code_points(s.fullScreenTakePhotoButtonText) <= 100;
  if (!ok) return core::fail_other("Invalid Live View settings");
  return {};
}

core::Result<LiveViewSettings> parse_live_view_settings(std::string_view text) {
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) {
    return core::fail_other("invalid type: " + std::string(doc->type_name()) + ", expected struct LiveViewSettings");
  }
  LiveViewSettings s;
  std::string error;
  for_each_field(s, [&](const char* key, auto& field) {
    // After the first error the remaining fields are skipped, so the message names the first bad
    // field in table order.
    if (!error.empty()) return;
    auto it = doc->find(key);
    // A missing key keeps its default, but a null is a type error. Keys outside the table are
    // never looked up and so are ignored.
    if (it == doc->end()) return;
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::string>) {
      if (!it->is_string())
        error = std::string("invalid type for `") + key + "`, expected a string";
      else
        field = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!it->is_boolean())
        error = std::string("invalid type for `") + key + "`, expected a boolean";
      else
        field = it->template get<bool>();
    } else {
      // The range is checked first, so the cast below loses no bits; 80.0 is refused because it is
      // stored as a float.
      if (!camera::is_u32(*it))
        error = std::string("invalid type for `") + key + "`, expected u32";
      else
        field = static_cast<std::uint32_t>(it->template get<std::uint64_t>());
    }
  });
  if (!error.empty()) return core::fail_other(error);
  if (auto v = validate_live_view_settings(s); !v) return std::unexpected(v.error());
  return s;
}

std::string live_view_settings_json(const LiveViewSettings& settings) {
  // The ordered type keeps the keys in table order, where the plain one would sort them by name.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // The table takes a record it may change, so a constant one has to be copied.
  LiveViewSettings copy = settings;
  for_each_field(copy, [&](const char* key, auto& field) { j[key] = field; });
  return j.dump(2);
}

core::Result<LiveViewSettings> load_live_view_settings(const std::filesystem::path& key) {
  auto text = store::get_setting(key);
  if (!text) {
    // Only a missing setting gives the defaults. Other errors are passed on, so a file that cannot
    // be read does not look like a fresh start.
    if (text.error().is_not_found()) return default_live_view_settings();
    return std::unexpected(text.error());
  }
  return parse_live_view_settings(*text);
}

core::Status save_live_view_settings(const LiveViewSettings& settings, const std::filesystem::path& key) {
  // A record out of bounds is not written, since the next load would reject the whole file for it.
  if (auto v = validate_live_view_settings(settings); !v) return v;
  return store::put_setting(key, live_view_settings_json(settings));
}

void fit_height_to_preview_size(LiveViewSettings& s) {
  if (!crowding_applies(s)) return;
  // Keeps height + size / 5 within 110: a size of 150 allows 80, 200 allows 70. Starting from the
  // preferred height lets it grow back: with 90 preferred, size 150 gives 80 and size 100 gives 90
  // again. Sizes of 50 to 200 give caps of 100 to 70, inside the valid range; a size above 554
  // would wrap the unsigned subtraction.
  std::uint32_t cap = 110u - s.photoPreviewsSize / 5u;
  s.heightPercent = std::min(s.preferredHeightPercent, cap);
}

void fit_preview_size_to_height(LiveViewSettings& s) {
  if (!crowding_applies(s)) return;
  // The same rule solved for the size: height 80 allows 150, 90 allows 100 and 100 allows 50, the
  // smallest valid size. The height must not exceed 110, or the subtraction wraps.
  std::uint32_t cap = (110u - s.heightPercent) * 5u;
  s.photoPreviewsSize = std::min(s.preferredPhotoPreviewsSize, cap);
}

}  // namespace live_view
