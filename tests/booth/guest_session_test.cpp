/*
 * Runs the guest session's operations on plain session values and compares the phase, the fields
 * and the exact refusal text. The first tests walk chosen visits by hand; the later ones read the
 * flow's table, check its structure and fire its rows through the operations. A normal visit needs
 * its calls in order: build a config, make and restart the session, choose a mode, make that
 * mode's choices, capture, then deliver a result. The table tests skip that order and place a
 * session on a step by writing its fields. A one-line text of the session, taken before and after
 * a call, shows whether a refusal changed anything.
 */
#include "booth/guest_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/uuid.h"
#include "booth/guest_flow.h"
#include "core/mode_identity.h"
#include "test_support.h"

namespace {

using guest::BoothMode;
using guest::BoothPhase;

// Builds an Event from its modes, which must not be empty because the first one is read. Two
// modes, such as Photo and Ai, give the chooser and a first phase of Home; a single Photo gives no
// chooser and Templates. Templates t1 and t2 are prepared, so any other id is refused.
guest::BoothConfig config(std::vector<BoothMode> modes, std::vector<std::string> styles = {}) {
  guest::BoothConfig c;
  c.event_id = "ev1";
  c.enabled_modes = modes;
  c.show_mode_chooser = modes.size() > 1;
  c.first_mode = modes.front();
  c.first_phase = modes.size() > 1 ? BoothPhase::Home : BoothPhase::Templates;
  // Face Swap is the one single mode adjusted here. A test that needs another first phase, such as
  // Horoscope or AiStyles, sets it on the config afterwards.
  if (modes.size() == 1 && modes[0] == BoothMode::FaceSwap) c.first_phase = BoothPhase::FaceSwapTypes;
  c.photo_template_ids = {"t1", "t2"};
  c.ai_styles = std::move(styles);
  return c;
}

// The restart matters for single-mode Events: as built, such a session already stands on its first
// phase, and the restart moves it to the welcome screen, where select_booth_mode is accepted.
guest::BoothSession started(guest::BoothConfig c) {
  auto s = guest::new_booth_session(std::move(c));
  guest::restart_booth_session(s);
  return s;
}

// Turns an outcome into one text, so a single comparison checks both that a call was refused and
// for which reason. A success reads as "ok".
std::string refusal(const guest::Outcome& o) { return o ? std::string("ok") : std::string(o.error()); }

TEST(GuestSession, TransitionRule) {
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Result, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Processing, BoothPhase::Queued));
  // Capture to Result is refused as one move. A composed photo still ends in Result within a
  // single record_capture call, because that call passes through Processing on the way.
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Result)),
            "invalid Booth transition");
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Home, BoothPhase::Processing)),
            "invalid Booth transition");
}

TEST(GuestSession, SingleFaceSwapModeResetsToTypeChoice) {
  auto s = started(config({BoothMode::FaceSwap}));
  // The first phase of this Event is FaceSwapTypes, but the restart in started() shows Home. Only
  // the reset at the end of this test lands on the type choice.
  EXPECT_EQ(s.phase, BoothPhase::Home);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::FaceSwap));
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
  EXPECT_EQ(refusal(guest::choose_face_swap_type(s, "robot")), "Face Swap type is not available");
  ASSERT_TRUE(guest::choose_face_swap_type(s, "couple"));
  // Face Swap shares the Templates phase with the other modes but picks a style there, so choosing
  // a Template is refused with a text of its own.
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 1)), "Choose a Face Swap Style instead");
  // The refusal comes from the type: "couple" was chosen above, and the style is offered as
  // "male". The same style with "couple" is accepted on the next line.
  EXPECT_EQ(refusal(guest::choose_face_swap_style(s, "u1", "s1", "male")), "Face Swap Style is not available");
  ASSERT_TRUE(guest::choose_face_swap_style(s, "u1", "s1", "couple"));
  // A job id that is no UUID is refused before anything moves, so the session is still in Capture
  // and the next call with a real id succeeds.
  EXPECT_EQ(refusal(guest::record_face_swap_capture(s, "jpeg", "not-a-uuid")), "Face Swap capture is not expected now");
  ASSERT_TRUE(guest::record_face_swap_capture(s, "jpeg", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  // A retake goes from Processing back to the camera and keeps the chosen style, so the guest does
  // not choose again.
  ASSERT_TRUE(guest::retake_face_swap(s));
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  EXPECT_TRUE(s.face_swap_style);
  guest::reset_booth_session(s);
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
}

TEST(GuestSession, AiStylesAndReferencePhotos) {
  // With one enabled style there is nothing to choose: selecting AI fills in pixar and goes
  // straight to Templates. Going back from there leads to Home, since no style screen was shown.
  auto one = started(config({BoothMode::Ai, BoothMode::Photo}, {"pixar"}));
  ASSERT_TRUE(guest::select_booth_mode(one, BoothMode::Ai));
  EXPECT_EQ(one.phase, BoothPhase::Templates);
  EXPECT_EQ(one.ai_style.value(), "pixar");
  guest::step_back(one);
  EXPECT_EQ(one.phase, BoothPhase::Home);

  // The two refusals differ: AI is enabled here but has no style, while Horoscope is not among the
  // Event's modes at all.
  auto none = started(config({BoothMode::Ai, BoothMode::Photo}));
  EXPECT_EQ(refusal(guest::select_booth_mode(none, BoothMode::Ai)), "No AI styles are enabled");
  EXPECT_EQ(refusal(guest::select_booth_mode(none, BoothMode::Horoscope)), "mode is not enabled for this Event");

  auto c = config({BoothMode::Ai, BoothMode::Photo}, {"realistic", "pixar"});
  // One entry stands for one shot's reference photo. With two entries a Template of three shots is
  // refused below, because the third has none.
  c.reference_ready = {true, true};
  auto s = started(c);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Ai));
  EXPECT_EQ(s.phase, BoothPhase::AiStyles);
  ASSERT_TRUE(guest::choose_ai_style(s, "realistic"));
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 3)), "Reference Photo and People count required for every Action");
  // Three shots need the first three entries to be true. The fourth is false and does not matter,
  // as it lies beyond the shot count.
  s.config.reference_ready = {true, true, true, false};
  ASSERT_TRUE(guest::choose_template(s, "t1", 3));
  ASSERT_TRUE(guest::record_ai_capture(s, "a", std::nullopt));
  // A job may only come with the last of the three captures. This second one is refused and not
  // stored, so the same "b" is accepted next as number two.
  EXPECT_EQ(refusal(guest::record_ai_capture(s, "b", uuid::new_v4())),
            "Final AI capture must be stored before continuing");
  ASSERT_TRUE(guest::record_ai_capture(s, "b", std::nullopt));
  EXPECT_EQ(refusal(guest::record_ai_capture(s, "c", "abc")), "Invalid AI Processing job");
  ASSERT_TRUE(guest::record_ai_capture(s, "c", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  // The result file must exist. The one-byte file written below is enough, so its content is not
  // examined here.
  EXPECT_EQ(refusal(guest::set_ai_result(s, "/no/such/file.png")), "AI Result is not ready");
  test_support::TempDir dir;
  std::ofstream(dir.path() / "r.png") << "x";
  ASSERT_TRUE(guest::set_ai_result(s, dir.path() / "r.png"));
  EXPECT_EQ(s.phase, BoothPhase::Result);
}

// The Video AI capture answers a job given too early, a missing job and a job id that is no UUID
// with one and the same sentence.
TEST(GuestSession, VideoAiCaptureRefusals) {
  auto s = started(config({BoothMode::ReviewAi, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::ReviewAi));
  ASSERT_TRUE(guest::choose_template(s, "t1", 2));
  const std::string final_needed = "Final Video AI capture must be stored before continuing";
  // The Template has two shots, so a job with the first is too early. The refusal stores nothing:
  // "a" is then accepted without a job and remains the first capture.
  EXPECT_EQ(refusal(guest::record_video_ai_capture(s, "a", uuid::new_v4())), final_needed);
  ASSERT_TRUE(guest::record_video_ai_capture(s, "a", std::nullopt));
  EXPECT_EQ(refusal(guest::record_video_ai_capture(s, "b", std::nullopt)), final_needed);
  EXPECT_EQ(refusal(guest::record_video_ai_capture(s, "b", "not-a-uuid")), final_needed);
  // An empty photo is refused with another text even though the job id is valid. The earlier
  // refusals left one capture in the session, so "b" is still the final one.
  EXPECT_EQ(refusal(guest::record_video_ai_capture(s, "", uuid::new_v4())), "Video AI capture is not expected now");
  ASSERT_TRUE(guest::record_video_ai_capture(s, "b", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
}

TEST(GuestSession, PhotoSessionEndsInResultAtTheLastCapture) {
  auto s = started(config({BoothMode::Photo, BoothMode::Animated}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Photo));
  // Zero and 33 shots are both refused, so the accepted range starts above zero and ends below 33.
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 0)), "Template shot count is invalid");
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 33)), "Template shot count is invalid");
  EXPECT_EQ(refusal(guest::choose_template(s, "t9", 3)), "Template is not prepared for this Event");
  ASSERT_TRUE(guest::choose_template(s, "t1", 3));
  EXPECT_EQ(refusal(guest::retake_last_capture(s)), "no captured photo to retake");
  ASSERT_TRUE(guest::record_capture(s, "1", std::nullopt, {}));
  ASSERT_TRUE(guest::record_capture(s, "2", std::nullopt, {}));
  // The retake drops the second photo and leaves one, so recording "2" again brings the count back
  // to two. The next photo is then the third and last of the Template.
  ASSERT_TRUE(guest::retake_last_capture(s));
  ASSERT_TRUE(guest::record_capture(s, "2", std::nullopt, {}));
  // The last photo must come with its composed result. Without a path it is refused and the count
  // stays at two, so it can be sent again with one.
  EXPECT_EQ(refusal(guest::record_capture(s, "3", std::nullopt, {})), "final capture must be saved first");
  EXPECT_EQ(s.captures.size(), 2u);
  // The path is taken as given: no file is created for it in this test, unlike the AI result,
  // which needs an existing file.
  ASSERT_TRUE(guest::record_capture(s, "3", std::filesystem::path("/r/result.png"), {}));
  EXPECT_EQ(s.phase, BoothPhase::Result);
  EXPECT_EQ(refusal(guest::record_capture(s, "4", std::nullopt, {})), "capture is not expected now");
}

