// The booth page in a headless GUI: corner buttons, readiness cards, the welcome screen and mode
// cards, and the screen each phase dispatches to.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <string_view>

#include "app/booth_page.h"
#include "app/jobs_booth.h"
#include "headless.h"
#include "support/app_builder.h"
#include "views/guest_modes.h"
#include "views/welcome.h"

namespace {

using app::App;
using guest::BoothMode;
using guest::BoothPhase;

// Looks through ImGui's internal window list by part of the name, since child windows carry their
// parent's name as well. Windows stay in that list after they are no longer drawn, so the Active
// flag is needed to leave out screens of earlier frames.
bool window_active(std::string_view part) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.Windows.Size; ++i)
    if (std::string_view(g.Windows[i]->Name).find(part) != std::string_view::npos && g.Windows[i]->Active) return true;
  return false;
}

// "t-4a" and "t-4b" tie for the most shots, which lets a test with the prompt "end" show that the
// later one is taken.
nlohmann::json four_mode_event(std::string prompt = "start") {
  return {{"id", "ev-1"},
          {"name", "Garden Party"},
          {"boothSettings",
           {{"enabledModes", {"photo", "ai", "animated", "faceswap"}},
            {"photoTemplateIds", {"t-2", "t-4a", "t-4b"}},
            {"photoTemplatePrompt", prompt}}}};
}

// Draws the whole booth page, not a single screen. The positions of Start and the mode cards come
// from the layout functions, so clicks follow the layout when its sizes change.
struct BoothPage : ::testing::Test {
  headless::Gui gui;
  App app;
  app::Frame last;
  // Passed to the page in each frame. While it is true, the operator button leaves the booth but
  // not the kiosk full screen.
  bool lock = false;

  BoothPage() {
    app_builder::given(app).on_page("booth");
    // Preview mode reads the Templates below instead of the local store; no sample session.
    app_builder::given(app).preview(true).preview_session_made().signed_in("acct-1", "Booth Co");
    std::vector<app::LocalTemplate> local;
    for (auto [id, shots] : {std::pair{"t-2", 2}, {"t-4a", 4}, {"t-4b", 4}})
      local.push_back({id, nlohmann::json{{"id", id}, {"shotCount", shots}, {"effectiveShotCount", shots}}});
    app_builder::given(app).booth_templates(std::move(local));
  }
  void draw() {
    // A fresh Frame each time, so the commands and repaint requests read by a test belong to the
    // last frame alone.
    last = app::Frame{};
    app::frame_booth_page(app, last, lock);
  }
  void frames(int n) {
    gui.frames(n, [&] { draw(); });
  }
  // Two frames bring the page up to date with the session before the click. The pointer is then
  // moved outside the window so that later frames do not find it over a button.
  void click(ImVec2 p) {
    frames(2);
    gui.click(p, [&] { draw(); });
    gui.mouse_move(ImVec2(-100, -100));
  }
  // The page's content starts at (8, 8) and is 1424 wide, which is 1440 less 8 on each side.
  // mode_card uses the same area.
  ImVec2 start_button() {
    auto l = views::welcome::layout(app.settings.welcome_screen, ImVec2(8, 8), 1424, 864);
    return ImVec2((l.button_min.x + l.button_max.x) / 2, (l.button_min.y + l.button_max.y) / 2);
  }
  // i follows the order of the session's enabled modes and must be below their number. The grid's
  // positions are relative to the content area, so 8 is added to both. A session must be open.
  ImVec2 mode_card(std::size_t i) {
    auto g = guest::mode_card_grid_layout(app.booth.session->config.enabled_modes.size(), 1424, 864, 50);
    return ImVec2(8 + g.card_min[i].x + g.card_width / 2, 8 + g.card_min[i].y + g.card_height / 2);
  }
  // An empty styles list leaves the AI mode without a usable style, even when the Event enables
  // it.
  void open(const nlohmann::json& event, std::vector<std::string> styles) {
    app_builder::given(app).events({event}).active_event(event["id"]);
    app::start_booth_session(app, event, std::move(styles));
  }
  // The corner buttons are taken as 80 wide with a margin of 16, which puts their middles at x =
  // 1384 and x = 56.
  static ImVec2 operator_button() { return ImVec2(1440 - 16 - 40, 33); }
  static ImVec2 back_button() { return ImVec2(16 + 40, 33); }
};

