#pragma once
// The guest flow: the steps of one visit and the one table of the moves between them. Each row
// names the step it leaves, the event, an optional guard on the session, the step it enters and
// what entering it clears. The session's operations check their own preconditions (and give their
// refusal texts), set the data they were given, then fire one event here; nothing else writes the
// session's phase.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/mode_identity.h"

namespace guest {

struct BoothSession;

// The phase byte the screens and the Event's first step name (core/mode_identity.h: its values are
// fixed, the Event settings give the first phase as a number).
using BoothPhase = mode_identity::Phase;

// The phase's variant name ("Home", "AiStyles" …), also its display text.
using mode_identity::phase_name;

// Phase Home shows one of two screens: the welcome screen, and after START the mode cards.
enum class HomeScreen : std::uint8_t { Welcome, ModeCards };

// A phase's step: Home's two screens come first, every other phase follows in its number's order.
constexpr std::uint8_t step_number(BoothPhase phase) { return static_cast<std::uint8_t>(phase) + 1; }

// The states of the flow: the phases, with Home split into its two screens. The steps the host
// names are named here; a mode's own choice step is `step_of` its phase.
enum class GuestStep : std::uint8_t {
  Welcome = 0,
  ModeCards = 1,
  AiStyles = step_number(BoothPhase::AiStyles),
  FaceSwapTypes = step_number(BoothPhase::FaceSwapTypes),
  Horoscope = step_number(BoothPhase::Horoscope),
  Templates = step_number(BoothPhase::Templates),
  Capture = step_number(BoothPhase::Capture),
  ResultTemplate = step_number(BoothPhase::ResultTemplate),
  Processing = step_number(BoothPhase::Processing),
  Queued = step_number(BoothPhase::Queued),
  Result = step_number(BoothPhase::Result),
};
inline constexpr std::size_t kGuestStepCount = mode_identity::kPhaseCount + 1;
static_assert(kGuestStepCount <= 16, "a StepSet holds every step");

// The step of a phase (Home: its welcome screen), and the phase of a step.
constexpr GuestStep step_of(BoothPhase phase) {
  return phase == BoothPhase::Home ? GuestStep::Welcome : static_cast<GuestStep>(step_number(phase));
}
BoothPhase phase_of(GuestStep step);
std::string_view step_name(GuestStep step);
GuestStep current_step(const BoothSession& s);

// A set of steps, for the rows that leave several.
struct StepSet {
  std::uint16_t bits = 0;
  constexpr bool contains(GuestStep step) const { return (bits >> static_cast<unsigned>(step)) & 1u; }
};
template <class... Steps>
constexpr StepSet steps(Steps... s) {
  return StepSet{static_cast<std::uint16_t>(((1u << static_cast<unsigned>(s)) | ... | 0u))};
}
inline constexpr StepSet kAnyStep{(1u << kGuestStepCount) - 1u};

enum class GuestEvent : std::uint8_t {
  Start,                 // START on the welcome screen
  LeaveModeCards,        // "← BACK" on the mode cards
  ChooseMode,            // select_booth_mode (the session's mode is already the chosen one)
  ChooseFaceSwapStyle,   // choose_face_swap_style
  ChooseTemplate,        // choose_template
  StartDeferredCapture,  // start_deferred_capture
  LastDeferredPhoto,     // record_capture: all photos of a deferred Template session taken
  PhotoComposed,         // record_capture with the saved result of the last photo
  FinalJobCapture,       // record_*_capture with the mode job of the last photo
  StartRecording,        // finish_animated_capture
  DeferredTemplateChosen,
  ResultReady,     // set_*_result, a composed photo, a saved recording
  RecordingEmpty,  // finish_animated_recording without a file
  RetakeFaceSwap,
  StepBack,
  Reset,
  Restart,
  // The guest's choice made on a mode's own step before the camera (make_mode_choice): one event
  // per such step, `choice_made(step)`: this one plus the step's phase number.
  ChoiceMade,
  ChooseAiStyle = ChoiceMade + static_cast<std::uint8_t>(BoothPhase::AiStyles),
  ChooseFaceSwapType = ChoiceMade + static_cast<std::uint8_t>(BoothPhase::FaceSwapTypes),
  ChooseHoroscopeCard = ChoiceMade + static_cast<std::uint8_t>(BoothPhase::Horoscope),
};
constexpr GuestEvent choice_made(BoothPhase step) {
  return static_cast<GuestEvent>(static_cast<std::uint8_t>(GuestEvent::ChoiceMade) + static_cast<std::uint8_t>(step));
}
// The event's name; a choice event is named after its step.
std::string_view event_name(GuestEvent event);

struct GuestTransition {
  StepSet from;
  GuestEvent event;
  bool (*guard)(const BoothSession&);  // null: always; rows are tried in table order
  GuestStep to;
  void (*on_enter)(BoothSession&);  // null: nothing else changes
};

// The whole flow, in the order rows are tried.
std::span<const GuestTransition> guest_flow_table();

// The whole flow written out, one row a line in table order, the rows made from the modes' table
// among them: "steps it leaves | event | guard | step it enters | what entering clears", with "-"
// for no guard and nothing cleared. tests/data/guest_flow_table.txt holds it as it stands.
std::string flow_table_text();

// The row the event takes from the session's step, if any.
const GuestTransition* find_transition(const BoothSession& s, GuestEvent event);

// Success, or the refusal sentence shown in the status line.
using Outcome = std::expected<void, std::string_view>;

// The pairwise phase rule: staying is always allowed; from Capture Home, a mode's choice step, the
// Templates, ResultTemplate or Processing; from ResultTemplate or Result only Processing; from Processing only Queued
// or Result; any other pair is refused with "invalid Booth transition". Moves into ResultTemplate and Processing are
// checked against it.
Outcome check_phase_transition(BoothPhase from, BoothPhase to);

// Takes the event's row from the session's step: enters its step and runs its on-enter. Without a
// row (or when the phase rule refuses the move) the session is left as it was.
Outcome fire(BoothSession& s, GuestEvent event);

// A session's first step, as it is built: the Event's first phase (its welcome screen on Home).
void enter_first_phase(BoothSession& s);

}  // namespace guest
