#pragma once
// The guest booth's starters and apply functions: the capture request behind the capture screen,
// the capture result taken into the session, the sample session of preview mode, and the small
// texture helper of the guest screens.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"
#include "base/error.h"
#include "results/results.h"
#include "templates/template_sync.h"

namespace app {

// The capture starter of the capture screen: the mode's precondition, then the camera's capture
// request (through the camera area's hook). Refusals go to the main status line, and a refused shot
// turns its pause into one that waits for the take-photo button, so the guest can try again.
void request_booth_capture(App& app);
// After a failed shot on the capture screen: a pause that is over and waits for the take-photo
// button (offered in every photo mode, "auto" included) instead of starting the next shot by
// itself. Without a session in Capture the pause is removed.
void wait_for_the_guest(BoothArea& b, Instant now);
// Stops the camera preview before a still capture (the camera area's hook).
void stop_booth_preview(App& app);

// The active Event of the account, or null.
const nlohmann::json* booth_active_event(const AccountArea& account);
const nlohmann::json* booth_active_event(const App& app);
// The loaded Event whose id is the session's Event id, or null.
const nlohmann::json* booth_session_event(const App& app);
// An account is signed in (preview mode stands for its sample account).
bool booth_signed_in(const App& app);

// A Template of the session for the guest: its JSON document, none when it is not on this computer,
// or the text of why it cannot be read ("Template storage is unavailable" without account or store).
std::expected<std::optional<nlohmann::json>, std::string> booth_load_template(const App& app, std::string_view id);

// Where the booth's compositions read their Template: empty (the local Template store) outside
// preview mode; in preview mode the sample Templates, which carry their whole layout and no assets.
results::TemplateLoader booth_template_loader(const App& app);

// The capture screen's full-screen window: switched on while the capture screen is live and the
// live-view settings ask for it, off again after it (never while the kiosk holds the window).
void frame_capture_fullscreen(App& app, Frame& frame);

// The session for an Event (its booth settings and AI styles) replacing any earlier one.
void start_booth_session(App& app, const nlohmann::json& event, std::vector<std::string> ai_styles);
// Preview mode's session, made once for the active sample Event by the same rules as a prepared
// Event (its enabled modes and photo Templates), over the sample Templates.
void ensure_preview_session(App& app);

}  // namespace app
