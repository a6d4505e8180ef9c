#pragma once
// The guest booth page ("booth"): the OPERATOR and "← BACK" corner buttons, the "not ready" card,
// the welcome screen of phase Home with its upload pill and previous-Result QR code, the mode cards
// or the card that says why no session can start, and the screens of Processing and Queued. The
// other phases' screens (the guest choices, capture and result) are drawn by app right after this
// page, then the status line under them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "booth/guest_session.h"
#include "booth/screen.h"
#include "platform/window.h"
#include "views/welcome.h"

namespace views::booth {

// What the page shows of the booth for one frame.
struct BoothPageView {
  const screen::ScreenSettings& welcome_screen;
  bool ready = false;  // a booth session exists; without one only OPERATOR and "Booth is not ready"
  guest::BoothPhase phase = guest::BoothPhase::Home;
  bool back_visible = false;
  bool back_enabled = false;  // a disabled BACK is drawn dimmed and never reports a press

  // Phase Home.
  bool guest_started = false;  // START was pressed: the mode cards replace the welcome screen
  bool gallery_full = false;
  std::vector<guest::BoothMode> modes;  // the session's enabled modes
  bool show_mode_chooser = false;       // otherwise START goes straight to `first_mode`
  guest::BoothMode first_mode = guest::BoothMode::Photo;
  bool ai_styles_available = false;
  std::string event_name;
  std::optional<welcome::LiveTexture> live;  // the live picture behind the welcome screen
  std::uint64_t uploads_waiting = 0;
  std::uint64_t uploads_failed = 0;
  bool uploading = false;
  const platform::Texture* previous_result_qr = nullptr;  // no toggle without one
  bool result_qr_shown = false;

  // Phase Processing shows the main status line under its title.
  std::string status;
  // The recording overlay of a mode that records in place of a processing screen, while it records:
  // whether the App holds the recording's stop flag and whether it is set already.
  struct Recording {
    bool has_stop_flag = false;
    bool stopping = false;
    bool actions_first = false;
  };
  std::optional<Recording> recording;
};

// What the guest or the operator did on the page in one frame.
struct OperatorPressed {};
struct BackPressed {};
// START on the welcome screen; `mode` is the only mode, taken at once when there are no mode cards.
struct StartPressed {
  std::optional<guest::BoothMode> mode;
};
// A mode card tapped, or (without mode cards) the only mode once START has been pressed.
struct ModeChosen {
  guest::BoothMode mode;
};
// "Previous Result QR" / "Hide Result QR".
struct ToggleResultQr {};
// "Stop and save" on the recording overlay.
struct StopRecording {};
using BoothPageAction =
    std::variant<OperatorPressed, BackPressed, StartPressed, ModeChosen, ToggleResultQr, StopRecording>;

// The recording overlay's actions: a spinner, then "Finishing recording…" once the stop flag is
// set, or "Recording…" with "Stop and save"; true in the frame "Stop and save" was pressed.
bool draw_recording_overlay(const BoothPageView::Recording& recording);

// The page inside the current window. `background` is the welcome screen's picture, brought up to
// date with the screen settings while the welcome screen is drawn.
std::optional<BoothPageAction> draw_booth_page(const BoothPageView& view, welcome::WelcomeBackgroundCache& background);
// The main status line under a phase screen (nothing when empty).
void draw_status_line(std::string_view status);
// The full-window area the page is drawn in while no workspace hosts it; pair with end_booth_window.
void begin_booth_window();
void end_booth_window();

// "resultQrCodeEnabled" of an Event (in its booth settings, or on the Event itself): on unless
// exactly false.
bool event_result_qr_enabled(const nlohmann::json& event);
// The previous Result's link: the origin without trailing "/", "/s/", the share code.
std::string home_result_link(std::string_view origin, std::string_view share_code);

}  // namespace views::booth
