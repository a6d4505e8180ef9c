/*
 * Drives the guest session's state machine through its free functions, with no screen or camera. A
 * test builds a BoothConfig, starts a session from it and makes the calls in the order a guest
 * would cause them, checking the phase and the exact refusal text on the way. The session is
 * changed in place, so each step relies on the ones before it. Refused calls stand between
 * accepted ones on purpose: the next valid step passes only if the refusal left the session
 * usable.
 */
#include "guest_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"
#include "uuid.h"

namespace {

using guest::BoothMode;
using guest::BoothPhase;

// With several modes the booth shows the chooser and begins at Home; with one it begins at
// Templates, or at FaceSwapTypes for Face Swap. The list must not be empty, because front() is
// read from it. Only templates t1 and t2 count as prepared, which is why t9 is refused further
// down.
guest::BoothConfig config(std::vector<BoothMode> modes, std::vector<std::string> styles = {}) {
  guest::BoothConfig c;
  c.event_id = "ev1";
  c.enabled_modes = modes;
  c.show_mode_chooser = modes.size() > 1;
  c.first_mode = modes.front();
  c.first_phase = modes.size() > 1 ? BoothPhase::Home : BoothPhase::Templates;
  if (modes.size() == 1 && modes[0] == BoothMode::FaceSwap) c.first_phase = BoothPhase::FaceSwapTypes;
  c.photo_template_ids = {"t1", "t2"};
  c.ai_styles = std::move(styles);
  return c;
}

// Restarting puts the session at Home even when a single mode is configured, so a test still has
// to select its mode first. Resetting differs: it goes to the configured first_phase.
guest::BoothSession started(guest::BoothConfig c) {
  auto s = guest::new_booth_session(std::move(c));
  guest::restart_booth_session(s);
  return s;
}

// An accepted call becomes "ok", so a comparison with a refusal text fails readably when the call
// went through by mistake.
std::string refusal(const guest::Outcome& o) { return o ? std::string("ok") : std::string(o.error()); }

// Tests the rule on bare pairs of phases, without a session. Processing may be entered from
// Capture and from Result, but not from Home.
TEST(GuestSession, TransitionRule) {
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Result, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Processing, BoothPhase::Queued));
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Result)), "invalid Booth transition");
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Home, BoothPhase::Processing)), "invalid Booth transition");
}

TEST(GuestSession, SingleFaceSwapModeResetsToTypeChoice) {
  auto s = started(config({BoothMode::FaceSwap}));
  EXPECT_EQ(s.phase, BoothPhase::Home);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::FaceSwap));
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
  EXPECT_EQ(refusal(guest::choose_face_swap_type(s, "robot")), "Face Swap type is not available");
  ASSERT_TRUE(guest::choose_face_swap_type(s, "couple"));
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 1)), "Choose a Face Swap Style instead");
  // The last argument has to fit the type chosen before: after "couple", a "male" style is refused
  // and a "couple" one accepted.
  EXPECT_EQ(refusal(guest::choose_face_swap_style(s, "u1", "s1", "male")), "Face Swap Style is not available");
  ASSERT_TRUE(guest::choose_face_swap_style(s, "u1", "s1", "couple"));
  // The capture carries a job id that must be a UUID. The refused call leaves the session waiting,
  // so the same capture with a proper id is taken next.
  EXPECT_EQ(refusal(guest::record_face_swap_capture(s, "jpeg", "not-a-uuid")), "Face Swap capture is not expected now");
  ASSERT_TRUE(guest::record_face_swap_capture(s, "jpeg", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  ASSERT_TRUE(guest::retake_face_swap(s));
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  // A retake drops the photo but keeps the style, so the guest needn't choose again.
  EXPECT_TRUE(s.face_swap_style);
  guest::reset_booth_session(s);
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
}

// Three sessions cover one, no and two enabled styles. A single style is chosen for the guest and
// the style screen skipped, none refuses the mode, and two lead to the AiStyles screen.
TEST(GuestSession, AiStylesAndReferencePhotos) {
  auto one = started(config({BoothMode::Ai, BoothMode::Photo}, {"pixar"}));
  ASSERT_TRUE(guest::select_booth_mode(one, BoothMode::Ai));
  EXPECT_EQ(one.phase, BoothPhase::Templates);
  EXPECT_EQ(one.ai_style.value(), "pixar");
  guest::step_back(one);
  EXPECT_EQ(one.phase, BoothPhase::Home);

  auto none = started(config({BoothMode::Ai, BoothMode::Photo}));
  EXPECT_EQ(refusal(guest::select_booth_mode(none, BoothMode::Ai)), "No AI styles are enabled");
  EXPECT_EQ(refusal(guest::select_booth_mode(none, BoothMode::Horoscope)), "mode is not enabled for this Event");

  auto c = config({BoothMode::Ai, BoothMode::Photo}, {"realistic", "pixar"});
  c.reference_ready = {true, true};
  auto s = started(c);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Ai));
  EXPECT_EQ(s.phase, BoothPhase::AiStyles);
  ASSERT_TRUE(guest::choose_ai_style(s, "realistic"));
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 3)), "Reference Photo and People count required for every Action");
  // Only the entries for the template's own shots count. With 3 shots, the two entries set earlier
  // are too few; here the first three are true, and the false fourth does no harm.
  s.config.reference_ready = {true, true, true, false};
  ASSERT_TRUE(guest::choose_template(s, "t1", 3));
  // The job id belongs to the last capture alone: of 3 shots, the first two must come without one
  // and the third must bring a valid UUID.
  ASSERT_TRUE(guest::record_ai_capture(s, "a", std::nullopt));
  EXPECT_EQ(refusal(guest::record_ai_capture(s, "b", uuid::new_v4())), "Final AI capture must be stored before continuing");
  ASSERT_TRUE(guest::record_ai_capture(s, "b", std::nullopt));
  EXPECT_EQ(refusal(guest::record_ai_capture(s, "c", "abc")), "Invalid AI Processing job");
  ASSERT_TRUE(guest::record_ai_capture(s, "c", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  EXPECT_EQ(refusal(guest::set_ai_result(s, "/no/such/file.png")), "AI Result is not ready");
  test_support::TempDir dir;
  std::ofstream(dir.path() / "r.png") << "x";
  ASSERT_TRUE(guest::set_ai_result(s, dir.path() / "r.png"));
  EXPECT_EQ(s.phase, BoothPhase::Result);
}

TEST(GuestSession, PhotoSessionEndsInResultAtTheLastCapture) {
  auto s = started(config({BoothMode::Photo, BoothMode::Animated}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Photo));
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 0)), "Template shot count is invalid");
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 33)), "Template shot count is invalid");
  EXPECT_EQ(refusal(guest::choose_template(s, "t9", 3)), "Template is not prepared for this Event");
  ASSERT_TRUE(guest::choose_template(s, "t1", 3));
  EXPECT_EQ(refusal(guest::retake_last_capture(s)), "no captured photo to retake");
  ASSERT_TRUE(guest::record_capture(s, "1", std::nullopt, {}));
  ASSERT_TRUE(guest::record_capture(s, "2", std::nullopt, {}));
  // The retake takes the count from 2 back to 1, so the next capture is again the second and the
  // one after it the final one.
  ASSERT_TRUE(guest::retake_last_capture(s));
  ASSERT_TRUE(guest::record_capture(s, "2", std::nullopt, {}));
  // The final capture must bring the path of the saved Result. Without it the call is refused and
  // the photo isn't kept, so the count stays at 2.
  EXPECT_EQ(refusal(guest::record_capture(s, "3", std::nullopt, {})), "final capture must be saved first");
  EXPECT_EQ(s.captures.size(), 2u);
  ASSERT_TRUE(guest::record_capture(s, "3", std::filesystem::path("/r/result.png"), {}));
  EXPECT_EQ(s.phase, BoothPhase::Result);
  EXPECT_EQ(refusal(guest::record_capture(s, "4", std::nullopt, {})), "capture is not expected now");
}

