#pragma once
// The account's Face Swap Styles (portraits on the back end into which a guest's face is swapped)
// and its Face Swap settings: the catalog with its selection-cache fallback, every change request
// (order within a type group, type, deletion, upload of cropped images, use of the shared
// platform Styles), and the two local operations of the settings page (a move within a type group,
// the 2:3 crop window). Network operations block: worker threads only. Failures are texts.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cloud/api.h"

namespace face_swap {

template <class T>
using StyleResult = std::expected<T, std::string>;
using StyleStatus = std::expected<void, std::string>;

struct FaceSwapStyle {
  std::string id;
  std::string owner_user_id;  // `ownerUserId`
  std::string name;           // 1..200 characters
  std::string type;           // "female", "male" or "couple"
  std::string image_url;      // "/api/face-swap-styles/<owner>/<id>"
  std::string thumbnail_url;  // image_url + "?thumbnail=1"
  bool operator==(const FaceSwapStyle&) const = default;
};

struct FaceSwapSettings {
  bool use_admin_styles = false;         // `useAdminStyles`
  bool can_toggle_admin_styles = false;  // `canToggleAdminStyles`
  std::uint32_t admin_style_count = 0;   // `adminStyleCount`, 0..100,000
  bool operator==(const FaceSwapSettings&) const = default;
};

// The operator's framing of one style image.
struct StyleCrop {
  float zoom = 1.0f;      // 1..3
  float offset_x = 0.0f;  // -100..100, 0 centred
  float offset_y = 0.0f;
  bool operator==(const StyleCrop&) const = default;
};

struct StyleUploadItem {
  std::filesystem::path path;
  StyleCrop crop;
};

struct StyleGroupOrder {
  std::string type;
  std::vector<std::string> ordered_ids;
  bool operator==(const StyleGroupOrder&) const = default;
};

// A window in image-size units (0..1 of the width and the height).
struct CropRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr std::size_t kMaxCatalogStyles = 1000;
inline constexpr std::size_t kMaxUploadItems = 50;
inline constexpr std::uint64_t kMaxStyleImageBytes = 26'214'400;
inline constexpr std::string_view kCatalogCacheIdentity = "face-swap-styles";

bool is_style_type(std::string_view type);

// ---- replies ----
StyleResult<std::vector<FaceSwapStyle>> parse_face_swap_catalog(const nlohmann::json& reply);
StyleResult<FaceSwapSettings> parse_face_swap_settings(const nlohmann::json& reply);

// ---- back-end operations ----
StyleResult<std::vector<FaceSwapStyle>> fetch_face_swap_styles(api::ApiClient& client, std::string_view account_id);
StyleStatus save_face_swap_style_order(api::ApiClient& client, std::string_view account_id, std::string_view type,
                                       const std::vector<std::string>& ordered_ids);
StyleStatus delete_face_swap_style(api::ApiClient& client, std::string_view account_id, std::string_view style_id);
StyleStatus set_face_swap_style_type(api::ApiClient& client, std::string_view account_id, std::string_view style_id,
                                     std::string_view type);
// One multipart POST per item, in order; stops at the first failure with "<done> of <total> Styles
// uploaded: <failure>". Returns the number uploaded; `done` (when given) receives it also on failure.
StyleResult<std::size_t> upload_face_swap_styles(api::ApiClient& client, std::string_view account_id,
                                                 std::string_view type, const std::vector<StyleUploadItem>& items,
                                                 std::size_t* done = nullptr);
StyleStatus upload_cropped_style(api::ApiClient& client, std::string_view account_id, std::string_view type,
                                 const StyleUploadItem& item);
StyleResult<FaceSwapSettings> fetch_face_swap_settings(api::ApiClient& client, std::string_view account_id);
StyleResult<FaceSwapSettings> set_use_admin_styles(api::ApiClient& client, std::string_view account_id, bool wanted);

// ---- local ----
// The style's type group with the style swapped with its previous (up) or next neighbour.
StyleResult<StyleGroupOrder> move_face_swap_style(const std::vector<FaceSwapStyle>& catalog,
                                                  std::string_view account_id, std::string_view style_id, bool up);
// The 2:3 portrait window of an image, zoomed and shifted by the crop.
StyleResult<CropRect> face_swap_crop_rect(std::uint32_t width, std::uint32_t height, const StyleCrop& crop);
// The image's window resized to 1200 × 1800 and encoded as PNG.
StyleResult<std::vector<std::uint8_t>> crop_style_image(std::span<const std::uint8_t> image, const StyleCrop& crop);

}  // namespace face_swap
