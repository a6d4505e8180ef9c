#pragma once
// The Cloud History request: GET /api/history for one page of the account's processing history, and
// the strict reader of the back end's reply into the records the History page's Cloud History tab
// draws (views/cloud_history.h).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "views/cloud_history.h"

namespace app {

inline constexpr std::uint64_t kCloudHistoryPageSize = 24;

// Reads a reply as a Page: objects by key (unknown keys ignored) or arrays of the fields in order;
// texts must be strings, counts non-negative integers, credits any number; an absent or null
// optional field has no value. The first failure is returned as its message.
std::expected<views::history::Page, std::string> read_history_page(const nlohmann::json& value);

// "userId=…&page=…&pageSize=24" and "&eventId=…" when `event_filter` is not empty, form-encoded.
std::string history_query(std::string_view user_id, std::uint64_t page, std::string_view event_filter);

// The Cloud History job's body: GET /api/history with that query on the session's back end; the Page,
// or the failure's text. Blocking: only ever called on a worker thread.
std::expected<views::history::Page, std::string> cloud_history_worker(const session::AccountSession& session,
                                                                      const std::string& event_filter,
                                                                      std::uint64_t page);

}  // namespace app