TEST_F(BoothPage, WithoutSessionOnlyOperatorAndNotReady) {
  frames(2);
  EXPECT_TRUE(window_active("guest-operator"));
  EXPECT_FALSE(window_active("guest-back"));
  EXPECT_FALSE(window_active("/welcome"));
  // The old text and the kiosk window are set up first, so one press shows the status being
  // cleared and full screen being left.
  app::set_status(app, "old text");
  app_builder::given(app).kiosk_window(true);
  click(operator_button());
  EXPECT_EQ(app.shell.page_id, "screen");
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(last.commands.size(), 3u);  // the kiosk full screen is left
}

TEST_F(BoothPage, OperatorLeavesKioskFullScreenOnlyWithoutTheLock) {
  for (bool locked : {false, true}) {
    // The page and the kiosk flag are set again in each round, because the press in the round
    // before changed them.
    app_builder::given(app).on_page("booth").kiosk_window(true);
    lock = locked;
    app::Frame f;
    app::booth_operator_pressed(app, f, lock);
    EXPECT_EQ(app.shell.page_id, "screen");
    if (locked) {
      EXPECT_TRUE(f.commands.empty());
      EXPECT_TRUE(app.workspace.kiosk.window_flag);
    } else {
      EXPECT_EQ(f.commands,
                (std::vector{platform::ViewportCommand::fullscreen(false), platform::ViewportCommand::decorations(true),
                             platform::ViewportCommand::cursor_visible(true)}));
      EXPECT_FALSE(app.workspace.kiosk.window_flag);
    }
  }
}

TEST_F(BoothPage, StartThenModeCardEntersTheModeAndAppliesThePhotoPrompt) {
  open(four_mode_event("end"), {"pixar"});
  frames(2);
  EXPECT_TRUE(window_active("/welcome"));
  EXPECT_FALSE(window_active("guest-back"));  // the welcome screen has no BACK
  click(start_button());
  EXPECT_TRUE(guest::mode_cards_shown(*app.booth.session));
  // The welcome screen and the mode cards share the phase Home; only mode_cards_shown tells them
  // apart.
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  frames(2);
  EXPECT_FALSE(window_active("/welcome"));
  EXPECT_TRUE(window_active("guest-back"));
  click(mode_card(0));  // Photo
  // "end": the last of the largest Templates goes to capture first.
  EXPECT_EQ(app.booth.session->mode, BoothMode::Photo);
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Capture);
  EXPECT_EQ(app.booth.session->template_id, "t-4b");
  EXPECT_TRUE(app.booth.session->deferred_template);
  EXPECT_EQ(app.shell.status, "Capture photos; choose the Template afterwards");
}

TEST_F(BoothPage, RefusedModeAndDisabledAiCard) {
  open(four_mode_event(), {});  // AI without a usable style
  guest::press_start(*app.booth.session);
  // Card 1 is AI, the second of the enabled modes.
  click(mode_card(1));
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);  // the dimmed card ignores the tap
  app::BoothRequests out;
  app::Frame f;
  // Called directly because a tap on the dimmed card does not get this far. The refusal leaves
  // mode_chosen unset, so nothing that follows a chosen mode is requested.
  app::booth_mode_chosen(app, f, BoothMode::Ai, false, out);
  EXPECT_EQ(app.shell.status, "No AI styles are enabled");
  EXPECT_FALSE(out.mode_chosen);
  // Tethered opens another page of the App and leaves the booth session where it was.
  app::booth_mode_chosen(app, f, BoothMode::Tethered, false, out);
  EXPECT_EQ(app.shell.page_id, "tethered");
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
}

TEST_F(BoothPage, SingleModeGoesFromStartStraightToItsFirstScreen) {
  nlohmann::json ev = four_mode_event();
  // With one mode there is nothing to choose, so the config turns the mode cards off and Start
  // leads directly to Templates.
  ev["boothSettings"]["enabledModes"] = {"photo"};
  open(ev, {});
  ASSERT_FALSE(app.booth.session->config.show_mode_chooser);
  guest::restart_booth_session(*app.booth.session);  // back on the welcome screen
  click(start_button());
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Templates);
}

