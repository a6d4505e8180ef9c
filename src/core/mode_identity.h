#pragma once
// The guest modes, named once: each mode's number, its id in an Event's `enabledModes`, its
// settings page, its label, what it asks of an Event and the step its visit starts on, and the
// names of its saved jobs. The booth session, the Event's booth settings, the pages and the modes'
// registries all read this one table; the ids and the step numbers are stored in Events and job
// documents, so they never change.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mode_identity {

// Each mode's names in code, in the order of its number (its row in `kModes`): its `Mode`, and the
// stem of its records of hooks and views, `k<Stem>Mode` (app/modes/<mode>/) and `k<Stem>Views`
// (views/modes/<mode>/). The modes' registries declare the records from this list.
#define BOOTHDESK_MODES(MODE) \
  MODE(Photo, Photo)          \
  MODE(Ai, Ai)                \
  MODE(Animated, Animated)    \
  MODE(FaceSwap, FaceSwap)    \
  MODE(ReviewAi, VideoAi)     \
  MODE(Horoscope, Horoscope)  \
  MODE(Tethered, Studio)      \
  /* a new mode's line goes above */

enum class Mode : std::uint8_t {
#define BOOTHDESK_MODE_ENUMERATOR(mode, stem) mode,
  BOOTHDESK_MODES(BOOTHDESK_MODE_ENUMERATOR)
#undef BOOTHDESK_MODE_ENUMERATOR
};

// The steps of a guest's visit as numbers (the guest flow's phases, booth/guest_flow.h); an Event's
// first step is Home (the mode cards) or a mode's first step. A mode's own choice step before the
// camera takes the next free number and its name below.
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
// Each phase's name, in its number's place (also its display text). One line per phase.
// clang-format off
inline constexpr std::string_view kPhaseNames[] = {
    "Home",
    "AiStyles",
    "FaceSwapTypes",
    "Horoscope",
    "Templates",
    "Capture",
    "ResultTemplate",
    "Processing",
    "Queued",
    "Result",
};
// clang-format on
inline constexpr std::size_t kPhaseCount = std::size(kPhaseNames);
constexpr std::string_view phase_name(Phase phase) { return kPhaseNames[static_cast<std::size_t>(phase)]; }

struct Identity {
  Mode mode;
  std::string_view id;                // in an Event's `enabledModes` and the mode's records
  std::string_view page_id;           // its operator settings page (ui::SETTINGS_PAGES), "" none
  std::string_view label;             // the mode card's, the checkbox's and the page's title
  std::string_view page_description;  // the settings page's subtitle, under its title
  // Offered only while the Event has a photo Template.
  bool needs_photo_template = false;
  // Enabled when an Event names no modes at all.
  bool enabled_by_default = false;
  // Turning it on turns every other mode off, and it wins over the others an Event names.
  bool alone = false;
  // The step after the mode is chosen: its own choice before the camera, or the Templates.
  Phase first_step = Phase::Templates;
  // The step after the choice at its own first step: the Templates, or the camera.
  Phase after_choice = Phase::Templates;
  // The choice step shows only with at least this many choices (the AI styles); else the Templates.
  unsigned first_step_min_choices = 0;
  // The name of its saved jobs ("" none), and their kind on the Processing page (its byte; none).
  std::string_view job_kind;
  std::optional<std::uint8_t> processing_kind;

  // The table's rows set these through `row(...)` and the steps below, each returning the row.
  constexpr Identity page(std::string_view settings_id, std::string_view description) const {
    Identity r = *this;
    r.page_id = settings_id;
    r.page_description = description;
    return r;
  }
  constexpr Identity photo_template() const { return with(&Identity::needs_photo_template); }
  constexpr Identity on_by_default() const { return with(&Identity::enabled_by_default); }
  constexpr Identity on_its_own() const { return with(&Identity::alone); }
  constexpr Identity starts_at(Phase step, unsigned min_choices = 0) const {
    Identity r = *this;
    r.first_step = step;
    r.first_step_min_choices = min_choices;
    return r;
  }
  // The step after the choice at the first step (the Templates unless set).
  constexpr Identity then(Phase step) const {
    Identity r = *this;
    r.after_choice = step;
    return r;
  }
  constexpr Identity jobs(std::string_view kind, std::uint8_t processing) const {
    Identity r = *this;
    r.job_kind = kind;
    r.processing_kind = processing;
    return r;
  }

