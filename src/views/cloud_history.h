#pragma once
// Cloud History, the History page's second tab: the account's processing history as the back end
// keeps it, page by page, for the active Event or for all Events. The records of the back end's
// reply (read and requested by app/jobs_cloud_history.h), and the tab drawn from a view record that
// returns what the operator asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace views::history {

struct Entry {
  std::string id;
  std::optional<std::string> actionLabel;
  std::optional<std::string> mode;
  std::optional<std::string> styleName;
  std::string createdAt;
  std::optional<double> creditsCharged;
  std::optional<std::string> resultUrl;
  bool operator==(const Entry&) const = default;
};

struct Page {
  std::vector<Entry> history;
  std::uint64_t total = 0;
  double totalCreditsCharged = 0;
  std::uint64_t page = 1;
  std::uint64_t pageCount = 1;
  bool operator==(const Page&) const = default;
};

// The shortest decimal form that reads back to the same value, without a trailing ".0".
std::string credits_text(double value);
// The link "Open Result" opens: `result_url` resolved against the back end's origin, when it stays
// on that origin (scheme, host and port) and carries no user name or password; otherwise none.
std::optional<std::string> history_result_link(std::string_view origin, std::string_view result_url);

// The query key of the shown data: user id, back-end origin and Event filter (empty: all Events).
struct CloudHistoryKey {
  std::string user_id, origin, event_filter;
  bool operator==(const CloudHistoryKey&) const = default;
};

struct CloudHistoryView {
  bool has_active_event = false;
  bool all_events = false;
  bool pending = false;  // a request is awaited
  const Page* page = nullptr;
  const std::string* error = nullptr;  // the last failure, or null
  std::string origin;                  // the session's back-end origin, for the Result links
};

struct SetAllEvents {
  bool all = false;
};
struct FetchHistoryPage {
  std::uint64_t page = 1;
};
struct OpenHistoryResult {
  std::string url;
};
using CloudHistoryAction = std::variant<SetAllEvents, FetchHistoryPage, OpenHistoryResult>;

std::optional<CloudHistoryAction> draw_cloud_history_section(const CloudHistoryView& view);
// Its cards' bodies: the "All Events" filter (a plain label without an active Event), the refresh
// and page buttons with the spinner and the last failure, and one card per entry of the page.
void draw_event_filter(const CloudHistoryView& view, std::optional<CloudHistoryAction>& action);
void draw_history_paging(const CloudHistoryView& view, std::optional<CloudHistoryAction>& action);
void draw_history_entries(const CloudHistoryView& view, const Page& page, std::optional<CloudHistoryAction>& action);

}  // namespace views::history
