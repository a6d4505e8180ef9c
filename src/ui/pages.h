#pragma once
// The table of the 22 operator settings pages (id, sidebar title, group, heading subtitle), the
// lookup by id, the page heading drawn from it and the navigation row of the sidebar.
#include <array>
#include <string_view>

#include "core/mode_identity.h"
#include "ui/widgets.h"

namespace ui {

struct SettingsPageRow {
  std::string_view id;
  std::string_view title;
  std::string_view group;
  std::string_view description;
};

// A mode's page row: its id and title are the mode's own page id and label.
constexpr SettingsPageRow mode_page(mode_identity::Mode mode, std::string_view group, std::string_view description) {
  return {mode_identity::identity(mode).page_id, mode_identity::identity(mode).label, group, description};
}

inline constexpr std::array<SettingsPageRow, 22> SETTINGS_PAGES = {{
    {"packages", "Packages", "Business", "Buy AI credits and review the package balance for this booth"},
    {"billing", "Bill", "Business", "Invoices, payments and billing history for this account"},
    {"events", "Events", "Booth Setup", "Create an Event, choose the active booth and prepare its Templates"},
    {"templates", "Templates", "Booth Setup", "Cloud Templates, local archives and the slot designer"},
    {"screen", "Screen", "Booth Setup", "Start screen artwork, lettering and layout"},
    {"timing", "Timing", "Booth Setup", "Countdowns, capture pacing and idle timeout for this machine"},
    {"sound", "Sound", "Booth Setup", "Countdown voice, presets and custom sound clips"},
    mode_page(mode_identity::Mode::Ai, "Mode", "AI Styles, Reference Photos and the paid processing rules"),
    mode_page(mode_identity::Mode::FaceSwap, "Mode", "Face Swap Styles, crop framing and the shared catalog"),
    mode_page(mode_identity::Mode::Horoscope, "Mode", "Card decks, card backs and the guest birth input form"),
    mode_page(mode_identity::Mode::ReviewAi, "Mode", "Video sources, prompts and the accepted job history"),
    mode_page(mode_identity::Mode::Tethered, "Mode", "Tethered camera originals and Studio export for this Event"),
    {"filters", "Filters", "AI & Effects", "Built-in photo filters and the custom filter builder"},
    {"stickers", "Sticker", "AI & Effects", "Sticker catalog and imported sticker artwork"},
    {"kiosk", "Kiosk", "Device", "Full-screen booth behaviour and operator PIN"},
    {"camera", "Camera", "Device", "Camera selection, capture resolution and live preview"},
    {"printer", "Printer", "Device", "Printer profiles, paper, colour and calibration"},
    {"printQueue", "Print Queue", "Operations", "Queued, printed and failed jobs for this booth"},
    {"windowsQueue", "Print System Queue", "Operations", "Print system jobs across every installed printer"},
    {"processing", "Processing", "Operations", "AI, Face Swap and Horoscope jobs that are still running"},
    {"upload", "Upload", "Operations", "Pending and completed gallery uploads"},
    {"history", "History", "Operations", "Saved Results for the active Event on this machine"},
}};

// Every mode with a page of its own has its row in the table, once.
constexpr bool every_mode_page_listed() {
  for (const auto& m : mode_identity::kModes) {
    if (m.page_id.empty()) continue;
    int rows = 0;
    for (const auto& row : SETTINGS_PAGES) rows += row.id == m.page_id ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(every_mode_page_listed(), "a mode's settings page is in SETTINGS_PAGES");

// The row whose id equals `id` exactly (case-sensitive, whole text), or null. Allocates nothing.
const SettingsPageRow* settings_page_row(std::string_view id);

// The sidebar's upper-case label of a group ("AI & Effects" → "EFFECTS"); unknown groups unchanged.
std::string_view group_header_label(std::string_view group);

// A group of the sidebar: a run of adjacent rows with byte-equal group texts.
struct PageGroup {
  std::string_view group;
  std::size_t first = 0, count = 0;  // rows of SETTINGS_PAGES
};
// The table's groups in order (six).
std::array<PageGroup, 6> settings_page_groups();
// Whether a group header starts open: Business, Booth Setup, or the group holding `page_id`.
bool group_open_by_default(const PageGroup& group, std::string_view page_id);

// The page heading from the table's row (title, description); nothing for an unknown id.
void settings_page_heading(std::string_view page_id);

// One sidebar row: 34 high, full width, pointing hand on hover, wash when selected or hovered, the
// accent bar when selected. Clicked on a primary click or a keyboard activation.
Response nav_item(bool selected, std::string_view title);

}  // namespace ui
