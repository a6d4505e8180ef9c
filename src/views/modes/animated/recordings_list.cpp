/*
 * Draws the operator's paged list of Animated recordings and returns what was asked for. The view
 * supplies the total count and the rows of one page; the paging helpers clamp the index, so a page
 * left over from a longer list still resolves.
 */
#include "views/modes/animated/recordings_list.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "ui/widgets.h"
#include "views/guest_widgets.h"

namespace views::recordings {

std::size_t clamp_page(std::size_t page, std::size_t count) {
  if (count == 0) return 0;
  // Rounds up: 24 recordings make 1 page, 25 make 2 and 49 make 3.
  const std::size_t pages = (count + kRecordingsPerPage - 1) / kRecordingsPerPage;
  return std::min(page, pages - 1);
}

PageRange page_range(std::size_t page, std::size_t count) {
  if (count == 0) return {};
  const std::size_t p = clamp_page(page, count);
  // Half-open range: page 9 of 49 recordings is clamped to 2 and gives 48 to 49, a single row.
  return {kRecordingsPerPage * p, std::min(count, kRecordingsPerPage * p + kRecordingsPerPage)};
}

std::optional<std::size_t> draw_recordings_pager(std::size_t page, std::size_t count) {
  if (count == 0) return std::nullopt;
  const std::size_t pages = (count + kRecordingsPerPage - 1) / kRecordingsPerPage;
  const std::size_t p = clamp_page(page, count);
  std::optional<std::size_t> asked;
  // The second test of p keeps the unsigned p - 1 from wrapping on the first page.
  if (ui::add_button_enabled(p > 0, "Previous").clicked && p > 0) asked = p - 1;
  ImGui::SameLine();
  if (ui::add_button_enabled(p + 1 < pages, "Next").clicked && p + 1 < pages) asked = p + 1;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::label(fmt::format("Page {} / {} \u00b7 {} files", p + 1, pages, count));
  return asked;
}

std::optional<RecordingsListAction> draw_animated_recordings_list(const RecordingsListView& view) {
  // Nothing is drawn while stale, so rows of another Event do not appear.
  if (view.stale) return ReloadRecordings{};
  std::optional<RecordingsListAction> action;
  if (ui::add_button("Refresh recordings").clicked) action = ReloadRecordings{};
  share::draw_gallery_upload_status(view.status, view.busy);
  if (view.count > 0) {
    if (auto p = draw_recordings_pager(view.page, view.count)) action = ShowRecordingsPage{*p};
    // All rows are drawn even after a press; a later press replaces an earlier action.
    for (const auto& row : view.rows)
      if (auto pressed = guest::draw_recording_actions(row)) action = RecordingRowPressed{row.recording, *pressed};
  } else if (!view.status) {
    ui::label("No saved Animated recordings for this Event.");
  }
  return action;
}

std::optional<RecordingsListAction> draw_animated_recordings_section(const RecordingsListView& view) {
  // A closed section returns before the list body, so a stale list is not requested until it is
  // opened.
  if (!guest::section_header("Animated recordings")) return std::nullopt;
  return draw_animated_recordings_list(view);
}

}  // namespace views::recordings
