#pragma once
// The mode choice after START: the grid of mode cards ("SELECT MODE") with their artwork, and the
// welcome overlay's upload pill text.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "booth/guest_session.h"

namespace guest {

// The card label of a mode id ("photo" → "Photo"); any other text unchanged.
std::string mode_label(std::string_view mode_id);

struct ModeCardGrid {
  bool portrait = false;
  int columns = 3;
  float row_width = 0, gap = 0, card_width = 0, card_height = 0;
  float title_size = 0, title_top = 0;  // title_top relative to the area's top
  std::vector<ImVec2> card_min;         // per card, relative to the area's top-left
};
ModeCardGrid mode_card_grid_layout(std::size_t modes, float width, float height, std::uint32_t vertical_position);

// Draws the grid over width × height at the cursor; the tapped mode (interactive only). Each card
// looks as its mode's record in views/modes says; with `choices_available` false (the Event has no
// AI Styles) a mode whose record has an unavailable caption is greyed and cannot be tapped.
std::optional<BoothMode> mode_card_grid(const std::vector<BoothMode>& modes, bool interactive, bool choices_available,
                                        float width, float height, std::uint32_t vertical_position);
// The grid over the whole available region.
std::optional<BoothMode> draw_mode_cards_fullscreen(const std::vector<BoothMode>& modes, bool interactive,
                                                    bool choices_available, std::uint32_t vertical_position);

// "Uploading saved results", "<n> uploads failed", "<n> uploads waiting", or none.
std::optional<std::string> upload_pill_text(std::uint64_t waiting, std::uint64_t failed, bool uploading);

}  // namespace guest
