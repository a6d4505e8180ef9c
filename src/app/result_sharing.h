#pragma once
// The sharing widgets of the result screens: the gallery QR panel (the Result's public link) and
// the local Wi-Fi share section (a web page of the Event's photos on this network).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.h"

namespace guest {

// Letters A–Z, a–z and digits only; the empty code passes.
bool share_code_ok(std::string_view code);
// The Result's public link from the back-end origin, or none when it cannot be built.
std::optional<std::string> gallery_link(std::string_view origin, std::string_view print_id,
                                        std::string_view share_code);
// The caption under the gallery QR code.
std::string_view gallery_qr_caption(bool uploaded);

// Makes sure the gallery QR texture encodes `link` (rendered only when the link changed). False when
// the QR code cannot be rendered.
bool ensure_gallery_qr(app::ResultsArea& r, const std::string& link);
// The gallery QR panel for a Result; draws nothing for a bad share code or a link that fails.
void draw_gallery_qr(app::App& app, std::string_view origin, std::string_view print_id, std::string_view share_code,
                     bool uploaded);
void draw_gallery_qr_panel(app::App& app, const std::string& link, bool uploaded);

// The Event's name from the cached Event list, "Event" when missing or not text.
std::string local_share_event_name(const app::App& app, std::string_view event_id);
// "Share on this Wi-Fi": starts the local share of the session's Event (status line texts).
void start_local_share(app::App& app, const std::string& event_id);
void stop_local_share(app::App& app);
// The collapsible section "Local Wi-Fi share".
void draw_local_wifi_share(app::App& app, const std::string& event_id, bool qr_enabled);

}  // namespace guest
