#pragma once
// The History page ("history"): the Results of the active Event in two tabs, "Local Results" (saved
// on this machine) and "Cloud History" (the account's processing history on the back end), with
// their gates and the Local tab's toolbar. The page reads a view record and returns what the
// operator asked for; the application switches the tab, reloads the list and opens the folder.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "results/results.h"
#include "ui/cards.h"

namespace views::history {

// What the page shows in one frame.
struct HistoryPageView {
  bool cloud_tab = false;  // false Local Results, true Cloud History
  // Cloud tab gates.
  bool backend_online = false;
  bool signed_in = false;  // a session record for the cloud views exists
  // Local tab: the active Event (none when it is not in the account's list) and its id.
  const nlohmann::json* event = nullptr;
  std::string active_event_id;
  const std::string& status;                           // the History status line
  const std::vector<results::ResultSummary>& results;  // the loaded page of saved Results
  std::size_t total = 0;
  // The Local tab's "Animated recordings" section, drawn above the list (none: no section).
  std::function<void()> recordings_section;
};

struct ShowHistoryTab {
  bool cloud = false;
};
struct RefreshLocalResults {};
struct OpenResultsFolder {};
using HistoryAction = std::variant<ShowHistoryTab, RefreshLocalResults, OpenResultsFolder>;

std::optional<HistoryAction> draw_history_page(const HistoryPageView& view);
// The tab row (a click on the other tab asks for it).
void draw_history_tabs(bool cloud_tab, std::optional<HistoryAction>& action);
// The Local tab's toolbar: the Event pill, "Refresh local Results", "Open Results folder".
void draw_local_history_toolbar(const HistoryPageView& view, std::optional<HistoryAction>& action);
// The Local tab's list of the loaded Results, or its empty card.
void draw_local_results_list(const HistoryPageView& view);

// The Event pill's name: the Event's "name" when it is a text, else the active Event id.
std::string history_event_name(const nlohmann::json& event, const std::string& active_event_id);
// The tone of the History status line: Danger for "Could not …" and any text naming something
// unavailable, Accent otherwise.
ui::Tone history_status_tone(std::string_view text);

}  // namespace views::history
