#include "booth/guest_flow.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>

#include "booth/guest_session.h"

namespace guest {
// The names of steps and events are brought in only inside this namespace, so that they reach no
// file batched after this one.
namespace flow_rows {
namespace {

using enum GuestStep;
using enum GuestEvent;

constexpr std::string_view kEventNames[] = {
    "Start",
    "LeaveModeCards",
    "ChooseMode",
    "ChooseFaceSwapStyle",
    "ChooseTemplate",
    "StartDeferredCapture",
    "LastDeferredPhoto",
    "PhotoComposed",
    "FinalJobCapture",
    "StartRecording",
    "DeferredTemplateChosen",
    "ResultReady",
    "RecordingEmpty",
    "RetakeFaceSwap",
    "StepBack",
    "Reset",
    "Restart",
};
static_assert(std::size(kEventNames) == static_cast<std::size_t>(GuestEvent::ChoiceMade));

// ---- guards ----

// The session's mode starts on step P once chosen (its own choice before the camera, or the
// Templates). The only choice step that needs a count of choices is the AI styles'.
template <BoothPhase P>
bool mode_starts_at(const BoothSession& s) {
  return mode_identity::first_step(s.mode, s.config.ai_styles.size()) == P;
}
template <BoothPhase P>
bool first_phase_is(const BoothSession& s) {
  return s.config.first_phase == P;
}

// ---- on-enter effects ----

void clear_shots(BoothSession& s) {
  s.captures.clear();
  s.capture_motion_frames.clear();
  s.result_path.reset();
  s.job_id.reset();
}

// Back from the camera to the choice before it: the Template (or Style) and the photos go, the AI
// style and Face Swap type stay.
void drop_capture_choice(BoothSession& s) {
  s.template_id.reset();
  s.face_swap_style.reset();
  clear_shots(s);
  s.shot_count = 0;
  s.deferred_template = false;
}

// Back from the Templates to the mode's choice before them: the choice made there goes (a Face
// Swap type; the AI style stays, the guest's last pick).
void drop_step_choice(BoothSession& s) { s.face_swap_type.reset(); }

// A visit starts over: the first mode, nothing chosen, nothing taken.
void clear_visit(BoothSession& s) {
  s.mode = s.config.first_mode;
  s.template_id.reset();
  s.face_swap_type.reset();
  s.face_swap_style.reset();
  clear_shots(s);
  s.shot_count = 0;
  s.deferred_template = false;
  s.ai_style = initial_ai_style(s.config);
}

constexpr StepSet kLeftHome{static_cast<std::uint16_t>(kAnyStep.bits & ~steps(Welcome).bits)};
constexpr StepSet kHome = steps(Welcome, ModeCards);
constexpr StepSet kNotCapture{static_cast<std::uint16_t>(kAnyStep.bits & ~steps(Capture).bits)};

// The rows of each mode's own choice step P before the camera, from the modes' identity: the mode
// chosen starts there; the choice made there leads on (to the Templates, or the camera); BACK from
// there returns to it; a reset lands on it when the Event starts there.
enum class ChoiceRow : std::uint8_t { Into, Made, BackTo, ResetTo };

template <BoothPhase P>
constexpr GuestTransition choice_row(ChoiceRow kind) {
  constexpr BoothPhase kAfter = mode_identity::step_after_choice(P);
  constexpr bool kToCamera = kAfter == BoothPhase::Capture;
  if (kind == ChoiceRow::Into) return {kHome, ChooseMode, mode_starts_at<P>, step_of(P), nullptr};
  if (kind == ChoiceRow::Made)
    return {steps(step_of(P)), choice_made(P), nullptr, step_of(kAfter), kToCamera ? clear_shots : nullptr};
  if (kind == ChoiceRow::BackTo)
    return {steps(step_of(kAfter)), StepBack, mode_starts_at<P>, step_of(P),
            kToCamera ? drop_capture_choice : drop_step_choice};
  return {kAnyStep, Reset, first_phase_is<P>, step_of(P), clear_visit};
}

constexpr auto kChoiceSteps = mode_identity::choice_steps();

template <std::size_t... I>
constexpr std::array<GuestTransition, sizeof...(I)> choice_rows(ChoiceRow kind, std::index_sequence<I...>) {
  return {choice_row<kChoiceSteps[I]>(kind)...};
}
constexpr auto each_choice(ChoiceRow kind) {
  return choice_rows(kind, std::make_index_sequence<kChoiceSteps.size()>{});
}

template <std::size_t... N>
constexpr auto join(const std::array<GuestTransition, N>&... parts) {
  std::array<GuestTransition, (N + ...)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}
template <class... Rows>
constexpr std::array<GuestTransition, sizeof...(Rows)> rows(Rows... r) {
  return {r...};
}

constexpr auto kFlow = join(
    // The welcome screen and the mode cards.
    rows(GuestTransition{steps(Welcome), Start, nullptr, ModeCards, nullptr},
         GuestTransition{steps(ModeCards), LeaveModeCards, nullptr, Welcome, nullptr}),
    each_choice(ChoiceRow::Into), rows(GuestTransition{kHome, ChooseMode, nullptr, Templates, nullptr}),
    // The choices before the camera.
    each_choice(ChoiceRow::Made),
    rows(GuestTransition{steps(Templates), ChooseFaceSwapStyle, nullptr, Capture, clear_shots},
         GuestTransition{steps(Templates), ChooseTemplate, nullptr, Capture, clear_shots},
         GuestTransition{steps(Templates), StartDeferredCapture, nullptr, Capture, clear_shots},
         // The camera.
         GuestTransition{steps(Capture), LastDeferredPhoto, nullptr, ResultTemplate, nullptr},
         GuestTransition{steps(Capture), PhotoComposed, nullptr, Processing, nullptr},
         GuestTransition{steps(Capture), FinalJobCapture, nullptr, Processing, nullptr},
         GuestTransition{steps(Capture), StartRecording, nullptr, Processing, nullptr},
         GuestTransition{steps(ResultTemplate), DeferredTemplateChosen, nullptr, Processing, nullptr},
         // Processing.
         GuestTransition{steps(Processing), ResultReady, nullptr, Result, nullptr},
         GuestTransition{steps(Processing), RecordingEmpty, nullptr, Capture, nullptr},
         GuestTransition{steps(Processing), RetakeFaceSwap, nullptr, Capture, clear_shots}),
    // "← BACK": one choice back, else the visit starts over.
    each_choice(ChoiceRow::BackTo),
    rows(GuestTransition{steps(Capture), StepBack, nullptr, Templates, drop_capture_choice},
         GuestTransition{kNotCapture, StepBack, nullptr, Welcome, clear_visit},
         // A reset lands on the Event's first step (the mode cards once a guest has started), a
         // restart on the welcome screen.
         GuestTransition{kLeftHome, Reset, first_phase_is<BoothPhase::Home>, ModeCards, clear_visit},
         GuestTransition{steps(Welcome), Reset, first_phase_is<BoothPhase::Home>, Welcome, clear_visit}),
    each_choice(ChoiceRow::ResetTo),
    rows(GuestTransition{kAnyStep, Reset, first_phase_is<BoothPhase::Templates>, Templates, clear_visit},
         GuestTransition{kAnyStep, Restart, nullptr, Welcome, clear_visit}));

// The names of the guards and on-enter effects, for the table's written form.
template <std::size_t... I>
std::string guard_text(bool (*guard)(const BoothSession&), std::index_sequence<I...>) {
  if (!guard) return "-";
  std::string out = "?";
  ((guard == &mode_starts_at<static_cast<BoothPhase>(I)>
        ? (void)(out = "mode starts at " + std::string(phase_name(static_cast<BoothPhase>(I))))
    : guard == &first_phase_is<static_cast<BoothPhase>(I)>
        ? (void)(out = "Event starts at " + std::string(phase_name(static_cast<BoothPhase>(I))))
        : (void)0),
   ...);
  return out;
}

std::string_view on_enter_text(void (*on_enter)(BoothSession&)) {
  if (!on_enter) return "-";
  if (on_enter == &clear_shots) return "clear photos";
  if (on_enter == &drop_capture_choice) return "drop the choice before the camera";
  if (on_enter == &drop_step_choice) return "drop the step's choice";
  if (on_enter == &clear_visit) return "clear the visit";
  return "?";
}

void enter(BoothSession& s, GuestStep step) {
  s.phase = phase_of(step);
  s.home_screen = step == ModeCards ? HomeScreen::ModeCards : HomeScreen::Welcome;
}

}  // namespace
}  // namespace flow_rows

BoothPhase phase_of(GuestStep step) {
  const auto n = static_cast<std::uint8_t>(step);
  return n <= static_cast<std::uint8_t>(GuestStep::ModeCards) ? BoothPhase::Home : static_cast<BoothPhase>(n - 1);
}
std::string_view step_name(GuestStep step) {
  if (step == GuestStep::Welcome) return "Welcome";
  if (step == GuestStep::ModeCards) return "ModeCards";
  return phase_name(phase_of(step));
}
std::string_view event_name(GuestEvent event) {
  const auto n = static_cast<std::size_t>(event);
  if (n < std::size(flow_rows::kEventNames)) return flow_rows::kEventNames[n];
  return phase_name(static_cast<BoothPhase>(n - static_cast<std::size_t>(GuestEvent::ChoiceMade)));
}

GuestStep current_step(const BoothSession& s) {
  if (s.phase == BoothPhase::Home)
    return s.home_screen == HomeScreen::ModeCards ? GuestStep::ModeCards : GuestStep::Welcome;
  return step_of(s.phase);
}

std::span<const GuestTransition> guest_flow_table() { return flow_rows::kFlow; }

std::string flow_table_text() {
  std::string out;
  for (const GuestTransition& row : flow_rows::kFlow) {
    // A set of all steps but one is named by the one it leaves out.
    const std::uint16_t left_out = kAnyStep.bits & ~row.from.bits;
    if (left_out == 0) {
      out += "any step";
    } else if ((left_out & (left_out - 1)) == 0) {
      out += "any step but ";
      out += step_name(static_cast<GuestStep>(std::countr_zero(left_out)));
    } else {
      bool first = true;
      for (std::size_t i = 0; i < kGuestStepCount; ++i)
        if (row.from.contains(static_cast<GuestStep>(i))) {
          if (!first) out += ", ";
          out += step_name(static_cast<GuestStep>(i));
          first = false;
        }
    }
    out += " | ";
    out += event_name(row.event);
    out += " | ";
    out += flow_rows::guard_text(row.guard, std::make_index_sequence<mode_identity::kPhaseCount>{});
    out += " | ";
    out += step_name(row.to);
    out += " | ";
    out += flow_rows::on_enter_text(row.on_enter);
    out += '\n';
  }
  return out;
}

const GuestTransition* find_transition(const BoothSession& s, GuestEvent event) {
  const GuestStep from = current_step(s);
  for (const GuestTransition& row : flow_rows::kFlow)
    if (row.event == event && row.from.contains(from) && (!row.guard || row.guard(s))) return &row;
  return nullptr;
}

Outcome check_phase_transition(BoothPhase from, BoothPhase to) {
  using P = BoothPhase;
  bool allowed = from == to;
  switch (from) {
    case P::Capture:
      allowed |= to == P::Home || mode_identity::is_choice_step(to) || to == P::Templates || to == P::ResultTemplate ||
                 to == P::Processing;
      break;
    case P::ResultTemplate:
    case P::Result:
      allowed |= to == P::Processing;
      break;
    case P::Processing:
      allowed |= to == P::Queued || to == P::Result;
      break;
    default:
      break;
  }
  if (allowed) return {};
  return std::unexpected(std::string_view("invalid Booth transition"));
}

Outcome fire(BoothSession& s, GuestEvent event) {
  const GuestTransition* row = find_transition(s, event);
  if (!row) return std::unexpected(std::string_view("invalid Booth transition"));
  const BoothPhase to = phase_of(row->to);
  if (to == BoothPhase::ResultTemplate || to == BoothPhase::Processing)
    if (auto ok = check_phase_transition(s.phase, to); !ok) return ok;
  flow_rows::enter(s, row->to);
  if (row->on_enter) row->on_enter(s);
  return {};
}

void enter_first_phase(BoothSession& s) {
  s.phase = s.config.first_phase;
  s.home_screen = HomeScreen::Welcome;
}

}  // namespace guest
