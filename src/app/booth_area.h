#pragma once
// The guest booth's area of App: the booth session, the welcome and mode screens' state, the
// capture screen's pacing, countdown and preview textures, and the inputs of the guest screens that
// other areas fill (the session's Templates, the capture request, the face guide).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/shell_area.h"
#include "base/json_box.h"
#include "booth/guest_session.h"
#include "booth/timing.h"
#include "camera/capture_pacing.h"
#include "platform/window.h"
#include "templates/template_sync.h"
#include "views/screen_saver.h"
#include "views/welcome.h"

namespace results {
class LatestResultLook;
}

namespace app {

// The face guide oval's settings as the capture screen takes them (scale, vertical offset).
struct FaceGuide {
  float scale = 1.0f;
  float offset_y = 0.0f;
};

using WelcomeBackgroundCache = views::welcome::WelcomeBackgroundCache;

// What a look at the upload queue found (on a worker: the queue grows with the event).
struct UploadCounts {
  std::uint64_t waiting = 0;
  std::uint64_t failed = 0;
  bool uploading = false;
};

// Gallery upload counts shown on the welcome screen.
struct UploadSummary {
  std::uint64_t waiting = 0;
  std::uint64_t failed = 0;
  bool uploading = false;
  std::optional<Instant> refreshed_at;
  Slot<UploadCounts> look_rx;  // the look under way
};

// What a look for the newest Result of an Event found (on a worker): its share code, or none when
// the Event has no Result with one (or the Results could not be read).
struct LatestShareCode {
  std::optional<std::string> code;
};

// A Template of preview mode's sample data: its JSON document, or none when "not on this computer".
struct LocalTemplate {
  std::string id;
  std::optional<json_box::JsonBox> document;
};

struct BoothArea {
  // Out of line (app/app.cpp), where the JSON of the Template summaries is a complete type.
  BoothArea();
  BoothArea(BoothArea&&) noexcept;
  BoothArea& operator=(BoothArea&&) noexcept;
  ~BoothArea();

  std::optional<guest::BoothSession> session;  // its step says whether the mode cards or the welcome screen show
  WelcomeBackgroundCache welcome_background;
  UploadSummary uploads;
  bool result_qr_shown = false;
  // The previous Result's QR code on the welcome screen: the texture, the share code it shows, the
  // Event it was looked up for and when it was last looked at.
  std::optional<platform::Texture> previous_result_qr;  // "home-result-qr"
  std::string previous_result_qr_code;
  std::optional<std::string> previous_result_qr_event;
  std::optional<Instant> previous_result_qr_at;
  Slot<LatestShareCode> previous_result_look_rx;  // the look under way
  // What the looks keep between them (the workers share it): made at the first look.
  std::shared_ptr<results::LatestResultLook> previous_result_looks;

  // Capture screen.
  std::optional<capture_pacing::CaptureTimer> capture_countdown_deadline;  // the pause before the next shot
  std::optional<settings_ui::CountdownRun> countdown_run;
  std::uint8_t countdown_shown = 0;  // the number on show while the countdown runs
  std::vector<std::optional<platform::Texture>> capture_preview_textures;  // "capture-shot-<i>"
  std::optional<Instant> after_last_photo_until;
  std::optional<Instant> result_shown_at;
  bool result_saved = true;
  bool camera_idle = true;
  bool preview_session_made = false;  // preview mode made its sample session once

  // ---- inputs of the guest screens, filled by other areas ----
  // The session's Templates: the sample Templates in preview mode, else those the Event's
  // preparation read from the local Template store.
  std::vector<LocalTemplate> local_templates;
  // The account's Template summaries of this computer (id, name, effectiveShotCount …), read when
  // the booth page opens a choice screen and again after each session change.
  std::vector<nlohmann::json> template_summaries;
  std::optional<std::string> summaries_for;  // account and Event they were read for
  // Capture requests: present while a capture request runs. `start_capture_hook` is a seam for
  // tests only (the program never sets it): a recorder in place of the guest capture job
  // (app::start_capture).
  bool capture_in_flight = false;
  std::function<void()> start_capture_hook;
  // The face guide settings of the AI area (scale 1, offset 0 until they are loaded there).
  FaceGuide face_guide;
  std::string birthday_text;  // the card screen's month and day field

  // The idle booth's screen saver, and its preview started from the Screen page (cleared by input).
  views::screen_saver::ScreenSaverState screen_saver;
  bool screen_saver_preview = false;
};

}  // namespace app
