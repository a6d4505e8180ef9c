#pragma once
// The guest booth page ("booth") on App: builds the page's view record (views/booth_page.h), draws
// it, applies what the guest or the operator did, draws the screens of the choice, capture and
// result phases after it, then carries out the frame's guest requests.
#include <cstdint>
#include <optional>

#include "app/app.h"
#include "app/frame.h"
#include "app/guest_choice.h"
#include "views/booth_page.h"

namespace app {

// Gallery storage is full: online, quota known, nothing remaining and not unlimited.
bool gallery_storage_full(const App& app);
bool booth_back_visible(const App& app);
// The welcome screen's two summaries, refreshed while the session is at Home outside preview mode
// (every 2 seconds; the QR at once for another Event or a newly saved Result).
void refresh_upload_summary(App& app, Instant now);
void refresh_previous_result_qr(App& app, Instant now);
// The welcome screen's pure helpers, kept in views/booth_page.h.
using views::booth::event_result_qr_enabled;
using views::booth::home_result_link;
bool booth_back_enabled(const App& app, Instant now);
// The operator leaves the kiosk window: out of full screen, decorations and cursor back.
void leave_kiosk_window(App& app, Frame& frame);
// What the corner buttons do.
void booth_operator_pressed(App& app, Frame& frame, bool operator_lock);
void booth_back_pressed(App& app, Frame& frame);
// A mode obtained from the cards (or the single mode at once).
void booth_mode_chosen(App& app, Frame& frame, guest::BoothMode mode, bool operator_lock, BoothRequests& out);
// The requests collected while drawing, carried out after the screen.
void run_booth_requests(App& app, Frame& frame, BoothRequests& out);

// The page inside the current window: the view record built from App, the page drawn, its action
// applied, then the phase screens app draws itself and the status line under them.
void draw_booth_page(App& app, Frame& frame, bool operator_lock);
// The page in a full-window area of its own (until the workspace's central panel hosts it).
void frame_booth_page(App& app, Frame& frame, bool operator_lock);

}  // namespace app
