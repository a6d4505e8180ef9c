#pragma once
// The sharing sections of the result screen in App: the gallery QR texture of the Result's public
// link, and the local Wi-Fi share of the session's Event (its view record, start and stop).
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "views/result_sharing.h"

namespace app {

// Makes sure the gallery QR texture encodes `link` (rendered only when the link changed). False when
// the QR code cannot be rendered.
bool ensure_gallery_qr(app::ResultsArea& r, const std::string& link);
// The gallery QR texture of a Result's link, or none for a bad share code, a link that fails or a
// code that cannot be rendered.
const platform::Texture* gallery_qr(app::App& app, std::string_view origin, std::string_view print_id,
                                    std::string_view share_code);

// The Event's name from the cached Event list, "Event" when missing or not text.
std::string local_share_event_name(const app::App& app, std::string_view event_id);
// "Share on this Wi-Fi": starts the local share of the session's Event (status line texts).
void start_result_local_share(app::App& app, const std::string& event_id);
void stop_result_local_share(app::App& app);

// The local Wi-Fi share section's view of the share of `event_id` (its QR code is made on the way
// when the share runs).
guest::LocalShareView local_share_view(app::App& app, const std::string& event_id, bool qr_enabled);
// Starts the share of `event_id`, or stops the running one ("Local Wi-Fi share stopped").
void apply_local_share(app::App& app, const std::string& event_id, const guest::LocalShareAction& action);

}  // namespace app