TEST(GuestSession, DeferredTemplateKeepsTheFirstPhotos) {
  auto s = started(config({BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Photo));
  ASSERT_TRUE(guest::start_deferred_capture(s, "t1", 4));
  EXPECT_EQ(refusal(guest::record_capture(s, "1", std::filesystem::path("/r.png"), {})),
            "deferred Template capture must not compose yet");
  for (int i = 1; i <= 4; ++i) {
    // The red byte carries the capture's number, so the check below can tell that the motion
    // frames kept are those of the photos kept: the second must hold 2.
    RgbaFrame f{1, 1, {std::uint8_t(i), 0, 0, 255}};
    ASSERT_TRUE(guest::record_capture(s, std::to_string(i), std::nullopt, {f}));
  }
  EXPECT_EQ(s.phase, BoothPhase::ResultTemplate);
  // Four photos were taken, so a template of 5 shots can't be filled. One of 2 shots keeps photos
  // 1 and 2 with their frames and drops the rest.
  EXPECT_EQ(refusal(guest::choose_deferred_template(s, "t2", 5)), "Not enough captured photos for this Template");
  ASSERT_TRUE(guest::choose_deferred_template(s, "t2", 2));
  EXPECT_EQ(s.captures, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(s.capture_motion_frames.size(), 2u);
  EXPECT_EQ(s.capture_motion_frames[1][0].rgba[0], 2);
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  ASSERT_TRUE(guest::set_template_result(s, "/r/result.png"));
  EXPECT_EQ(s.phase, BoothPhase::Result);
  EXPECT_FALSE(s.deferred_template);
}

TEST(GuestSession, AnimatedRecordingWithoutFileGoesBackToCapture) {
  auto s = started(config({BoothMode::Animated, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Animated));
  EXPECT_EQ(refusal(guest::finish_animated_capture(s)), "Animated recording is not ready");
  ASSERT_TRUE(guest::choose_template(s, "t1", 1));
  ASSERT_TRUE(guest::finish_animated_capture(s));
  // Without a file the recording has failed: the guest returns to Capture and no result path is
  // left behind.
  guest::finish_animated_recording(s, std::nullopt);
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  EXPECT_FALSE(s.result_path);
}

TEST(GuestSession, StepBackRestartsFromChoiceScreens) {
  for (BoothMode m : {BoothMode::FaceSwap, BoothMode::Horoscope}) {
    auto s = started(config({m, BoothMode::Photo}));
    ASSERT_TRUE(guest::select_booth_mode(s, m));
    guest::step_back(s);
    EXPECT_EQ(s.phase, BoothPhase::Home) << guest::mode_id(m);
  }
  // One step further in, going back leads to the mode's own first screen, not to Home.
  auto h = started(config({BoothMode::Horoscope, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(h, BoothMode::Horoscope));
  ASSERT_TRUE(guest::choose_horoscope_card(h));
  guest::step_back(h);
  EXPECT_EQ(h.phase, BoothPhase::Horoscope);
  EXPECT_EQ(guest::phase_name(BoothPhase::Queued), "Queued");
}

}  // namespace
