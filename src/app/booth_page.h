#pragma once
// The guest booth page ("booth"): the OPERATOR and "← BACK" corner buttons, the readiness cards,
// the welcome screen and mode cards of phase Home, and the screen of every other phase; then the
// frame's guest requests.
#include <cstdint>
#include <optional>

#include "app/app.h"
#include "app/frame.h"
#include "app/guest_choice.h"

namespace app {

// Gallery storage is full: online, quota known, nothing remaining and not unlimited.
bool gallery_storage_full(const App& app);
bool booth_back_visible(const App& app);
// The welcome screen's two summaries, refreshed while the session is at Home outside preview mode
// (every 2 seconds; the QR at once for another Event or a newly saved Result).
void refresh_upload_summary(App& app, Instant now);
void refresh_previous_result_qr(App& app, Instant now);
// "resultQrCodeEnabled" of an Event: on unless exactly false.
bool event_result_qr_enabled(const nlohmann::json& event);
// The previous Result's link: the origin without trailing "/", "/s/", the share code.
std::string home_result_link(std::string_view origin, std::string_view share_code);
bool booth_back_enabled(const App& app, Instant now);
// What the corner buttons do.
void booth_operator_pressed(App& app, Frame& frame, bool operator_lock);
void booth_back_pressed(App& app, Frame& frame);
// A mode obtained from the cards (or the single mode at once).
void booth_mode_chosen(App& app, Frame& frame, guest::BoothMode mode, bool operator_lock, BoothRequests& out);
// The requests collected while drawing, carried out after the screen.
void run_booth_requests(App& app, Frame& frame, BoothRequests& out);

// The page inside the current window.
void draw_booth_page(App& app, Frame& frame, bool operator_lock);
// The page in a full-window area of its own (until the workspace's central panel hosts it).
void frame_booth_page(App& app, Frame& frame, bool operator_lock);

}  // namespace app
