#pragma once
// The table of the operator settings pages (id, sidebar title, group, heading subtitle), the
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

// The pages before the modes' pages and after them; the modes' pages come from the modes' table
// (mode_identity::kModes), one per mode with a page id, under "Mode", in their page ids' order.
inline constexpr SettingsPageRow kPagesBeforeModes[] = {
    {"packages", "Packages", "Business", "Buy AI credits and review the package balance for this booth"},
    {"billing", "Bill", "Business", "Invoices, payments and billing history for this account"},
    {"events", "Events", "Booth Setup", "Create an Event, choose the active booth and prepare its Templates"},
    {"templates", "Templates", "Booth Setup", "Cloud Templates, local archives and the slot designer"},
    {"screen", "Screen", "Booth Setup", "Start screen artwork, lettering and layout"},
    {"timing", "Timing", "Booth Setup", "Countdowns, capture pacing and idle timeout for this machine"},
    {"sound", "Sound", "Booth Setup", "Countdown voice, presets and custom sound clips"},
};
inline constexpr SettingsPageRow kPagesAfterModes[] = {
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
};

constexpr std::size_t mode_page_count() {
  std::size_t n = 0;
  for (const auto& m : mode_identity::kModes) n += m.page_id.empty() ? 0 : 1;
  return n;
}

constexpr auto settings_pages() {
  std::array<SettingsPageRow, std::size(kPagesBeforeModes) + mode_page_count() + std::size(kPagesAfterModes)> out{};
  std::size_t at = 0;
  for (const auto& row : kPagesBeforeModes) out[at++] = row;
  const std::size_t first_mode_page = at;
  for (const auto& m : mode_identity::kModes) {
    if (m.page_id.empty()) continue;
    std::size_t i = at++;  // insertion into the sorted run
    for (; i > first_mode_page && m.page_id < out[i - 1].id; --i) out[i] = out[i - 1];
    out[i] = {m.page_id, m.label, "Mode", m.page_description};
  }
  for (const auto& row : kPagesAfterModes) out[at++] = row;
  return out;
}

inline constexpr auto SETTINGS_PAGES = settings_pages();

// Each page id names one row.
constexpr bool page_ids_unique() {
  for (std::size_t i = 0; i < SETTINGS_PAGES.size(); ++i)
    for (std::size_t j = i + 1; j < SETTINGS_PAGES.size(); ++j)
      if (SETTINGS_PAGES[i].id == SETTINGS_PAGES[j].id) return false;
  return true;
}
static_assert(page_ids_unique(), "a settings page's id is its own");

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