TEST(GuestSession, DeferredTemplateKeepsTheFirstPhotos) {
  auto s = started(config({BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Photo));
  ASSERT_TRUE(guest::start_deferred_capture(s, "t1", 4));
  // In a deferred session the Template is chosen after the photos, so a capture that already
  // brings a composed result is refused.
  EXPECT_EQ(refusal(guest::record_capture(s, "1", std::filesystem::path("/r.png"), {})),
            "deferred Template capture must not compose yet");
  for (int i = 1; i <= 4; ++i) {
    // Each photo gets a one-pixel frame whose red value is its number. That makes the frames
    // recognisable after the cut below, where the second frame must read 2.
    RgbaFrame f{1, 1, {std::uint8_t(i), 0, 0, 255}};
    ASSERT_TRUE(guest::record_capture(s, std::to_string(i), std::nullopt, {f}));
  }
  EXPECT_EQ(s.phase, BoothPhase::ResultTemplate);
  // The photos are already taken, so a Template can use at most the four that exist; five are
  // refused.
  EXPECT_EQ(refusal(guest::choose_deferred_template(s, "t2", 5)), "Not enough captured photos for this Template");
  // A Template of two shots keeps photos 1 and 2 and drops 3 and 4. The motion frames are cut in
  // step with the photos, or a photo would be paired with another photo's frames.
  ASSERT_TRUE(guest::choose_deferred_template(s, "t2", 2));
  EXPECT_EQ(s.captures, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(s.capture_motion_frames.size(), 2u);
  EXPECT_EQ(s.capture_motion_frames[1][0].rgba[0], 2);
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  ASSERT_TRUE(guest::set_template_result(s, "/r/result.png"));
  EXPECT_EQ(s.phase, BoothPhase::Result);
  // The flag goes once the result is set, so the session no longer counts as deferred.
  EXPECT_FALSE(s.deferred_template);
}

TEST(GuestSession, AnimatedRecordingWithoutFileGoesBackToCapture) {
  auto s = started(config({BoothMode::Animated, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Animated));
  // The session is still on the Template choice here. The capture can only be finished after a
  // Template has led to the camera.
  EXPECT_EQ(refusal(guest::finish_animated_capture(s)), "Animated recording is not ready");
  ASSERT_TRUE(guest::choose_template(s, "t1", 1));
  ASSERT_TRUE(guest::finish_animated_capture(s));
  // No file means the recording gave nothing. The session returns to the camera with the result
  // still unset, so the guest can record again.
  guest::finish_animated_recording(s, std::nullopt);
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  EXPECT_FALSE(s.result_path);
}

TEST(GuestSession, StepBackRestartsFromChoiceScreens) {
  // Both modes open on a choice screen of their own. Going back from it has no earlier choice to
  // return to, so it leads Home.
  for (BoothMode m : {BoothMode::FaceSwap, BoothMode::Horoscope}) {
    auto s = started(config({m, BoothMode::Photo}));
    ASSERT_TRUE(guest::select_booth_mode(s, m));
    guest::step_back(s);
    EXPECT_EQ(s.phase, BoothPhase::Home) << guest::mode_id(m);
  }
  auto h = started(config({BoothMode::Horoscope, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(h, BoothMode::Horoscope));
  // Once the card is chosen the session is at the camera, and going back stops at the card choice
  // instead of leaving the mode.
  ASSERT_TRUE(guest::choose_horoscope_card(h));
  guest::step_back(h);
  EXPECT_EQ(h.phase, BoothPhase::Horoscope);
  EXPECT_EQ(guest::phase_name(BoothPhase::Queued), "Queued");
}

// ---- the state machine as tables ----

using guest::GuestEvent;
using guest::GuestStep;
using guest::GuestTransition;

// Everything an operation may change, as one comparable text.
std::string snapshot(const guest::BoothSession& s) {
  // Ten parts in a fixed order, each followed by a bar, with "-" for an unset value. A fresh photo
  // session on the Template choice reads photo|Templates|0/0|-|-|-|-|-|-|0|. The expected texts in
  // the tests below depend on this order, so a new part means changing them too.
  std::string out;
  auto add = [&](std::string_view part) {
    out += part;
    out += '|';
  };
  add(guest::mode_id(s.mode));
  add(guest::step_name(guest::current_step(s)));
  // Only the numbers of photos and motion frames enter the text. A photo replaced by another would
  // not show here.
  add(std::to_string(s.captures.size()) + "/" + std::to_string(s.capture_motion_frames.size()));
  add(s.template_id.value_or("-"));
  add(s.ai_style.value_or("-"));
  add(s.face_swap_type.value_or("-"));
  add(s.face_swap_style ? s.face_swap_style->first + "," + s.face_swap_style->second : "-");
  add(s.result_path ? s.result_path->string() : "-");
  add(s.job_id.value_or("-"));
  // A "d" after the shot count marks a deferred session, so three deferred shots read 3d.
  add(std::to_string(s.shot_count) + (s.deferred_template ? "d" : ""));
  return out;
}

// The pair test walks this list, so a phase that is not listed here is not checked there.
constexpr BoothPhase kPhases[] = {BoothPhase::Home,           BoothPhase::AiStyles,   BoothPhase::FaceSwapTypes,
                                  BoothPhase::Horoscope,      BoothPhase::Templates,  BoothPhase::Capture,
                                  BoothPhase::ResultTemplate, BoothPhase::Processing, BoothPhase::Queued,
                                  BoothPhase::Result};

// Turns the numbers from 0 up to the step count into steps, which needs the enum's values to run
// without gaps from 0.
std::vector<GuestStep> all_steps() {
  std::vector<GuestStep> out;
  for (std::size_t i = 0; i < guest::kGuestStepCount; ++i) out.push_back(static_cast<GuestStep>(i));
  return out;
}

// Puts a session on a step the way a test fixture may: by its fields.
void put_on(guest::BoothSession& s, GuestStep step) {
  // Both fields are needed because Welcome and ModeCards share the phase Home and differ only in
  // the home screen. No operation runs, so no on-enter effect clears the fields a test has
  // prepared.
  s.phase = guest::phase_of(step);
  s.home_screen = step == GuestStep::ModeCards ? guest::HomeScreen::ModeCards : guest::HomeScreen::Welcome;
}

std::string row_name(const GuestTransition& row) {
  return std::string(guest::event_name(row.event)) + " -> " + std::string(guest::step_name(row.to));
}

// Event and target step identify a row, because TableIsSound allows each pair once. The address is
// returned, not a copy, so that callers can use it as the row's identity; null means there is no
// such row.
const GuestTransition* row_of(GuestEvent event, GuestStep to) {
  for (const GuestTransition& row : guest::guest_flow_table())
    if (row.event == event && row.to == to) return &row;
  return nullptr;
}

TEST(GuestSessionTable, TransitionRuleForEveryPair) {
  // The phases each phase may move to besides itself.
  const std::map<BoothPhase, std::set<BoothPhase>> allowed = {
      {BoothPhase::Capture,
       {BoothPhase::Home, BoothPhase::AiStyles, BoothPhase::FaceSwapTypes, BoothPhase::Horoscope, BoothPhase::Templates,
        BoothPhase::ResultTemplate, BoothPhase::Processing}},
      {BoothPhase::ResultTemplate, {BoothPhase::Processing}},
      {BoothPhase::Result, {BoothPhase::Processing}},
      {BoothPhase::Processing, {BoothPhase::Queued, BoothPhase::Result}},
  };
  // Ten phases give 100 ordered pairs. Of these 21 are allowed, ten by staying put and eleven from
  // the map above; the other 79 must be refused with the one text.
  for (BoothPhase from : kPhases)
    for (BoothPhase to : kPhases) {
      // A phase without an entry, such as Home or Queued, may only stay where it is under this
      // rule.
      auto it = allowed.find(from);
      bool ok = from == to || (it != allowed.end() && it->second.contains(to));
      EXPECT_EQ(refusal(guest::check_phase_transition(from, to)), ok ? "ok" : "invalid Booth transition")
          << guest::phase_name(from) << " -> " << guest::phase_name(to);
    }
}

// What the flow's table must hold whatever its rows: each row reachable, the phase rule kept on
// every move it governs, Queued never entered, a way back for every step, a reset for every first
// phase an Event can give.
TEST(GuestFlow, TableIsSound) {
  const auto table = guest::guest_flow_table();
  std::set<std::pair<GuestEvent, GuestStep>> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const GuestTransition& row = table[i];
    // Insertion reports false for a pair that is already there. The lookup by event and step
    // relies on this: with two rows for one pair, the second could not be found.
    EXPECT_TRUE(seen.insert({row.event, row.to}).second) << row_name(row) << ": one row per event and step";
    // A row that leaves no step could never be taken.
    EXPECT_NE(row.from.bits, 0) << row_name(row);
    EXPECT_NE(row.to, GuestStep::Queued) << row_name(row) << ": no operation enters Queued";
    const BoothPhase to = guest::phase_of(row.to);
    for (GuestStep from : all_steps()) {
      if (!row.from.contains(from)) continue;
      // The phase rule governs only moves into these two phases. Other rows may break it on
      // purpose of the flow: a reset from Result to Home is valid, although check_phase_transition
      // refuses that pair.
      if (to == BoothPhase::ResultTemplate || to == BoothPhase::Processing) {
        EXPECT_TRUE(guest::check_phase_transition(guest::phase_of(from), to))
            << row_name(row) << " from " << guest::step_name(from);
      }
      // A row that an earlier unguarded row of the same event covers is never taken.
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_FALSE(table[j].event == row.event && !table[j].guard && table[j].from.contains(from))
            << row_name(row) << " from " << guest::step_name(from) << " is hidden by " << row_name(table[j]);
    }
  }
  for (GuestStep from : all_steps()) {
    bool back = false, restart = false;
    for (const GuestTransition& row : table) {
      // Only unguarded rows count, so going back and restarting work on each step whatever the
      // session holds.
      back |= row.event == GuestEvent::StepBack && !row.guard && row.from.contains(from);
      restart |= row.event == GuestEvent::Restart && !row.guard && row.from.contains(from);
    }
    EXPECT_TRUE(back && restart) << guest::step_name(from) << " has no way back";
  }
  for (BoothPhase first : {BoothPhase::Home, BoothPhase::AiStyles, BoothPhase::FaceSwapTypes, BoothPhase::Horoscope,
                           BoothPhase::Templates})
    for (GuestStep from : all_steps()) {
      // The config gives Home as first phase, and the next line replaces it with the phase under
      // test. The row is only looked up, not taken, so the session need not hold a plausible
      // visit.
      auto s = guest::new_booth_session(config({BoothMode::Photo, BoothMode::Ai}));
      s.config.first_phase = first;
      put_on(s, from);
      const GuestTransition* row = guest::find_transition(s, GuestEvent::Reset);
      ASSERT_NE(row, nullptr) << "reset to " << guest::phase_name(first) << " from " << guest::step_name(from);
      // The phases are compared, not the steps, because a reset to Home may land on Welcome or on
      // ModeCards.
      EXPECT_EQ(guest::phase_of(row->to), first);
    }
  // Every step but Queued is reached from the welcome screen.
  std::set<GuestStep> reached = {GuestStep::Welcome};
  // Goes over the table again until a pass adds nothing, since a row early in the table may leave
  // a step that is reached only by a later one. Guards are ignored: a step counts as reached when
  // some row leads to it from a reached step.
  for (bool grew = true; grew;) {
    grew = false;
    for (const GuestTransition& row : table)
      for (GuestStep from : reached)
        if (row.from.contains(from) && reached.insert(row.to).second) {
          grew = true;
          // One source step is enough for a row; its target is now in the set.
          break;
        }
  }
  for (GuestStep step : all_steps())
    EXPECT_EQ(reached.contains(step), step != GuestStep::Queued) << guest::step_name(step);
}

// Every row of the flow's table taken by the operation that fires it: accepted on each step the row
// leaves (ending on the row's step, with its on-enter effects), refused with the operation's text on
// every step no row of its event leaves and in a wrong mode, a refusal changing nothing.
TEST(GuestFlow, EveryRowTakenByItsOperation) {
  test_support::TempDir dir;
  // A real file, because some of the result operations refuse a path that does not exist.
  const std::filesystem::path file = dir.path() / "result.png";
  std::ofstream(file) << "x";
  const std::string job = uuid::new_v4();
  using Op = std::function<guest::Outcome(guest::BoothSession&)>;
  using Prep = std::function<void(guest::BoothSession&)>;
  using Check = std::function<void(const guest::BoothSession&, const std::string&)>;
  // One operation together with what is needed to fire it. The first of its rows decides on which
  // steps the call must be accepted, the last where the session must end; they differ only for the
  // composed photo, which passes through Processing to Result. An unset wrong_mode means no such
  // check is made, while a set one with an empty text means the operation ignores the wrong mode
  // silently.
  struct Driver {
    std::string op;
    BoothMode mode;
    std::vector<std::pair<GuestEvent, GuestStep>> rows;  // the rows it takes, in order
    std::string_view refusal;                            // "" for operations that ignore a wrong step
    std::optional<std::pair<BoothMode, std::string_view>> wrong_mode;
    Prep prepare;
    Op call;
    Check check = nullptr;  // the on-enter effects
  };
  auto none = [](guest::BoothSession&) {};
  // Builds a preparation that puts a visit in the middle of its captures: photos(2, 1) has one of
  // two taken, so the next capture is the last. Frames and photos get equal numbers. The inner
  // function copies both arguments, since it runs long after this call has returned.
  auto photos = [](unsigned shots, std::size_t taken) {
    return [=](guest::BoothSession& s) {
      s.template_id = "t1";
      s.shot_count = shots;
      s.captures.assign(taken, "jpeg");
      s.capture_motion_frames.assign(taken, {});
    };
  };
  // An earlier try's leftovers, which entering the camera must clear.
  auto leftovers = [&](guest::BoothSession& s) {
    s.captures = {"old"};
    s.capture_motion_frames = {{}};
    s.result_path = "/old.png";
    s.job_id = job;
  };
  // The operations that deliver a job's result need a job in the session, so one finished photo is
  // joined by the job id.
  auto with_job = [&](guest::BoothSession& s) {
    photos(1, 1)(s);
    s.job_id = job;
  };
  // The state after a Face Swap style was chosen: one shot to take and none taken yet.
  auto styled = [](guest::BoothSession& s) {
    s.face_swap_type = "male";
    s.face_swap_style = std::pair<std::string, std::string>("u1", "s1");
    s.shot_count = 1;
  };
  // The counterpart of leftovers: each field filled there must be empty once the camera is
  // entered.
  auto fresh_camera = [](const guest::BoothSession& s, const std::string& where) {
    EXPECT_TRUE(s.captures.empty() && s.capture_motion_frames.empty()) << where;
    EXPECT_FALSE(s.result_path || s.job_id) << where;
  };
  // Checks the end of a visit on the fields of the guest's choices and photos. The AI style is
  // left out, because a reset may fill it in again when the Event's first mode is AI with a single
  // style.
  auto visit_cleared = [](const guest::BoothSession& s, const std::string& where) {
    EXPECT_EQ(s.mode, s.config.first_mode) << where;
    EXPECT_FALSE(s.template_id || s.face_swap_type || s.face_swap_style || s.result_path || s.job_id) << where;
    EXPECT_TRUE(s.captures.empty() && s.capture_motion_frames.empty()) << where;
    EXPECT_EQ(s.shot_count, 0u) << where;
    EXPECT_FALSE(s.deferred_template) << where;
  };
  // Fills in each field that visit_cleared expects to be emptied, so a field that a reset or
  // restart forgets shows up.
  auto dirty = [&](guest::BoothSession& s) {
    leftovers(s);
    s.template_id = "t1";
    s.face_swap_type = "male";
    s.face_swap_style = std::pair<std::string, std::string>("u1", "s1");
    s.shot_count = 3;
    s.deferred_template = true;
  };
  // The Event's first phase decides which reset row applies, so it is set together with the
  // leftovers. The returned function copies p, which is gone by the time it runs.
  auto first_phase = [&](BoothPhase p) {
    return [=](guest::BoothSession& s) {
      dirty(s);
      s.config.first_phase = p;
    };
  };
  // This operation returns nothing, so the wrapper returns a default outcome, which reads as "ok".
  // The drivers for other operations without a result do the same.
  auto reset = [](auto& s) {
    guest::reset_booth_session(s);
    return guest::Outcome{};
  };
  using E = GuestEvent;
  using S = GuestStep;
  // The entries follow Driver's field order. They name no starting steps: the loop further down
  // works these out from the table. A new row in the table needs an entry here, or the check that
  // each row is driven fails.
  std::vector<Driver> drivers = {
      {"press_start",
       BoothMode::Photo,
       {{E::Start, S::ModeCards}},
       "",
       {},
       none,
       [](auto& s) {
         guest::press_start(s);
         return guest::Outcome{};
       }},
      {"leave_mode_cards",
       BoothMode::Photo,
       {{E::LeaveModeCards, S::Welcome}},
       "",
       {},
       none,
       [](auto& s) {
         guest::leave_mode_cards(s);
         return guest::Outcome{};
       }},
      {"select_booth_mode(photo)",
       BoothMode::Photo,
       {{E::ChooseMode, S::Templates}},
       "mode can only be changed at the start",
       {},
       none,
       [](auto& s) { return guest::select_booth_mode(s, BoothMode::Photo); }},
      {"select_booth_mode(ai)",
       BoothMode::Photo,
       {{E::ChooseMode, S::AiStyles}},
       "mode can only be changed at the start",
       {},
       none,
       [](auto& s) { return guest::select_booth_mode(s, BoothMode::Ai); }},
      {"select_booth_mode(faceswap)",
       BoothMode::Photo,
       {{E::ChooseMode, S::FaceSwapTypes}},
       "mode can only be changed at the start",
       {},
       none,
       [](auto& s) { return guest::select_booth_mode(s, BoothMode::FaceSwap); }},
      {"select_booth_mode(horoscope)",
       BoothMode::Photo,
       {{E::ChooseMode, S::Horoscope}},
       "mode can only be changed at the start",
       {},
       none,
       [](auto& s) { return guest::select_booth_mode(s, BoothMode::Horoscope); }},
      {"choose_ai_style",
       BoothMode::Ai,
       {{E::ChooseAiStyle, S::Templates}},
       "AI style is not available",
       {{BoothMode::Photo, "AI style is not available"}},
       none,
       [](auto& s) { return guest::choose_ai_style(s, "pixar"); }},
      {"choose_face_swap_type",
       BoothMode::FaceSwap,
       {{E::ChooseFaceSwapType, S::Templates}},
       "Face Swap type is not available",
       {{BoothMode::Photo, "Face Swap type is not available"}},
       none,
       [](auto& s) { return guest::choose_face_swap_type(s, "male"); }},
      {"choose_face_swap_style",
       BoothMode::FaceSwap,
       {{E::ChooseFaceSwapStyle, S::Capture}},
       "Face Swap Style is not available",
       {{BoothMode::Photo, "Face Swap Style is not available"}},
       [&](auto& s) {
         // The leftovers show that the camera is cleared, and the type must be there because the
         // style is checked against it; here both are "male".
         leftovers(s);
         s.face_swap_type = "male";
       },
       [](auto& s) { return guest::choose_face_swap_style(s, "u1", "s1", "male"); },
       fresh_camera},
      {"choose_horoscope_card",
       BoothMode::Horoscope,
       {{E::ChooseHoroscopeCard, S::Capture}},
       "Horoscope card choice is not active",
       {{BoothMode::Photo, "Horoscope card choice is not active"}},
       leftovers,
       [](auto& s) { return guest::choose_horoscope_card(s); },
       fresh_camera},
      {"choose_template",
       BoothMode::Photo,
       {{E::ChooseTemplate, S::Capture}},
       "Template selection is not active",
       {{BoothMode::FaceSwap, "Choose a Face Swap Style instead"}},
       leftovers,
       [](auto& s) { return guest::choose_template(s, "t1", 2); },
       fresh_camera},
      {"start_deferred_capture",
       BoothMode::Photo,
       {{E::StartDeferredCapture, S::Capture}},
       "Deferred Template capture is not available",
       {{BoothMode::Animated, "Deferred Template capture is not available"}},
       leftovers,
       [](auto& s) { return guest::start_deferred_capture(s, "t1", 2); },
       fresh_camera},
      {"record_capture(last deferred)",
       BoothMode::Photo,
       {{E::LastDeferredPhoto, S::ResultTemplate}},
       "capture is not expected now",
       {},
       [&](auto& s) {
         // With one of two photos taken, the next is the last. The deferred flag then leads it to
         // the late Template choice and not to a composed result.
         photos(2, 1)(s);
         s.deferred_template = true;
       },
       [](auto& s) { return guest::record_capture(s, "jpeg", std::nullopt, {}); }},
      {"record_capture(composed)",
       BoothMode::Photo,
       {{E::PhotoComposed, S::Processing}, {E::ResultReady, S::Result}},
       "capture is not expected now",
       {},
       photos(2, 1),
       [&](auto& s) { return guest::record_capture(s, "jpeg", file, {}); },
       [&](const auto& s, const std::string& where) { EXPECT_EQ(s.result_path, file) << where; }},
      {"record_ai_capture",
       BoothMode::Ai,
       {{E::FinalJobCapture, S::Processing}},
       "AI capture is not expected now",
       {{BoothMode::Photo, "AI capture is not expected now"}},
       photos(2, 1),
       [&](auto& s) { return guest::record_ai_capture(s, "jpeg", job); }},
      {"record_video_ai_capture",
       BoothMode::ReviewAi,
       {{E::FinalJobCapture, S::Processing}},
       "Video AI capture is not expected now",
       {{BoothMode::Photo, "Video AI capture is not expected now"}},
       photos(2, 1),
       [&](auto& s) { return guest::record_video_ai_capture(s, "jpeg", job); }},
      {"record_face_swap_capture",
       BoothMode::FaceSwap,
       {{E::FinalJobCapture, S::Processing}},
       "Face Swap capture is not expected now",
       {{BoothMode::Photo, "Face Swap capture is not expected now"}},
       styled,
       [&](auto& s) { return guest::record_face_swap_capture(s, "jpeg", job); }},
      {"record_horoscope_capture",
       BoothMode::Horoscope,
       {{E::FinalJobCapture, S::Processing}},
       "Horoscope capture is not expected now",
       {{BoothMode::Photo, "Horoscope capture is not expected now"}},
       photos(1, 0),
       [&](auto& s) { return guest::record_horoscope_capture(s, "jpeg", job); }},
      {"finish_animated_capture",
       BoothMode::Animated,
       {{E::StartRecording, S::Processing}},
       "Animated recording is not ready",
       {{BoothMode::Photo, "Animated recording is not ready"}},
       photos(1, 0),
       [](auto& s) { return guest::finish_animated_capture(s); }},
      {"choose_deferred_template",
       BoothMode::Photo,
       {{E::DeferredTemplateChosen, S::Processing}},
       "Template selection is not active",
       {{BoothMode::Animated, "Template selection is not active"}},
       [&](auto& s) {
         // Both photos are taken, which is just enough for the two-shot Template chosen in the
         // call.
         photos(2, 2)(s);
         s.deferred_template = true;
       },
       [](auto& s) { return guest::choose_deferred_template(s, "t2", 2); }},
      {"set_template_result",
       BoothMode::Photo,
       {{E::ResultReady, S::Result}},
       "Result is not expected now",
       {{BoothMode::Ai, "Result is not expected now"}},
       photos(1, 1),
       [&](auto& s) { return guest::set_template_result(s, file); }},
      {"set_ai_result",
       BoothMode::Ai,
       {{E::ResultReady, S::Result}},
       "AI Result is not ready",
       {{BoothMode::Photo, "AI Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_ai_result(s, file); }},
      {"set_face_swap_result",
       BoothMode::FaceSwap,
       {{E::ResultReady, S::Result}},
       "Face Swap Result is not ready",
       {{BoothMode::Photo, "Face Swap Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_face_swap_result(s, file); }},
      {"set_video_ai_result",
       BoothMode::ReviewAi,
       {{E::ResultReady, S::Result}},
       "Video AI Result is not ready",
       {{BoothMode::Photo, "Video AI Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_video_ai_result(s, file); }},
      {"set_horoscope_result",
       BoothMode::Horoscope,
       {{E::ResultReady, S::Result}},
       "Horoscope card is not ready",
       {{BoothMode::Photo, "Horoscope card is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_horoscope_result(s, file); }},
      {"finish_animated_recording(file)",
       BoothMode::Animated,
       {{E::ResultReady, S::Result}},
       "",
       {{BoothMode::Photo, ""}},
       photos(1, 0),
       [&](auto& s) {
         guest::finish_animated_recording(s, file);
         return guest::Outcome{};
       }},
      {"finish_animated_recording(none)",
       BoothMode::Animated,
       {{E::RecordingEmpty, S::Capture}},
       "",
       {{BoothMode::Photo, ""}},
       photos(1, 0),
       [&](auto& s) {
         // No file takes the guarded route back to Capture; the driver above gives a file and ends
         // in Result from the same operation.
         guest::finish_animated_recording(s, std::nullopt);
         return guest::Outcome{};
       },
       [](const auto& s, const std::string& where) { EXPECT_FALSE(s.result_path) << where; }},
      {"retake_face_swap",
       BoothMode::FaceSwap,
       {{E::RetakeFaceSwap, S::Capture}},
       "Face Swap retake is not available",
       {{BoothMode::Photo, "Face Swap retake is not available"}},
       [&](auto& s) {
         // The state while a job is running: a style, its one photo and the job id.
         styled(s);
         s.captures = {"jpeg"};
         s.job_id = job;
       },
       [](auto& s) { return guest::retake_face_swap(s); },
       [&](const auto& s, const std::string& where) {
         fresh_camera(s, where);
         // The style and its single shot must survive the clearing, or the camera would have
         // nothing to take the photo for.
         EXPECT_TRUE(s.face_swap_style && s.shot_count == 1) << where;
       }},
      {"step_back(horoscope)",
       BoothMode::Horoscope,
       {{E::StepBack, S::Horoscope}},
       "",
       {},
       dirty,
       [](auto& s) {
         guest::step_back(s);
         return guest::Outcome{};
       }},
      {"step_back(photo)",
       BoothMode::Photo,
       {{E::StepBack, S::Templates}},
       "",
       {},
       dirty,
       [](auto& s) {
         guest::step_back(s);
         return guest::Outcome{};
       },
       [](const auto& s, const std::string& where) {
         // Going back to the Template choice undoes what was decided there or later. The face swap
         // type was chosen one screen earlier, so it stays, even in this photo session where it is
         // only a leftover.
         EXPECT_FALSE(s.template_id || s.face_swap_style || s.deferred_template) << where;
         EXPECT_EQ(s.shot_count, 0u) << where;
         EXPECT_EQ(s.face_swap_type, "male") << where << ": the type stays";
       }},
      {"step_back(faceswap)",
       BoothMode::FaceSwap,
       {{E::StepBack, S::FaceSwapTypes}},
       "",
       {},
       [](auto& s) { s.face_swap_type = "male"; },
       [](auto& s) {
         guest::step_back(s);
         return guest::Outcome{};
       },
       [](const auto& s, const std::string& where) { EXPECT_FALSE(s.face_swap_type) << where; }},
      {"step_back(ai)",
       BoothMode::Ai,
       {{E::StepBack, S::AiStyles}},
       "",
       {},
       [](auto& s) { s.ai_style = "pixar"; },
       [](auto& s) {
         // This needs an Event with at least two AI styles, as session_in gives. With one style
         // there is no style screen to return to and the session would restart.
         guest::step_back(s);
         return guest::Outcome{};
       },
       [](const auto& s, const std::string& where) { EXPECT_EQ(s.ai_style, "pixar") << where; }},
      {"step_back(restart)",
       BoothMode::Photo,
       {{E::StepBack, S::Welcome}},
       "",
       {},
       dirty,
       [](auto& s) {
         guest::step_back(s);
         return guest::Outcome{};
       },
       visit_cleared},
      {"reset(home, started)",
       BoothMode::Animated,
       {{E::Reset, S::ModeCards}},
       "",
       {},
       first_phase(BoothPhase::Home),
       reset,
       visit_cleared},
      {"reset(home)",
       BoothMode::Animated,
       {{E::Reset, S::Welcome}},
       "",
       {},
       first_phase(BoothPhase::Home),
       reset,
       visit_cleared},
      {"reset(ai styles)",
       BoothMode::Animated,
       {{E::Reset, S::AiStyles}},
       "",
       {},
       first_phase(BoothPhase::AiStyles),
       reset,
       visit_cleared},
      {"reset(face swap types)",
       BoothMode::Animated,
       {{E::Reset, S::FaceSwapTypes}},
       "",
       {},
       first_phase(BoothPhase::FaceSwapTypes),
       reset,
       visit_cleared},
      {"reset(horoscope)",
       BoothMode::Animated,
       {{E::Reset, S::Horoscope}},
       "",
       {},
       first_phase(BoothPhase::Horoscope),
       reset,
       visit_cleared},
      {"reset(templates)",
       BoothMode::Animated,
       {{E::Reset, S::Templates}},
       "",
       {},
       first_phase(BoothPhase::Templates),
       reset,
       visit_cleared},
      {"restart",
       BoothMode::Animated,
       {{E::Restart, S::Welcome}},
       "",
       {},
       dirty,
       [](auto& s) {
         guest::restart_booth_session(s);
         return guest::Outcome{};
       },
       visit_cleared},
  };
  // A mode's own choice step that no operation above names (a mode added later) is driven by the
  // flow's own operations for such a step.
  for (const mode_identity::Identity& m : mode_identity::kModes) {
    if (!mode_identity::is_choice_step(m.first_step)) continue;
    const GuestStep at = guest::step_of(m.first_step);
    // Skips a mode whose choice step some driver already enters. The list grows inside this loop,
    // so two modes that share a first step add their drivers once.
    if (std::ranges::any_of(drivers, [&](const Driver& d) { return d.rows.front() == std::pair{E::ChooseMode, at}; }))
      continue;
    const BoothPhase after = mode_identity::step_after_choice(m.first_step);
    const std::string id(m.id);
    // The mode is copied into the function, because m changes with each round and the call happens
    // after the loop.
    auto choose = [mode = m.mode](auto& s) { return guest::select_booth_mode(s, mode); };
    drivers.push_back({"select_booth_mode(" + id + ")",
                       BoothMode::Photo,
                       {{E::ChooseMode, at}},
                       "mode can only be changed at the start",
                       {},
                       none,
                       choose});
    // When the choice leads straight to the camera, the session starts with leftovers and must
    // arrive with a fresh camera; otherwise there is nothing to clear or check. The casts give
    // both arms of each conditional one type, which two different lambdas would not have.
    drivers.push_back({"make_mode_choice(" + id + ")",
                       m.mode,
                       {{guest::choice_made(m.first_step), guest::step_of(after)}},
                       "mode choice is not active",
                       {{BoothMode::Photo, "mode choice is not active"}},
                       after == BoothPhase::Capture ? Prep(leftovers) : Prep(none),
                       [](auto& s) { return guest::make_mode_choice(s); },
                       after == BoothPhase::Capture ? Check(fresh_camera) : Check(nullptr)});
    drivers.push_back({"step_back(" + id + ")", m.mode, {{E::StepBack, at}}, "", {}, dirty, [](auto& s) {
                         guest::step_back(s);
                         return guest::Outcome{};
                       }});
    // The Event is made to open on this mode's own step, so the reset must land there instead of
    // on Home.
    drivers.push_back({"reset(" + id + ")",
                       BoothMode::Animated,
                       {{E::Reset, at}},
                       "",
                       {},
                       first_phase(m.first_step),
                       reset,
                       visit_cleared});
  }
  const auto table = guest::guest_flow_table();
  // Each row has an operation here, and each operation here takes rows of the table.
  std::set<const GuestTransition*> driven;
  for (const Driver& d : drivers)
    for (const auto& [event, to] : d.rows) {
      const GuestTransition* row = row_of(event, to);
      // This has to stop the test: the main loop below uses the row of each driver without
      // checking it for null.
      ASSERT_NE(row, nullptr) << d.op << ": " << guest::event_name(event) << " -> " << guest::step_name(to);
      // Rows are collected by address and compared with those of the table read above, so both
      // reads must refer to the same stored rows.
      driven.insert(row);
    }
  for (const GuestTransition& row : table) EXPECT_TRUE(driven.contains(&row)) << row_name(row) << " is not driven";

  // Every mode that shares the mode cards with others is on.
  std::vector<BoothMode> shared;
  for (const mode_identity::Identity& m : mode_identity::kModes)
    if (!m.alone) shared.push_back(m.mode);
  auto session_in = [&](const Driver& d, BoothMode mode, GuestStep step) {
    // Two styles keep the AI style screen in the flow, since a single one would be chosen
    // automatically.
    auto s = started(config(shared, {"pixar", "anime-portrait"}));
    // The mode is written directly and not selected, so that any mode can be combined with any
    // step. The step is set last, after the preparation has filled in the fields.
    s.mode = mode;
    d.prepare(s);
    put_on(s, step);
    return s;
  };
  for (const Driver& d : drivers) {
    const GuestTransition& first = *row_of(d.rows.front().first, d.rows.front().second);
    for (GuestStep step : all_steps()) {
      // The steps this row is taken from: those it leaves that no earlier unguarded row of its
      // event takes; a step that only another guarded row leaves belongs to another driver.
      bool taken = first.from.contains(step), any_row = false;
      // Looks at the rows of the same event in table order and stops at this driver's own row. An
      // earlier row without a guard takes the step away. An earlier guarded row does not, so the
      // driver's preparation must make that guard fail and its own row's guard hold.
      for (const GuestTransition& row : table) {
        if (row.event != first.event || !row.from.contains(step)) continue;
        any_row = true;
        if (&row == &first) break;
        if (!row.guard) taken = false;
      }
      auto s = session_in(d, d.mode, step);
      // Taken after the preparation, so a refusal is compared with a session full of leftovers and
      // not with an empty one.
      const std::string before = snapshot(s);
      const std::string got = refusal(d.call(s));
      const std::string where = std::string(d.op) + " on " + std::string(guest::step_name(step));
      // There are three cases. A step the row takes must be accepted; a step no row of the event
      // leaves must be refused without change; a step that only other rows of the event take is
      // passed over here.
      if (taken) {
        EXPECT_EQ(got, "ok") << where;
        // The last row's step is the end of the call. For the composed photo that is Result, with
        // Processing already passed.
        EXPECT_EQ(guest::step_name(guest::current_step(s)), guest::step_name(d.rows.back().second)) << where;
        if (d.check) d.check(s, where);
      } else if (!any_row) {
        // An operation with an empty refusal text ignores a wrong step, so it reads as "ok"; the
        // unchanged snapshot is then the proof that it did nothing.
        EXPECT_EQ(got, d.refusal.empty() ? "ok" : std::string(d.refusal)) << where;
        EXPECT_EQ(snapshot(s), before) << where << " changed the session";
      }
    }
    if (d.wrong_mode) {
      // Finds a step the row does leave, so the mode is the only thing wrong. The search needs a
      // row that leaves at least one step, which TableIsSound checks.
      GuestStep step = GuestStep::Welcome;
      while (!first.from.contains(step)) step = static_cast<GuestStep>(static_cast<int>(step) + 1);
      auto s = session_in(d, d.wrong_mode->first, step);
      const std::string before = snapshot(s);
      const std::string got = refusal(d.call(s));
      const std::string where = std::string(d.op) + " in mode " + std::string(guest::mode_id(d.wrong_mode->first));
      EXPECT_EQ(got, d.wrong_mode->second.empty() ? "ok" : std::string(d.wrong_mode->second)) << where;
      EXPECT_EQ(snapshot(s), before) << where << " changed the session";
    }
  }
}

// The visits each mode makes, event by event, through the operations (phase numbers as the booth
// shows them).
TEST(GuestFlow, NormalVisitOfEachMode) {
  test_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "result.png";
  std::ofstream(file) << "x";
  // One session serves all the visits below, so anything an earlier visit leaves behind can show
  // up in a later one. Two AI styles make the style screen part of the AI visit.
  auto s = started(config({BoothMode::Photo, BoothMode::Ai, BoothMode::Animated, BoothMode::FaceSwap,
                           BoothMode::ReviewAi, BoothMode::Horoscope},
                          {"pixar", "anime-portrait"}));
  std::string path;
  // Adds a space and the step's name, which is why each expected path begins with a space.
  auto step = [&] { path += " " + std::string(guest::step_name(guest::current_step(s))); };
  // Plays the part common to all visits: restart, start, choose the mode. The path is cleared
  // after the restart and the welcome screen is noted first, so it covers this visit alone.
  auto visit = [&](BoothMode mode, const std::function<void()>& steps) {
    guest::restart_booth_session(s);
    path.clear();
    step();
    guest::press_start(s);
    step();
    EXPECT_TRUE(guest::select_booth_mode(s, mode));
    step();
    steps();
    return path;
  };
  // The step is noted even when the operation was refused, so a refusal also shows in the path as
  // a repeated step.
  auto ok = [&](const guest::Outcome& o) {
    EXPECT_TRUE(o) << refusal(o);
    step();
  };
  EXPECT_EQ(visit(BoothMode::Photo,
                  [&] {
                    ok(guest::choose_template(s, "t1", 1));
                    // With one shot this is the last photo, and the file makes it composed.
                    // Processing is entered and left within the call, so the path goes from
                    // Capture to Result.
                    ok(guest::record_capture(s, "1", file, {}));
                  }),
            " Welcome ModeCards Templates Capture Result");
  EXPECT_EQ(visit(BoothMode::Photo,
                  [&] {
                    // The same mode with the Template chosen late: the photo leads to
                    // ResultTemplate, and Processing is now visible because the result arrives in
                    // a separate call.
                    ok(guest::start_deferred_capture(s, "t1", 1));
                    ok(guest::record_capture(s, "1", std::nullopt, {}));
                    ok(guest::choose_deferred_template(s, "t2", 1));
                    ok(guest::set_template_result(s, file));
                  }),
            " Welcome ModeCards Templates Capture ResultTemplate Processing Result");
  const std::string job = uuid::new_v4();
  EXPECT_EQ(visit(BoothMode::Ai,
                  [&] {
                    ok(guest::choose_ai_style(s, "pixar"));
                    ok(guest::choose_template(s, "t1", 1));
                    ok(guest::record_ai_capture(s, "1", job));
                    ok(guest::set_ai_result(s, file));
                  }),
            " Welcome ModeCards AiStyles Templates Capture Processing Result");
  EXPECT_EQ(visit(BoothMode::Animated,
                  [&] {
                    ok(guest::choose_template(s, "t1", 1));
                    ok(guest::finish_animated_capture(s));
                    // This call returns nothing to pass to ok, so the step is noted by hand. The
                    // missing file sends the guest back to the camera, and the second recording
                    // succeeds.
                    guest::finish_animated_recording(s, std::nullopt);
                    step();
                    ok(guest::finish_animated_capture(s));
                    guest::finish_animated_recording(s, file);
                    step();
                  }),
            " Welcome ModeCards Templates Capture Processing Capture Processing Result");
  EXPECT_EQ(visit(BoothMode::FaceSwap,
                  [&] {
                    ok(guest::choose_face_swap_type(s, "female"));
                    ok(guest::choose_face_swap_style(s, "u1", "s1", "female"));
                    ok(guest::record_face_swap_capture(s, "1", job));
                    // The retake puts a second Capture and Processing into the path without
                    // returning to the type or style choice.
                    ok(guest::retake_face_swap(s));
                    ok(guest::record_face_swap_capture(s, "1", job));
                    ok(guest::set_face_swap_result(s, file));
                  }),
            " Welcome ModeCards FaceSwapTypes Templates Capture Processing Capture Processing Result");
  EXPECT_EQ(visit(BoothMode::ReviewAi,
                  [&] {
                    ok(guest::choose_template(s, "t1", 1));
                    ok(guest::record_video_ai_capture(s, "1", job));
                    ok(guest::set_video_ai_result(s, file));
                  }),
            " Welcome ModeCards Templates Capture Processing Result");
  EXPECT_EQ(visit(BoothMode::Horoscope,
                  [&] {
                    // The card choice leads straight to the camera, so this path has no Templates
                    // step.
                    ok(guest::choose_horoscope_card(s));
                    ok(guest::record_horoscope_capture(s, "1", job));
                    ok(guest::set_horoscope_result(s, file));
                  }),
            " Welcome ModeCards Horoscope Capture Processing Result");
  // The end of a visit: a restart shows the welcome screen, a reset of a several-mode Event the
  // mode cards the guest left.
  guest::reset_booth_session(s);
  EXPECT_EQ(guest::current_step(s), GuestStep::ModeCards);
  guest::leave_mode_cards(s);
  EXPECT_EQ(guest::current_step(s), GuestStep::Welcome);
}

// Step back from every (mode, phase) the booth can show, and what it keeps.
TEST(GuestSessionTable, StepBack) {
  // One starting point and where going back must lead. An empty kept stands for a full restart;
  // otherwise it is the whole snapshot expected afterwards.
  struct Row {
    BoothMode mode;
    BoothPhase from;
    std::size_t ai_styles;
    BoothPhase to;
    std::string kept;  // fields that survive, in the snapshot's terms
  };
  // The number of AI styles changes the answer: from Templates in AI mode, two styles lead back to
  // AiStyles, while one leads Home because no style screen was shown.
  const Row rows[] = {
      {BoothMode::Photo, BoothPhase::Capture, 2, BoothPhase::Templates, "photo|Templates|0/0|-|-|-|-|-|-|0|"},
      {BoothMode::Ai, BoothPhase::Capture, 2, BoothPhase::Templates, "ai|Templates|0/0|-|pixar|-|-|-|-|0|"},
      {BoothMode::FaceSwap, BoothPhase::Capture, 2, BoothPhase::Templates, "faceswap|Templates|0/0|-|-|male|-|-|-|0|"},
      {BoothMode::Horoscope, BoothPhase::Capture, 2, BoothPhase::Horoscope, "horoscope|Horoscope|0/0|-|-|-|-|-|-|0|"},
      {BoothMode::FaceSwap, BoothPhase::Templates, 2, BoothPhase::FaceSwapTypes,
       "faceswap|FaceSwapTypes|0/0|-|-|-|-|-|-|0|"},
      {BoothMode::Ai, BoothPhase::Templates, 2, BoothPhase::AiStyles, "ai|AiStyles|0/0|-|pixar|-|-|-|-|0|"},
      {BoothMode::Ai, BoothPhase::Templates, 1, BoothPhase::Home, ""},
      {BoothMode::Photo, BoothPhase::Templates, 2, BoothPhase::Home, ""},
      {BoothMode::Ai, BoothPhase::AiStyles, 2, BoothPhase::Home, ""},
      {BoothMode::FaceSwap, BoothPhase::FaceSwapTypes, 2, BoothPhase::Home, ""},
      {BoothMode::Horoscope, BoothPhase::Horoscope, 2, BoothPhase::Home, ""},
      {BoothMode::Photo, BoothPhase::ResultTemplate, 2, BoothPhase::Home, ""},
      {BoothMode::Photo, BoothPhase::Home, 2, BoothPhase::Home, ""},
      {BoothMode::Photo, BoothPhase::Result, 2, BoothPhase::Home, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> styles = {"pixar", "anime-portrait"};
    // Cuts the list to the row's number, so one style leaves pixar, the one the session is given
    // below.
    styles.resize(row.ai_styles);
    auto s = started(config({BoothMode::Photo, BoothMode::Ai, BoothMode::FaceSwap, BoothMode::Horoscope}, styles));
    // The visit is built by writing fields, which allows each pair of mode and phase without
    // playing the steps before it.
    s.mode = row.mode;
    s.phase = row.from;
    s.ai_style = row.mode == BoothMode::Ai ? std::optional<std::string>("pixar") : std::nullopt;
    s.face_swap_type = row.mode == BoothMode::FaceSwap ? std::optional<std::string>("male") : std::nullopt;
    // On the Template choice nothing of this has been decided yet. All other starting points get
    // the full set, so the snapshot shows what going back must clear.
    if (row.from != BoothPhase::Templates) {  // what the visit holds from the capture on
      s.template_id = "t1";
      s.face_swap_style = std::pair<std::string, std::string>("u1", "s1");
      s.captures = {"a"};
      s.capture_motion_frames = {{}};
      s.result_path = "/r.png";
      s.job_id = uuid::new_v4();
      s.shot_count = 3;
      s.deferred_template = true;
    }
    guest::step_back(s);
    std::string where = std::string(guest::mode_id(row.mode)) + " from " + std::string(guest::phase_name(row.from));
    EXPECT_EQ(s.phase, row.to) << where;
    // A restart: the first mode, nothing chosen, nothing taken.
    EXPECT_EQ(snapshot(s), row.kept.empty() ? "photo|Welcome|0/0|-|-|-|-|-|-|0|" : row.kept) << where;
  }
}

// Reset lands on the Event's first step, restart always on the welcome screen; both clear the visit.
TEST(GuestSessionTable, ResetAndRestart) {
  // One kind of Event with the snapshot a reset must give. The first phase is written out for each
  // row, because config() does not derive it for Horoscope or for AI with two styles.
  struct Row {
    const char* name;
    std::vector<BoothMode> modes;
    std::vector<std::string> styles;
    BoothPhase first_phase;  // as the Event's booth entry gives it
    std::string reset;       // after a visit; as built a Home session shows its welcome screen
  };
  const Row rows[] = {
      {"several", {BoothMode::Photo, BoothMode::Ai}, {"pixar"}, BoothPhase::Home, "photo|ModeCards|0/0|-|-|-|-|-|-|0|"},
      {"photo", {BoothMode::Photo}, {}, BoothPhase::Templates, "photo|Templates|0/0|-|-|-|-|-|-|0|"},
      {"faceswap", {BoothMode::FaceSwap}, {}, BoothPhase::FaceSwapTypes, "faceswap|FaceSwapTypes|0/0|-|-|-|-|-|-|0|"},
      {"horoscope", {BoothMode::Horoscope}, {}, BoothPhase::Horoscope, "horoscope|Horoscope|0/0|-|-|-|-|-|-|0|"},
      {"ai_one_style", {BoothMode::Ai}, {"pixar"}, BoothPhase::Templates, "ai|Templates|0/0|-|pixar|-|-|-|-|0|"},
      {"ai_two_styles",
       {BoothMode::Ai},
       {"pixar", "comic-ink"},
       BoothPhase::AiStyles,
       "ai|AiStyles|0/0|-|-|-|-|-|-|0|"},
  };
  for (const Row& row : rows) {
    auto c = config(row.modes, row.styles);
    c.first_phase = row.first_phase;
    // The restart of started() is left out, since the state right after building is checked first.
    auto s = guest::new_booth_session(c);
    // Replaces the second part of a snapshot, the step. In photo|ModeCards|0/0 it starts at index
    // 6 and ends before the bar at 15, so those nine characters become Welcome. The text is taken
    // by value, so the row's own copy stays as it is.
    auto step_is = [](std::string text, std::string_view step) {
      const auto at = text.find('|') + 1;
      return text.replace(at, text.find('|', at) - at, step);
    };
    // Only an Event that opens on Home differs here: as built it shows Welcome, while a reset
    // shows ModeCards. All others are built in the state a reset gives.
    EXPECT_EQ(snapshot(s), row.first_phase == BoothPhase::Home ? step_is(row.reset, "Welcome") : row.reset)
        << row.name << ": as built";
    // Uses a mode and an AI style that none of the Events has. After a reset the mode must be the
    // Event's first, and the style either the only enabled one, pixar, or unset.
    auto dirty = [&] {
      s.mode = BoothMode::Animated;
      s.phase = BoothPhase::Result;
      s.template_id = "t1";
      s.ai_style = "other";
      s.face_swap_type = "male";
      s.face_swap_style = std::pair<std::string, std::string>("u1", "s1");
      s.captures = {"a", "b"};
      s.capture_motion_frames = {{}, {}};
      s.result_path = "/r.png";
      s.job_id = uuid::new_v4();
      s.shot_count = 2;
      s.deferred_template = true;
    };
    dirty();
    guest::reset_booth_session(s);
    EXPECT_EQ(snapshot(s), row.reset) << row.name << ": reset";
    // The reset has just cleared the session, so it is filled again; otherwise the restart would
    // have nothing to clear.
    dirty();
    guest::restart_booth_session(s);
    // The restart differs from the reset only in the step. An Event with a single AI style
    // therefore gets pixar back here as well.
    EXPECT_EQ(snapshot(s), step_is(row.reset, "Welcome")) << row.name << ": restart";
  }
}

// Each mode's own choice step before the camera, whatever the modes' table holds: the flow's rows
// for it come from the table, so a mode added there is driven here through the one operation any
// such mode uses to go on.
TEST(GuestFlow, ModeChoiceStepsFollowTheModesTable) {
  for (const mode_identity::Identity& id : mode_identity::kModes) {
    // These modes open on the shared Template choice and have no choice step of their own.
    if (id.first_step == BoothPhase::Templates) continue;
    const std::string where(id.id);
    // Two styles keep an AI mode on its style screen; with one it would skip the step this test is
    // about.
    auto s = started(config({BoothMode::Photo, id.mode}, {"pixar", "anime-portrait"}));
    ASSERT_TRUE(guest::select_booth_mode(s, id.mode)) << where;
    ASSERT_EQ(s.phase, id.first_step) << where;
    // Remains of an earlier try, placed before the choice so that entering the camera has
    // something to clear.
    s.captures = {"old"};
    s.job_id = uuid::new_v4();
    ASSERT_TRUE(guest::make_mode_choice(s)) << where;
    EXPECT_EQ(s.phase, id.after_choice) << where;
    if (id.after_choice == BoothPhase::Capture) {
      EXPECT_EQ(s.shot_count, 1u) << where << ": one photo, no Template to count them";
      EXPECT_TRUE(s.captures.empty() && !s.job_id) << where << ": a fresh camera";
    }
    guest::step_back(s);
    EXPECT_EQ(s.phase, id.first_step) << where << ": BACK returns to the choice";
    // Makes the mode's own step the Event's first, then puts the session on Result as at the end
    // of a visit. A reset with the original config would have gone Home.
    s.config.first_phase = id.first_step;
    s.phase = BoothPhase::Result;
    guest::reset_booth_session(s);
    EXPECT_EQ(s.phase, id.first_step) << where << ": a reset lands on the Event's first step";

    // Anywhere else, or in another mode, the operation refuses and changes nothing.
    for (std::size_t i = 0; i < guest::kGuestStepCount; ++i)
      for (BoothMode mode : {id.mode, BoothMode::Photo}) {
        const auto step = static_cast<GuestStep>(i);
        // This is the one combination the operation accepts, the right mode on its own choice
        // step, so it is left out of the refusals.
        if (mode == id.mode && guest::phase_of(step) == id.first_step) continue;
        s.mode = mode;
        s.phase = guest::phase_of(step);
        s.home_screen = step == GuestStep::ModeCards ? guest::HomeScreen::ModeCards : guest::HomeScreen::Welcome;
        // The fields left from the steps above stay in the session, and the snapshot shows that
        // the refusal touches none of those it covers.
        const std::string before = snapshot(s);
        EXPECT_EQ(refusal(guest::make_mode_choice(s)), "mode choice is not active")
            << where << " in " << guest::mode_id(mode) << " on " << guest::step_name(step);
        EXPECT_EQ(snapshot(s), before) << where;
      }
  }
}

}  // namespace
