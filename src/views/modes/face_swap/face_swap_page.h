#pragma once
// The Face Swap settings page (page id "faceSwap"): the cards "Capture guide" (the face guide's
// size and height) and "Styles catalog" (refresh, the platform's shared Styles, the new Style type,
// the file buttons), the crop queue of images waiting for upload, the Face Swap status line, the
// type filter and the grid of Style cards (thumbnail, name, type, and for the account's own Styles
// delete, move and type controls). The page edits its form state in place; everything else goes
// out as the frame's one action.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/face_guide.h"
#include "face_swap/face_swap_styles.h"
#include "platform/window.h"

namespace views::face_swap {

// The styles job's request: a change of the account's Styles (or none), then a fresh catalog.
struct Refresh {
  bool operator==(const Refresh&) const = default;
};
struct SetType {
  std::string style_id;
  std::string type;
  bool operator==(const SetType&) const = default;
};
struct Delete {
  std::string style_id;
  bool operator==(const Delete&) const = default;
};
struct Upload {
  std::string type;
  std::vector<::face_swap::StyleUploadItem> items;
};
struct SaveOrder {
  std::string type;
  std::vector<std::string> ordered_ids;
  bool operator==(const SaveOrder&) const = default;
};
using StylesRequest = std::variant<Refresh, SetType, Delete, Upload, SaveOrder>;

// One image waiting in the crop queue.
struct PendingStyle {
  std::filesystem::path path;
  std::uint32_t width = 0;  // the decoded image's size
  std::uint32_t height = 0;
  platform::Texture preview;  // at most 800 × 800
  ::face_swap::StyleCrop crop;
};

// The page's form state, held by the application between frames.
struct FaceSwapPageState {
  std::string type_filter = "all";      // "all", "male", "female" or "couple"
  std::string new_style_type = "male";  // the type uploaded Styles get
  std::vector<PendingStyle> pending;    // the crop queue, in the order added
  std::size_t selected = 0;             // the queue entry the crop editor shows
  std::optional<std::string> pending_delete;
};

// Thumbnails by a Style's thumbnail address; an empty texture marks one that could not be fetched.
using StyleThumbnails = std::map<std::string, platform::Texture, std::less<>>;

struct FaceSwapPageView {
  const std::string& status;
  ::ai::FaceGuideSettings guide;
  const std::optional<::face_swap::FaceSwapSettings>& settings;
  const std::vector<::face_swap::FaceSwapStyle>& styles;
  const StyleThumbnails& thumbnails;
  std::string account_id;
  bool online = false;
  bool preview_mode = false;
  bool styles_busy = false;    // a styles job runs
  bool settings_busy = false;  // a settings job runs
};

struct FaceSwapPageAction {
  enum class Code : std::uint8_t {
    GuideChanged = 0,    // store `guide`
    ResetGuide = 1,      // store 1.0 and 0.0
    Refresh = 2,         // the styles job with Refresh and the settings read
    SetAdminStyles = 3,  // `value`: include the platform's shared Styles
    AddOneStyle = 4,     // the single image dialog
    AddManyStyles = 5,   // the multi-file dialog
    StylesJob = 6,       // `request`
  };
  Code code = Code::Refresh;
  ::ai::FaceGuideSettings guide;
  bool value = false;
  StylesRequest request;
};

bool style_matches_type_filter(const ::face_swap::FaceSwapStyle& style, std::string_view filter);
// Columns of the Style grid: 3 from 840 px, 2 from 560 px, else 1.
int style_grid_columns(float width);
// "MALE", "FEMALE", "COUPLE": ASCII letters upper-cased.
std::string type_pill_text(std::string_view type);
// The two types other than the style's own.
std::vector<std::string> face_type_options(std::string_view type);
// The upload request for the whole queue.
Upload upload_request(const FaceSwapPageState& state);
// The thumbnail box's text when there is no picture.
std::string_view thumbnail_placeholder(bool online, bool preview_mode, bool failed, std::size_t cache_entries);

std::optional<FaceSwapPageAction> draw_face_swap_page(const FaceSwapPageView& view, FaceSwapPageState& state);
void draw_face_guide_section(const FaceSwapPageView& view, std::optional<FaceSwapPageAction>& action);
void draw_face_swap_catalog_section(const FaceSwapPageView& view, FaceSwapPageState& state,
                                    std::optional<FaceSwapPageAction>& action);
void draw_face_swap_crop_upload_section(const FaceSwapPageView& view, FaceSwapPageState& state,
                                        std::optional<FaceSwapPageAction>& action);
void draw_face_swap_style_card(const FaceSwapPageView& view, FaceSwapPageState& state,
                               const ::face_swap::FaceSwapStyle& style, std::optional<FaceSwapPageAction>& action);

// The pieces of the sections: the "New Style type" chips and the two file buttons of the catalog;
// the crop queue's tabs, the crop preview (its sliders over the entry's crop, then the cropped
// picture) and "Reset crop" / "Remove selected image"; a Style card's thumbnail, title row, owner
// controls (delete, move, type) and delete confirmation; the "Your Styles" type chips and grid.
// The card "<n> images ready" around the crop and upload section (disabled while a Styles job runs).
void draw_face_swap_crop_card(const FaceSwapPageView& view, FaceSwapPageState& state,
                              std::optional<FaceSwapPageAction>& action);
void draw_new_style_type_chips(FaceSwapPageState& state);
void draw_add_style_buttons(bool enabled, std::optional<FaceSwapPageAction>& action);
void draw_crop_queue_tabs(FaceSwapPageState& state);
void draw_face_swap_crop_sliders(::face_swap::StyleCrop& crop);
void draw_crop_preview(PendingStyle& entry);
void draw_crop_reset_remove_buttons(FaceSwapPageState& state);
void draw_face_swap_style_thumbnail(const FaceSwapPageView& view, const ::face_swap::FaceSwapStyle& style);
void draw_face_swap_style_title_row(const ::face_swap::FaceSwapStyle& style);
void draw_face_swap_style_owner_controls(const FaceSwapPageView& view, FaceSwapPageState& state,
                                         const ::face_swap::FaceSwapStyle& style,
                                         std::optional<FaceSwapPageAction>& action);
void draw_face_swap_style_delete_confirm(const FaceSwapPageView& view, FaceSwapPageState& state,
                                         const ::face_swap::FaceSwapStyle& style,
                                         std::optional<FaceSwapPageAction>& action);
void draw_face_swap_type_filter(std::string& type_filter);
void draw_face_swap_styles_grid(const FaceSwapPageView& view, FaceSwapPageState& state,
                                std::optional<FaceSwapPageAction>& action);

}  // namespace views::face_swap
