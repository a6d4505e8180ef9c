#include "booth/guest_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/uuid.h"
#include "test_support.h"

namespace {

using guest::BoothMode;
using guest::BoothPhase;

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

guest::BoothSession started(guest::BoothConfig c) {
  auto s = guest::new_booth_session(std::move(c));
  guest::restart_booth_session(s);
  return s;
}

std::string refusal(const guest::Outcome& o) { return o ? std::string("ok") : std::string(o.error()); }

TEST(GuestSession, TransitionRule) {
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Result, BoothPhase::Processing));
  EXPECT_TRUE(guest::check_phase_transition(BoothPhase::Processing, BoothPhase::Queued));
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Capture, BoothPhase::Result)),
            "invalid Booth transition");
  EXPECT_EQ(refusal(guest::check_phase_transition(BoothPhase::Home, BoothPhase::Processing)),
            "invalid Booth transition");
}

TEST(GuestSession, SingleFaceSwapModeResetsToTypeChoice) {
  auto s = started(config({BoothMode::FaceSwap}));
  EXPECT_EQ(s.phase, BoothPhase::Home);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::FaceSwap));
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
  EXPECT_EQ(refusal(guest::choose_face_swap_type(s, "robot")), "Face Swap type is not available");
  ASSERT_TRUE(guest::choose_face_swap_type(s, "couple"));
  EXPECT_EQ(refusal(guest::choose_template(s, "t1", 1)), "Choose a Face Swap Style instead");
  EXPECT_EQ(refusal(guest::choose_face_swap_style(s, "u1", "s1", "male")), "Face Swap Style is not available");
  ASSERT_TRUE(guest::choose_face_swap_style(s, "u1", "s1", "couple"));
  EXPECT_EQ(refusal(guest::record_face_swap_capture(s, "jpeg", "not-a-uuid")), "Face Swap capture is not expected now");
  ASSERT_TRUE(guest::record_face_swap_capture(s, "jpeg", uuid::new_v4()));
  EXPECT_EQ(s.phase, BoothPhase::Processing);
  ASSERT_TRUE(guest::retake_face_swap(s));
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  EXPECT_TRUE(s.face_swap_style);
  guest::reset_booth_session(s);
  EXPECT_EQ(s.phase, BoothPhase::FaceSwapTypes);
}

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
  s.config.reference_ready = {true, true, true, false};
  ASSERT_TRUE(guest::choose_template(s, "t1", 3));
  ASSERT_TRUE(guest::record_ai_capture(s, "a", std::nullopt));
  EXPECT_EQ(refusal(guest::record_ai_capture(s, "b", uuid::new_v4())),
            "Final AI capture must be stored before continuing");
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
  ASSERT_TRUE(guest::retake_last_capture(s));
  ASSERT_TRUE(guest::record_capture(s, "2", std::nullopt, {}));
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
    RgbaFrame f{1, 1, {std::uint8_t(i), 0, 0, 255}};
    ASSERT_TRUE(guest::record_capture(s, std::to_string(i), std::nullopt, {f}));
  }
  EXPECT_EQ(s.phase, BoothPhase::ResultTemplate);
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
  auto h = started(config({BoothMode::Horoscope, BoothMode::Photo}));
  ASSERT_TRUE(guest::select_booth_mode(h, BoothMode::Horoscope));
  ASSERT_TRUE(guest::choose_horoscope_card(h));
  guest::step_back(h);
  EXPECT_EQ(h.phase, BoothPhase::Horoscope);
  EXPECT_EQ(guest::phase_name(BoothPhase::Queued), "Queued");
}

// ---- the state machine as tables ----

// Everything an operation may change, as one comparable text.
std::string snapshot(const guest::BoothSession& s) {
  std::string out;
  auto add = [&](std::string_view part) {
    out += part;
    out += '|';
  };
  add(guest::mode_id(s.mode));
  add(guest::phase_name(s.phase));
  add(std::to_string(s.captures.size()) + "/" + std::to_string(s.capture_motion_frames.size()));
  add(s.template_id.value_or("-"));
  add(s.ai_style.value_or("-"));
  add(s.face_swap_type.value_or("-"));
  add(s.face_swap_style ? s.face_swap_style->first + "," + s.face_swap_style->second : "-");
  add(s.result_path ? s.result_path->string() : "-");
  add(s.job_id.value_or("-"));
  add(std::to_string(s.shot_count) + (s.deferred_template ? "d" : ""));
  return out;
}

