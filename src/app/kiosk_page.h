#pragma once
// The Kiosk settings page over App (the page itself is views::kiosk_page's).
#include "app/app.h"
#include "app/frame.h"

namespace app {

// The page body for the page id "kiosk": the page edits the kiosk settings and PIN fields in place;
// "Save Kiosk settings" starts the save.
void draw_kiosk_page(App& app, Frame& frame);
// Every frame: a save whose new PIN was being derived is written once the key is ready.
void poll_kiosk_save(App& app, Frame& frame);

}  // namespace app