TEST_F(BoothPage, GalleryFullBlocksTheVisit) {
  open(four_mode_event(), {"pixar"});
  app_builder::given(app).online(true);
  // With no storage remaining, the welcome screen is not drawn and the click where Start would be
  // does nothing. In the second document unlimited outweighs the same 0.
  app_builder::given(app).desktop_synced(nlohmann::json{{"storage", {{"remaining", 0}, {"unlimited", false}}}});
  click(start_button());
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session));
  EXPECT_FALSE(window_active("/welcome"));
  app_builder::given(app).desktop_synced(nlohmann::json{{"storage", {{"remaining", 0}, {"unlimited", true}}}});
  EXPECT_FALSE(app::gallery_storage_full(app));
}

TEST_F(BoothPage, BackButtonRules) {
  open(four_mode_event("end"), {"pixar"});
  guest::press_start(*app.booth.session);
  click(back_button());
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session));  // mode cards → welcome screen, session unchanged
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);

  // Capture of a photo session whose Event asks for the Template after capture: a restart.
  ASSERT_TRUE(guest::select_booth_mode(*app.booth.session, BoothMode::Photo));
  ASSERT_TRUE(guest::start_deferred_capture(*app.booth.session, "t-4a", 4));
  app_builder::given(app).countdown(settings_ui::new_countdown_run(7, app.account.events[0], app::Clock::now()));
  EXPECT_FALSE(app::booth_back_enabled(app, app::Clock::now()));
  click(back_button());
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Capture);  // disabled while the countdown runs
  // The end of the countdown is not enough: Back also waits for the time after the last photo. An
  // hour ahead keeps that time from running out during the test.
  app_builder::given(app)
      .countdown(std::nullopt)
      .timer(app_builder::Timer::AfterLastPhotoUntil, app::Clock::now() + std::chrono::hours(1));
  EXPECT_FALSE(app::booth_back_enabled(app, app::Clock::now()));
  app_builder::given(app).timer(app_builder::Timer::AfterLastPhotoUntil, std::nullopt);
  click(back_button());
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Home);
  EXPECT_TRUE(guest::mode_cards_shown(*app.booth.session));  // several modes: straight back to the cards
  EXPECT_FALSE(app.booth.capture_countdown_deadline);

  // Processing and Result have no BACK.
  app_builder::given(app).guest_processing(BoothMode::Animated, std::nullopt, {"jpeg"}, "t-2");
  EXPECT_FALSE(app::booth_back_visible(app));
  app_builder::given(app).session_on_result("/r/result.png", "t-2");
  EXPECT_FALSE(app::booth_back_visible(app));
  app_builder::given(app).guest_queued();
  EXPECT_TRUE(app::booth_back_visible(app));
}

TEST_F(BoothPage, EachPhaseDrawsItsScreen) {
  open(four_mode_event(), {"pixar", "anime-portrait"});
  guest::BoothSession& s = *app.booth.session;

  // AiStyles: a tap on the first card chooses that style.
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Ai));
  ASSERT_EQ(s.phase, BoothPhase::AiStyles);
  frames(2);
  EXPECT_FALSE(window_active("/welcome"));
  // This point lies inside the first card of the style grid and, further down, of the Template
  // grid too.
  click(ImVec2(120, 150));
  EXPECT_EQ(s.phase, BoothPhase::Templates);
  EXPECT_EQ(s.ai_style, "pixar");

  // Templates: a tap on a Template card starts the capture with its shot count.
  click(ImVec2(120, 150));
  EXPECT_EQ(s.phase, BoothPhase::Capture);
  EXPECT_EQ(s.template_id, "t-2");
  EXPECT_EQ(s.shot_count, 2u);

  // Capture: the first frame makes the get-ready pause and asks for repaints.
  app_builder::given(app).capture_pause(std::nullopt);
  frames(1);
  EXPECT_TRUE(app.booth.capture_countdown_deadline);
  ASSERT_TRUE(last.repaint_after);

  // Face Swap types: the first of the three buttons.
  guest::restart_booth_session(s);
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::FaceSwap));
  // The first type button sits higher than the first card of the grids, hence y = 105 instead of
  // 150.
  click(ImVec2(120, 105));
  EXPECT_EQ(s.phase, BoothPhase::Templates);
  EXPECT_EQ(s.face_swap_type, "male");

  // Processing and Result draw no corner BACK.
  app_builder::given(app).guest_processing(BoothMode::Animated, std::nullopt, {"jpeg"}, "t-2");
  frames(2);
  EXPECT_FALSE(window_active("guest-back"));
  EXPECT_TRUE(window_active("guest-operator"));
}

}  // namespace