constexpr BoothPhase kPhases[] = {BoothPhase::Home,           BoothPhase::AiStyles,   BoothPhase::FaceSwapTypes,
                                  BoothPhase::Horoscope,      BoothPhase::Templates,  BoothPhase::Capture,
                                  BoothPhase::ResultTemplate, BoothPhase::Processing, BoothPhase::Queued,
                                  BoothPhase::Result};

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
  for (BoothPhase from : kPhases)
    for (BoothPhase to : kPhases) {
      auto it = allowed.find(from);
      bool ok = from == to || (it != allowed.end() && it->second.contains(to));
      EXPECT_EQ(refusal(guest::check_phase_transition(from, to)), ok ? "ok" : "invalid Booth transition")
          << guest::phase_name(from) << " -> " << guest::phase_name(to);
    }
}

// Every guarded operation tried in every phase: accepted in its own phase (and moving to the phase
// given), refused with its text in every other phase and in a wrong mode, a refusal changing nothing.
TEST(GuestSessionTable, EveryOperationInEveryPhase) {
  test_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "result.png";
  std::ofstream(file) << "x";
  const std::string job = uuid::new_v4();
  using Op = std::function<guest::Outcome(guest::BoothSession&)>;
  using Prep = std::function<void(guest::BoothSession&)>;
  struct Row {
    const char* op;
    BoothMode mode;
    BoothPhase accepted;
    BoothPhase to;
    std::string_view refusal;  // "" for the one operation that ignores a wrong phase silently
    std::optional<std::pair<BoothMode, std::string_view>> wrong_mode;
    Prep prepare;
    Op call;
  };
  auto none = [](guest::BoothSession&) {};
  auto photos = [](unsigned shots, std::size_t taken) {
    return [=](guest::BoothSession& s) {
      s.template_id = "t1";
      s.shot_count = shots;
      s.captures.assign(taken, "jpeg");
      s.capture_motion_frames.assign(taken, {});
    };
  };
  auto with_job = [&](guest::BoothSession& s) {
    photos(1, 1)(s);
    s.job_id = job;
  };
  auto styled = [](guest::BoothSession& s) {
    s.face_swap_type = "male";
    s.face_swap_style = std::pair<std::string, std::string>("u1", "s1");
    s.shot_count = 1;
  };
  const Row rows[] = {
      {"select_booth_mode",
       BoothMode::Photo,
       BoothPhase::Home,
       BoothPhase::Templates,
       "mode can only be changed at the start",
       {},
       none,
       [](auto& s) { return guest::select_booth_mode(s, BoothMode::Photo); }},
      {"choose_ai_style",
       BoothMode::Ai,
       BoothPhase::AiStyles,
       BoothPhase::Templates,
       "AI style is not available",
       {{BoothMode::Photo, "AI style is not available"}},
       none,
       [](auto& s) { return guest::choose_ai_style(s, "pixar"); }},
      {"choose_face_swap_type",
       BoothMode::FaceSwap,
       BoothPhase::FaceSwapTypes,
       BoothPhase::Templates,
       "Face Swap type is not available",
       {{BoothMode::Photo, "Face Swap type is not available"}},
       none,
       [](auto& s) { return guest::choose_face_swap_type(s, "male"); }},
      {"choose_face_swap_style",
       BoothMode::FaceSwap,
       BoothPhase::Templates,
       BoothPhase::Capture,
       "Face Swap Style is not available",
       {{BoothMode::Photo, "Face Swap Style is not available"}},
       [](auto& s) { s.face_swap_type = "male"; },
       [](auto& s) { return guest::choose_face_swap_style(s, "u1", "s1", "male"); }},
      {"choose_horoscope_card",
       BoothMode::Horoscope,
       BoothPhase::Horoscope,
       BoothPhase::Capture,
       "Horoscope card choice is not active",
       {{BoothMode::Photo, "Horoscope card choice is not active"}},
       none,
       [](auto& s) { return guest::choose_horoscope_card(s); }},
      {"choose_template",
       BoothMode::Photo,
       BoothPhase::Templates,
       BoothPhase::Capture,
       "Template selection is not active",
       {{BoothMode::FaceSwap, "Choose a Face Swap Style instead"}},
       none,
       [](auto& s) { return guest::choose_template(s, "t1", 2); }},
      {"start_deferred_capture",
       BoothMode::Photo,
       BoothPhase::Templates,
       BoothPhase::Capture,
       "Deferred Template capture is not available",
       {{BoothMode::Animated, "Deferred Template capture is not available"}},
       none,
       [](auto& s) { return guest::start_deferred_capture(s, "t1", 2); }},
      {"record_capture",
       BoothMode::Photo,
       BoothPhase::Capture,
       BoothPhase::Capture,
       "capture is not expected now",
       {},
       photos(3, 0),
       [](auto& s) { return guest::record_capture(s, "jpeg", std::nullopt, {}); }},
      {"record_ai_capture",
       BoothMode::Ai,
       BoothPhase::Capture,
       BoothPhase::Capture,
       "AI capture is not expected now",
       {{BoothMode::Photo, "AI capture is not expected now"}},
       photos(2, 0),
       [](auto& s) { return guest::record_ai_capture(s, "jpeg", std::nullopt); }},
      {"record_video_ai_capture",
       BoothMode::ReviewAi,
       BoothPhase::Capture,
       BoothPhase::Capture,
       "Video AI capture is not expected now",
       {{BoothMode::Photo, "Video AI capture is not expected now"}},
       photos(2, 0),
       [](auto& s) { return guest::record_video_ai_capture(s, "jpeg", std::nullopt); }},
      {"record_face_swap_capture",
       BoothMode::FaceSwap,
       BoothPhase::Capture,
       BoothPhase::Processing,
       "Face Swap capture is not expected now",
       {{BoothMode::Photo, "Face Swap capture is not expected now"}},
       styled,
       [&](auto& s) { return guest::record_face_swap_capture(s, "jpeg", job); }},
      {"record_horoscope_capture",
       BoothMode::Horoscope,
       BoothPhase::Capture,
       BoothPhase::Processing,
       "Horoscope capture is not expected now",
       {{BoothMode::Photo, "Horoscope capture is not expected now"}},
       photos(1, 0),
       [&](auto& s) { return guest::record_horoscope_capture(s, "jpeg", job); }},
      {"retake_last_capture",
       BoothMode::Photo,
       BoothPhase::Capture,
       BoothPhase::Capture,
       "no captured photo to retake",
       {},
       photos(3, 1),
       [](auto& s) { return guest::retake_last_capture(s); }},
      {"finish_animated_capture",
       BoothMode::Animated,
       BoothPhase::Capture,
       BoothPhase::Processing,
       "Animated recording is not ready",
       {{BoothMode::Photo, "Animated recording is not ready"}},
       photos(1, 0),
       [](auto& s) { return guest::finish_animated_capture(s); }},
      {"choose_deferred_template",
       BoothMode::Photo,
       BoothPhase::ResultTemplate,
       BoothPhase::Processing,
       "Template selection is not active",
       {{BoothMode::Animated, "Template selection is not active"}},
       [&](auto& s) {
         photos(2, 2)(s);
         s.deferred_template = true;
       },
       [](auto& s) { return guest::choose_deferred_template(s, "t2", 2); }},
      {"set_template_result",
       BoothMode::Photo,
       BoothPhase::Processing,
       BoothPhase::Result,
       "Result is not expected now",
       {{BoothMode::Ai, "Result is not expected now"}},
       photos(1, 1),
       [&](auto& s) { return guest::set_template_result(s, file); }},
      {"set_ai_result",
       BoothMode::Ai,
       BoothPhase::Processing,
       BoothPhase::Result,
       "AI Result is not ready",
       {{BoothMode::Photo, "AI Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_ai_result(s, file); }},
      {"set_face_swap_result",
       BoothMode::FaceSwap,
       BoothPhase::Processing,
       BoothPhase::Result,
       "Face Swap Result is not ready",
       {{BoothMode::Photo, "Face Swap Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_face_swap_result(s, file); }},
      {"set_video_ai_result",
       BoothMode::ReviewAi,
       BoothPhase::Processing,
       BoothPhase::Result,
       "Video AI Result is not ready",
       {{BoothMode::Photo, "Video AI Result is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_video_ai_result(s, file); }},
      {"set_horoscope_result",
       BoothMode::Horoscope,
       BoothPhase::Processing,
       BoothPhase::Result,
       "Horoscope card is not ready",
       {{BoothMode::Photo, "Horoscope card is not ready"}},
       with_job,
       [&](auto& s) { return guest::set_horoscope_result(s, file); }},
      {"retake_face_swap",
       BoothMode::FaceSwap,
       BoothPhase::Processing,
       BoothPhase::Capture,
       "Face Swap retake is not available",
       {{BoothMode::Photo, "Face Swap retake is not available"}},
       [&](auto& s) {
         styled(s);
         s.captures = {"jpeg"};
         s.job_id = job;
       },
       [](auto& s) { return guest::retake_face_swap(s); }},
      {"finish_animated_recording",
       BoothMode::Animated,
       BoothPhase::Processing,
       BoothPhase::Result,
       "",
       {{BoothMode::Photo, ""}},
       photos(1, 0),
       [&](auto& s) {
         guest::finish_animated_recording(s, file);
         return guest::Outcome{};
       }},
  };
  auto config_all = [] {
    auto c = config({BoothMode::Photo, BoothMode::Ai, BoothMode::Animated, BoothMode::FaceSwap, BoothMode::ReviewAi,
                     BoothMode::Horoscope},
                    {"pixar", "anime-portrait"});
    return c;
  };
  auto session_in = [&](const Row& row, BoothMode mode, BoothPhase phase) {
    auto s = started(config_all());
    s.mode = mode;
    row.prepare(s);
    s.phase = phase;
    return s;
  };
  for (const Row& row : rows) {
    for (BoothPhase phase : kPhases) {
      auto s = session_in(row, row.mode, phase);
      const std::string before = snapshot(s);
      std::string got = refusal(row.call(s));
      std::string where = std::string(row.op) + " in " + std::string(guest::phase_name(phase));
      if (phase == row.accepted) {
        EXPECT_EQ(got, "ok") << where;
        EXPECT_EQ(s.phase, row.to) << where;
      } else {
        EXPECT_EQ(got, row.refusal.empty() ? "ok" : std::string(row.refusal)) << where;
        EXPECT_EQ(snapshot(s), before) << where << " changed the session";
      }
    }
    if (row.wrong_mode) {
      auto s = session_in(row, row.wrong_mode->first, row.accepted);
      const std::string before = snapshot(s);
      std::string got = refusal(row.call(s));
      std::string where = std::string(row.op) + " in mode " + std::string(guest::mode_id(row.wrong_mode->first));
      EXPECT_EQ(got, row.wrong_mode->second.empty() ? "ok" : std::string(row.wrong_mode->second)) << where;
      EXPECT_EQ(snapshot(s), before) << where << " changed the session";
    }
  }
}

// Step back from every (mode, phase) the booth can show, and what it keeps.
TEST(GuestSessionTable, StepBack) {
  struct Row {
    BoothMode mode;
    BoothPhase from;
    std::size_t ai_styles;
    BoothPhase to;
    std::string kept;  // fields that survive, in the snapshot's terms
  };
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
    styles.resize(row.ai_styles);
    auto s = started(config({BoothMode::Photo, BoothMode::Ai, BoothMode::FaceSwap, BoothMode::Horoscope}, styles));
    s.mode = row.mode;
    s.phase = row.from;
    s.ai_style = row.mode == BoothMode::Ai ? std::optional<std::string>("pixar") : std::nullopt;
    s.face_swap_type = row.mode == BoothMode::FaceSwap ? std::optional<std::string>("male") : std::nullopt;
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
    EXPECT_EQ(snapshot(s), row.kept.empty() ? "photo|Home|0/0|-|-|-|-|-|-|0|" : row.kept) << where;
  }
}

// Reset lands on the Event's first step, restart always on the welcome screen; both clear the visit.
TEST(GuestSessionTable, ResetAndRestart) {
  struct Row {
    const char* name;
    std::vector<BoothMode> modes;
    std::vector<std::string> styles;
    BoothPhase first_phase;  // as the Event's booth entry gives it
    std::string reset;
  };
  const Row rows[] = {
      {"several", {BoothMode::Photo, BoothMode::Ai}, {"pixar"}, BoothPhase::Home, "photo|Home|0/0|-|-|-|-|-|-|0|"},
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
    auto s = guest::new_booth_session(c);
    EXPECT_EQ(snapshot(s), row.reset) << row.name << ": as built";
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
    dirty();
    guest::restart_booth_session(s);
    std::string home = row.reset;
    home.replace(home.find('|') + 1, std::string(guest::phase_name(row.first_phase)).size(), "Home");
    EXPECT_EQ(snapshot(s), home) << row.name << ": restart";
  }
}

}  // namespace
