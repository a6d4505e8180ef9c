#pragma once
// The History page ("history"): the Results of the active Event in two tabs, "Local Results" (saved
// on this machine: a paged list, the selected Result's preview and its actions) and "Cloud History"
// (the account's processing history on the back end, views/cloud_history.h), with their gates and
// the Local tab's toolbar. The page reads a view record and returns what the operator asked for;
// the application switches the tab, loads pages, makes the preview and carries out the actions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "results/results.h"
#include "ui/cards.h"
#include "ui/draw_slot.h"
#include "views/cloud_history.h"

namespace views::history {

inline constexpr std::size_t kLocalHistoryPageSize = 24;

// What the Local tab's action row offers for the selected Result.
struct SelectedResultView {
  const results::ResultSummary* result = nullptr;
  bool print_busy = false;  // a print submission is in flight
  // The rest shows only when an account is signed in and the Result has a print id and a share code.
  bool upload_row = false;
  std::optional<std::string> upload_status;  // the status of its upload job; none: not queued
  bool ai_result = false;
  const std::string* upload_message = nullptr;  // the upload-queue message shared with the Upload page
};

// What the upload part of the action row shows.
enum class ResultUploadOffer { AiFromProcessing, OpenSharePage, QueueUpload, Nothing };
ResultUploadOffer result_upload_offer(const results::ResultSummary& result, bool ai_result,
                                      const std::optional<std::string>& upload_status);
// "UPLOAD · NOT QUEUED" / "UPLOAD · PENDING" … and its tone.
std::string result_upload_pill(const std::optional<std::string>& upload_status);
ui::Tone result_upload_pill_tone(const std::optional<std::string>& upload_status);

// What the page shows in one frame.
struct HistoryPageView {
  bool cloud_tab = false;  // false Local Results, true Cloud History
  // Cloud tab gates and body.
  bool backend_online = false;
  bool signed_in = false;  // a session record for the cloud views exists
  CloudHistoryView cloud;
  // Local tab: the active Event (none when it is not in the account's list) and its id.
  const nlohmann::json* event = nullptr;
  std::string active_event_id;
  const std::string& status;                           // the History status line
  const std::vector<results::ResultSummary>& results;  // the loaded page of saved Results
  bool reading = false;                                // the first page is being read: no empty-list card yet
  std::uint64_t page = 1, page_count = 1;
  std::string selected_id;
  std::optional<ui::TextureRef> preview;
  SelectedResultView selected;  // `result` null when the selection is not on the shown page
  const std::string& main_status;
};

struct ShowHistoryTab {
  bool cloud = false;
};
struct RefreshLocalResults {};
struct OpenResultsFolder {};
struct LoadHistoryPage {
  std::uint64_t page = 1;
};
struct SelectResult {
  std::string id;
};
struct PrintSelectedResult {};
struct QueueSelectedResult {};
struct OpenSelectedSharePage {};
using HistoryAction =
    std::variant<ShowHistoryTab, RefreshLocalResults, OpenResultsFolder, LoadHistoryPage, SelectResult,
                 PrintSelectedResult, QueueSelectedResult, OpenSelectedSharePage, CloudHistoryAction>;

// `recordings_section` draws the Local tab's section of a mode's saved recordings above the list
// (empty: no section).
std::optional<HistoryAction> draw_history_page(const HistoryPageView& view,
                                               ui::DrawSlot<void()> recordings_section = {});
// The tab row (a click on the other tab asks for it).
void draw_history_tabs(bool cloud_tab, std::optional<HistoryAction>& action);
// The Local tab's toolbar: the Event pill, "Refresh local Results", "Open Results folder".
void draw_local_history_toolbar(const HistoryPageView& view, std::optional<HistoryAction>& action);
// The Local tab's body: the list column (paged Results) and the detail column (preview, actions).
void draw_local_history(const HistoryPageView& view, std::optional<HistoryAction>& action);

// The Event pill's name: the Event's "name" when it is a text, else the active Event id.
std::string history_event_name(const nlohmann::json& event, const std::string& active_event_id);
// The tone of the History status line: Danger for "Could not …" and any text naming something
// unavailable, Accent otherwise.
ui::Tone history_status_tone(std::string_view text);

}  // namespace views::history
