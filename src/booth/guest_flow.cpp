#include "booth/guest_flow.h"

#include <array>

#include "booth/guest_session.h"

namespace guest {
// The names of steps and events are brought in only inside this namespace, so that they reach no
// file batched after this one.
namespace flow_rows {
namespace {

using enum GuestStep;
using enum GuestEvent;

constexpr std::string_view kPhaseNames[] = {"Home",    "AiStyles",       "FaceSwapTypes", "Horoscope", "Templates",
                                            "Capture", "ResultTemplate", "Processing",    "Queued",    "Result"};

struct StepRow {
  GuestStep step;
  BoothPhase phase;
  std::string_view name;
};
constexpr StepRow kSteps[] = {
    {Welcome, BoothPhase::Home, "Welcome"},
    {ModeCards, BoothPhase::Home, "ModeCards"},
    {AiStyles, BoothPhase::AiStyles, "AiStyles"},
    {FaceSwapTypes, BoothPhase::FaceSwapTypes, "FaceSwapTypes"},
    {Horoscope, BoothPhase::Horoscope, "Horoscope"},
    {Templates, BoothPhase::Templates, "Templates"},
    {Capture, BoothPhase::Capture, "Capture"},
    {ResultTemplate, BoothPhase::ResultTemplate, "ResultTemplate"},
    {Processing, BoothPhase::Processing, "Processing"},
    {Queued, BoothPhase::Queued, "Queued"},
    {Result, BoothPhase::Result, "Result"},
};
static_assert(std::size(kSteps) == kGuestStepCount);

constexpr std::string_view kEventNames[] = {
    "Start",
    "LeaveModeCards",
    "ChooseMode",
    "ChooseAiStyle",
    "ChooseFaceSwapType",
    "ChooseFaceSwapStyle",
    "ChooseHoroscopeCard",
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
static_assert(std::size(kEventNames) == static_cast<std::size_t>(GuestEvent::Restart) + 1);

// The phases each phase may move to besides itself (the pairwise rule).
struct RuleRow {
  BoothPhase from;
  std::array<BoothPhase, 7> to;
  std::size_t count;
};
constexpr RuleRow kPhaseRule[] = {
    {BoothPhase::Capture,
     {BoothPhase::Home, BoothPhase::AiStyles, BoothPhase::FaceSwapTypes, BoothPhase::Horoscope, BoothPhase::Templates,
      BoothPhase::ResultTemplate, BoothPhase::Processing},
     7},
    {BoothPhase::ResultTemplate, {BoothPhase::Processing}, 1},
    {BoothPhase::Result, {BoothPhase::Processing}, 1},
    {BoothPhase::Processing, {BoothPhase::Queued, BoothPhase::Result}, 2},
};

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

void drop_face_swap_type(BoothSession& s) { s.face_swap_type.reset(); }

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

constexpr GuestTransition kFlow[] = {
    // The welcome screen and the mode cards.
    {steps(Welcome), Start, nullptr, ModeCards, nullptr},
    {steps(ModeCards), LeaveModeCards, nullptr, Welcome, nullptr},
    {kHome, ChooseMode, mode_starts_at<BoothPhase::Horoscope>, Horoscope, nullptr},
    {kHome, ChooseMode, mode_starts_at<BoothPhase::FaceSwapTypes>, FaceSwapTypes, nullptr},
    {kHome, ChooseMode, mode_starts_at<BoothPhase::AiStyles>, AiStyles, nullptr},
    {kHome, ChooseMode, nullptr, Templates, nullptr},
    // The choices before the camera.
    {steps(AiStyles), ChooseAiStyle, nullptr, Templates, nullptr},
    {steps(FaceSwapTypes), ChooseFaceSwapType, nullptr, Templates, nullptr},
    {steps(Templates), ChooseFaceSwapStyle, nullptr, Capture, clear_shots},
    {steps(Horoscope), ChooseHoroscopeCard, nullptr, Capture, clear_shots},
    {steps(Templates), ChooseTemplate, nullptr, Capture, clear_shots},
    {steps(Templates), StartDeferredCapture, nullptr, Capture, clear_shots},
    // The camera.
    {steps(Capture), LastDeferredPhoto, nullptr, ResultTemplate, nullptr},
    {steps(Capture), PhotoComposed, nullptr, Processing, nullptr},
    {steps(Capture), FinalJobCapture, nullptr, Processing, nullptr},
    {steps(Capture), StartRecording, nullptr, Processing, nullptr},
    {steps(ResultTemplate), DeferredTemplateChosen, nullptr, Processing, nullptr},
    // Processing.
    {steps(Processing), ResultReady, nullptr, Result, nullptr},
    {steps(Processing), RecordingEmpty, nullptr, Capture, nullptr},
    {steps(Processing), RetakeFaceSwap, nullptr, Capture, clear_shots},
    // "← BACK": one choice back, else the visit starts over.
    {steps(Capture), StepBack, mode_starts_at<BoothPhase::Horoscope>, Horoscope, drop_capture_choice},
    {steps(Capture), StepBack, nullptr, Templates, drop_capture_choice},
    {steps(Templates), StepBack, mode_starts_at<BoothPhase::FaceSwapTypes>, FaceSwapTypes, drop_face_swap_type},
    {steps(Templates), StepBack, mode_starts_at<BoothPhase::AiStyles>, AiStyles, nullptr},
    {kNotCapture, StepBack, nullptr, Welcome, clear_visit},
    // A reset lands on the Event's first step (the mode cards once a guest has started), a restart
    // on the welcome screen.
    {kLeftHome, Reset, first_phase_is<BoothPhase::Home>, ModeCards, clear_visit},
    {steps(Welcome), Reset, first_phase_is<BoothPhase::Home>, Welcome, clear_visit},
    {kAnyStep, Reset, first_phase_is<BoothPhase::AiStyles>, AiStyles, clear_visit},
    {kAnyStep, Reset, first_phase_is<BoothPhase::FaceSwapTypes>, FaceSwapTypes, clear_visit},
    {kAnyStep, Reset, first_phase_is<BoothPhase::Horoscope>, Horoscope, clear_visit},
    {kAnyStep, Reset, first_phase_is<BoothPhase::Templates>, Templates, clear_visit},
    {kAnyStep, Restart, nullptr, Welcome, clear_visit},
};

void enter(BoothSession& s, GuestStep step) {
  s.phase = phase_of(step);
  s.home_screen = step == ModeCards ? HomeScreen::ModeCards : HomeScreen::Welcome;
}

}  // namespace
}  // namespace flow_rows

std::string_view phase_name(BoothPhase phase) { return flow_rows::kPhaseNames[static_cast<std::size_t>(phase)]; }
BoothPhase phase_of(GuestStep step) { return flow_rows::kSteps[static_cast<std::size_t>(step)].phase; }
std::string_view step_name(GuestStep step) { return flow_rows::kSteps[static_cast<std::size_t>(step)].name; }
std::string_view event_name(GuestEvent event) { return flow_rows::kEventNames[static_cast<std::size_t>(event)]; }

GuestStep current_step(const BoothSession& s) {
  if (s.phase == BoothPhase::Home)
    return s.home_screen == HomeScreen::ModeCards ? GuestStep::ModeCards : GuestStep::Welcome;
  for (const auto& row : flow_rows::kSteps)
    if (row.phase == s.phase) return row.step;
  return GuestStep::Welcome;
}

std::span<const GuestTransition> guest_flow_table() { return flow_rows::kFlow; }

const GuestTransition* find_transition(const BoothSession& s, GuestEvent event) {
  const GuestStep from = current_step(s);
  for (const GuestTransition& row : flow_rows::kFlow)
    if (row.event == event && row.from.contains(from) && (!row.guard || row.guard(s))) return &row;
  return nullptr;
}

Outcome check_phase_transition(BoothPhase from, BoothPhase to) {
  if (from == to) return {};
  for (const auto& row : flow_rows::kPhaseRule)
    if (row.from == from)
      for (std::size_t i = 0; i < row.count; ++i)
        if (row.to[i] == to) return {};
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