 private:
  // The row with one of its flags set.
  constexpr Identity with(bool Identity::*flag) const {
    Identity r = *this;
    r.*flag = true;
    return r;
  }
};

// A row of the table: the mode's names, then what it has beyond a mode without a page, jobs or a
// choice of its own.
constexpr Identity row(Mode mode, std::string_view id, std::string_view label) {
  return {.mode = mode, .id = id, .label = label};
}

inline constexpr Identity kModes[] = {
    row(Mode::Photo, "photo", "Photo").photo_template().on_by_default(),
    row(Mode::Ai, "ai", "AI Booth")
        .page("ai", "AI Styles, Reference Photos and the paid processing rules")
        .photo_template()
        .on_by_default()
        .starts_at(Phase::AiStyles, 2)
        .jobs("ai", 0),
    row(Mode::Animated, "animated", "Animated").photo_template().on_by_default(),
    row(Mode::FaceSwap, "faceswap", "Face Swap")
        .page("faceSwap", "Face Swap Styles, crop framing and the shared catalog")
        .on_by_default()
        .starts_at(Phase::FaceSwapTypes)
        .jobs("faceswap", 1),
    row(Mode::ReviewAi, "reviewai", "Video AI")
        .page("reviewAi", "Video sources, prompts and the accepted job history")
        .photo_template()
        .on_by_default()
        .jobs("video-ai", 2),
    row(Mode::Horoscope, "horoscope", "Horoscope")
        .page("horoscope", "Card decks, card backs and the guest birth input form")
        .starts_at(Phase::Horoscope)
        .then(Phase::Capture)
        .jobs("horoscope", 3),
    row(Mode::Tethered, "tethered", "Tethered Studio")
        .page("tethered", "Tethered camera originals and Studio export for this Event")
        .on_its_own(),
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

// The modes' own choice steps before the camera (their first steps other than the Templates), in
// the modes' order, and the step each leads to.
constexpr std::size_t choice_step_count() {
  std::size_t n = 0;
  for (const Identity& m : kModes) n += m.first_step != Phase::Templates ? 1 : 0;
  return n;
}
constexpr std::array<Phase, choice_step_count()> choice_steps() {
  std::array<Phase, choice_step_count()> out{};
  std::size_t at = 0;
  for (const Identity& m : kModes)
    if (m.first_step != Phase::Templates) out[at++] = m.first_step;
  return out;
}
constexpr bool is_choice_step(Phase phase) {
  for (Phase p : choice_steps())
    if (p == phase) return true;
  return false;
}
constexpr Phase step_after_choice(Phase choice_step) {
  for (const Identity& m : kModes)
    if (m.first_step == choice_step) return m.after_choice;
  return Phase::Templates;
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
// A choice step is one mode's, and leads to the Templates or the camera; every phase has its name.
constexpr bool choice_steps_own() {
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const Identity& m = kModes[i];
    if (m.after_choice != Phase::Templates && m.after_choice != Phase::Capture) return false;
    if (m.first_step == Phase::Templates) {
      if (m.after_choice != Phase::Templates) return false;
      continue;
    }
    if (static_cast<std::size_t>(m.first_step) >= kPhaseCount) return false;
    for (std::size_t j = i + 1; j < kModeCount; ++j)
      if (kModes[j].first_step == m.first_step) return false;
  }
  return true;
}
}  // namespace checks
static_assert(checks::rows_in_order(), "a mode's row is its number");
static_assert(checks::names_unique(), "a mode's names are its own");
static_assert(checks::processing_kinds_dense(), "the Processing page's kinds number its places");
static_assert(checks::first_steps_before_camera(), "a visit starts before the camera");
static_assert(checks::choice_steps_own(), "a choice step is one mode's and leads to the Templates or the camera");

}  // namespace mode_identity
