#pragma once
// The Event's saved Animated recordings on the History page: a collapsible section "Animated
// recordings" (closed at first) with "Refresh recordings", the Gallery upload's status line, the
// pager row (24 recordings a page) and one row of actions per recording. The section reads a view
// record and returns what the operator asked for; app reads the folder and carries actions out.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "views/modes/animated/animated_result.h"

namespace views::recordings {

inline constexpr std::size_t kRecordingsPerPage = 24;

// The page index pulled back into 0 .. pages − 1 (0 without recordings), and the index range of
// the recordings it shows.
std::size_t clamp_page(std::size_t page, std::size_t count);
struct PageRange {
  std::size_t begin = 0, end = 0;
  bool operator==(const PageRange&) const = default;
};
PageRange page_range(std::size_t page, std::size_t count);

struct RecordingsListView {
  bool stale = true;  // not read yet for this account and Event: the list is read when it opens
  std::optional<std::string> status;
  bool busy = false;  // a Gallery upload runs
  std::size_t count = 0;
  std::size_t page = 0;
  std::vector<guest::RecordingRowView> rows;  // the recordings of the page shown
};

struct ReloadRecordings {};
struct ShowRecordingsPage {
  std::size_t page = 0;
};
struct RecordingRowPressed {
  std::filesystem::path recording;
  guest::RecordingRowAction action;
};
using RecordingsListAction = std::variant<ReloadRecordings, ShowRecordingsPage, RecordingRowPressed>;

// "Previous", "Next" and "Page {} / {} · {} files"; nothing without recordings. The page asked
// for by a click, if any.
std::optional<std::size_t> draw_recordings_pager(std::size_t page, std::size_t count);

// The list body: while stale only asks for the read; else "Refresh recordings", the status line,
// then the pager and rows, or "No saved Animated recordings for this Event." when there are none
// and no status line.
std::optional<RecordingsListAction> draw_animated_recordings_list(const RecordingsListView& view);
// The collapsible section around the list body.
std::optional<RecordingsListAction> draw_animated_recordings_section(const RecordingsListView& view);

}  // namespace views::recordings
