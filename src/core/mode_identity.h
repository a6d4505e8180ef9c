#pragma once
// The guest modes, named once: each mode's number, its id in an Event's `enabledModes`, its
// settings page, its label, what it asks of an Event and the step its visit starts on, and the
// names of its saved jobs. The booth session, the Event's booth settings, the pages and the modes'
// registries all read this one table; the ids and the step numbers are stored in Events and job
// documents, so they never change.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mode_identity {

// A mode's number is its row in `kModes`.
enum class Mode : std::uint8_t {
  Photo = 0,
  Ai = 1,
  Animated = 2,
  FaceSwap = 3,
  ReviewAi = 4,
  Horoscope = 5,
  Tethered = 6
};

// The steps of a guest's visit as numbers (the guest flow's phases, booth/guest_flow.h); an Event's
// first step is Home (the mode cards) or a mode's first step.
enum class Phase : std::uint8_t {
  Home = 0,
  AiStyles = 1,
  FaceSwapTypes = 2,
  Horoscope = 3,
  Templates = 4,
  Capture = 5,
  ResultTemplate = 6,
  Processing = 7,
  Queued = 8,
  Result = 9,
};

struct Identity {
  Mode mode;
  std::string_view id;       // in an Event's `enabledModes` and the mode's records
  std::string_view page_id;  // its operator settings page (ui::SETTINGS_PAGES), "" none
  std::string_view label;    // the mode card's, the checkbox's and the page's title
  // Offered only while the Event has a photo Template.
  bool needs_photo_template = false;
  // Enabled when an Event names no modes at all.
  bool enabled_by_default = false;
  // Turning it on turns every other mode off, and it wins over the others an Event names.
  bool alone = false;
  // The step after the mode is chosen: its own choice before the camera, or the Templates.
  Phase first_step = Phase::Templates;
  // The choice step shows only with at least this many choices (the AI styles); else the Templates.
  unsigned first_step_min_choices = 0;
  // The name of its saved jobs ("" none), and their kind on the Processing page (its byte; none).
  std::string_view job_kind;
  std::optional<std::uint8_t> processing_kind;
};

inline constexpr Identity kModes[] = {
    {.mode = Mode::Photo, .id = "photo", .label = "Photo", .needs_photo_template = true, .enabled_by_default = true},
    {.mode = Mode::Ai,
     .id = "ai",
     .page_id = "ai",
     .label = "AI Booth",
     .needs_photo_template = true,
     .enabled_by_default = true,
     .first_step = Phase::AiStyles,
     .first_step_min_choices = 2,
     .job_kind = "ai",
     .processing_kind = 0},
    {.mode = Mode::Animated,
     .id = "animated",
     .label = "Animated",
     .needs_photo_template = true,
     .enabled_by_default = true},
    {.mode = Mode::FaceSwap,
     .id = "faceswap",
     .page_id = "faceSwap",
     .label = "Face Swap",
     .enabled_by_default = true,
     .first_step = Phase::FaceSwapTypes,
     .job_kind = "faceswap",
     .processing_kind = 1},
    {.mode = Mode::ReviewAi,
     .id = "reviewai",
     .page_id = "reviewAi",
     .label = "Video AI",
     .needs_photo_template = true,
     .enabled_by_default = true,
     .job_kind = "video-ai",
     .processing_kind = 2},
    {.mode = Mode::Horoscope,
     .id = "horoscope",
     .page_id = "horoscope",
     .label = "Horoscope",
     .first_step = Phase::Horoscope,
     .job_kind = "horoscope",
     .processing_kind = 3},
    {.mode = Mode::Tethered, .id = "tethered", .page_id = "tethered", .label = "Tethered Studio", .alone = true},
};
inline constexpr std::size_t kModeCount = std::size(kModes);

constexpr const Identity& identity(Mode mode) { return kModes[static_cast<std::size_t>(mode)]; }
constexpr std::string_view mode_id(Mode mode) { return identity(mode).id; }
constexpr std::string_view mode_label(Mode mode) { return identity(mode).label; }
constexpr std::optional<Mode> mode_from_id(std::string_view id) {
  for (const Identity& m : kModes)
    if (m.id == id) return m.mode;
  return std::nullopt;
}

// The step after `mode` is chosen, with `choices` to choose from at its own choice step.
constexpr Phase first_step(Mode mode, std::size_t choices) {
  const Identity& m = identity(mode);
  return choices >= m.first_step_min_choices ? m.first_step : Phase::Templates;
}

namespace checks {
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kModeCount; ++i)
    if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
  return true;
}
// Ids, page ids, job kinds and Processing kinds each name one mode.
constexpr bool names_unique() {
  for (std::size_t i = 0; i < kModeCount; ++i)
    for (std::size_t j = i + 1; j < kModeCount; ++j) {
      const Identity &a = kModes[i], &b = kModes[j];
      if (a.id == b.id || a.label == b.label) return false;
      if (!a.page_id.empty() && a.page_id == b.page_id) return false;
      if (!a.job_kind.empty() && a.job_kind == b.job_kind) return false;
      if (a.processing_kind && a.processing_kind == b.processing_kind) return false;
    }
  return true;
}
// The Processing page's kinds number its places: 0, 1 … each once.
constexpr bool processing_kinds_dense() {
  std::size_t kinds = 0;
  for (const Identity& m : kModes) kinds += m.processing_kind ? 1 : 0;
  for (const Identity& m : kModes)
    if (m.processing_kind && *m.processing_kind >= kinds) return false;
  return true;
}
// A mode's first step is a choice before the camera: not the welcome screen, the camera or a step after it.
constexpr bool first_steps_before_camera() {
  constexpr Phase kNotFirst[] = {Phase::Home,       Phase::Capture, Phase::ResultTemplate,
                                 Phase::Processing, Phase::Queued,  Phase::Result};
  for (const Identity& m : kModes)
    for (Phase p : kNotFirst)
      if (m.first_step == p) return false;
  return true;
}
}  // namespace checks
static_assert(checks::rows_in_order(), "a mode's row is its number");
static_assert(checks::names_unique(), "a mode's names are its own");
static_assert(checks::processing_kinds_dense(), "the Processing page's kinds number its places");
static_assert(checks::first_steps_before_camera(), "a visit starts before the camera");

}  // namespace mode_identity
