#pragma once
// The AI Booth settings page (page id "ai"): the catalog refresh row, the AI status line, and the
// cards "AI Styles" (which styles guests may pick) and "Reference Merge" (six Reference Photo
// slots with their People counts). The style checkboxes edit the settings in place; everything
// that stores or imports goes out as the frame's one action.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_settings.h"
#include "ai/style_catalog.h"
#include "platform/window.h"

namespace views::ai {

struct AiPageAction {
  enum class Code : std::uint8_t {
    SaveStyles = 0,
    RefreshCatalog = 1,
    ChooseReference = 2,
    SetPeopleCount = 3,
    RemoveReference = 4,
  };
  Code code = Code::SaveStyles;
  std::size_t slot = 0;
  std::uint8_t count = 0;
  bool operator==(const AiPageAction&) const = default;
};

// Thumbnails of the Reference Photos by asset id; an empty texture marks a file that did not load.
using ReferenceThumbnails = std::map<std::string, platform::Texture>;

struct AiBoothPageView {
  const std::string& status;                         // the AI status text
  const std::optional<::ai::StyleCatalog>& catalog;  // the account's catalog, when one is loaded
  // Per slot: the Reference Photo's file, for thumbnails not yet in the cache (none when missing).
  std::array<std::optional<std::filesystem::path>, ai_settings::kReferenceSlots> reference_files{};
};

// The style cards shown: the built-in table in its order, only those the catalog lists when there is one.
std::vector<ai_settings::BuiltInStyle> visible_styles(const std::optional<::ai::StyleCatalog>& catalog);
// Columns of the style grid: 4 from 700 px, 2 from 400 px, else 1.
int style_columns(float width);
// Drops every thumbnail whose asset id is in no slot.
void prune_reference_thumbnails(ReferenceThumbnails& cache, const ai_settings::AiSettings& settings);

// The whole page; stops drawing the parts below as soon as one part reports an action.
std::optional<AiPageAction> draw_ai_booth_page(const AiBoothPageView& view, ai_settings::AiSettings& settings,
                                               ReferenceThumbnails& thumbnails);
void draw_ai_styles_refresh_row(std::optional<AiPageAction>& action);
void draw_ai_styles_section(ai_settings::AiSettings& settings, const std::optional<::ai::StyleCatalog>& catalog,
                            std::optional<AiPageAction>& action);
void draw_reference_photos_section(const AiBoothPageView& view, const ai_settings::AiSettings& settings,
                                   ReferenceThumbnails& thumbnails, std::optional<AiPageAction>& action);

}  // namespace views::ai
