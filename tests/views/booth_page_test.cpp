// The guest booth page over its view record: what each press reports, and the previous Result's QR
// code shown in the frame of the toggle's press.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <string_view>

#include "headless.h"
#include "views/booth_page.h"
#include "views/guest_modes.h"
#include "views/welcome.h"

namespace {

namespace vb = views::booth;
using guest::BoothMode;

// Draws the guest booth page in a headless GUI and turns the action it returns into short text. A
// case resets the view record, changes a few fields, presses at a point taken from the layout
// functions or from fixed offsets, and compares the text. Drawing overwrites the stored action in
// each frame, so the result belongs to the last frame drawn. Whether a part is on screen is read
// from ImGui's own window list, by a piece of the window's name and its active flag.
bool window_active(std::string_view part) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.Windows.Size; ++i)
    if (std::string_view(g.Windows[i]->Name).find(part) != std::string_view::npos && g.Windows[i]->Active) return true;
  return false;
}

std::string describe(const std::optional<vb::BoothPageAction>& action) {
  if (!action) return "none";
  // std::visit needs an overload for each alternative of the variant, so a new action stops this
  // from compiling until it has a text here. Modes are written as their enum numbers.
  struct {
    std::string operator()(const vb::OperatorPressed&) const { return "operator"; }
    std::string operator()(const vb::BackPressed&) const { return "back"; }
    std::string operator()(const vb::StartPressed& a) const {
      return a.mode ? "start+mode " + std::to_string(static_cast<int>(*a.mode)) : "start";
    }
    std::string operator()(const vb::ModeChosen& a) const { return "mode " + std::to_string(static_cast<int>(a.mode)); }
    std::string operator()(const vb::ToggleResultQr&) const { return "toggle qr"; }
    std::string operator()(const vb::StopRecording&) const { return "stop recording"; }
  } name;
  return std::visit(name, *action);
}

// The order of the members matters: settings stands before the view record that refers to it, and
// gui before the background cache and the texture, so those two are built after it and destroyed
// before it.
struct BoothPageActions : ::testing::Test {
  headless::Gui gui;
  screen::ScreenSettings settings;
  std::optional<vb::BoothPageView> view_;  // one record per case (it holds the settings by reference)
  views::welcome::WelcomeBackgroundCache background;
  platform::Texture qr = platform::Texture::from_rgba(std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4).value();
  std::optional<vb::BoothPageAction> last;

  BoothPageActions() { reset(); }
  vb::BoothPageView& view() { return *view_; }
  // A booth at Home with four modes, before START.
  vb::BoothPageView& reset() {
    // Builds the whole record anew, so nothing a former case set carries over into the next.
    view_.emplace(vb::BoothPageView{.welcome_screen = settings});
    view_->ready = true;
    view_->modes = {BoothMode::Photo, BoothMode::Ai, BoothMode::Animated, BoothMode::FaceSwap};
    view_->show_mode_chooser = true;
    view_->ai_styles_available = true;
    view_->event_name = "Garden Party";
    return *view_;
  }
  void draw() {
    vb::begin_booth_window();
    last = vb::draw_booth_page(*view_, background);
    vb::end_booth_window();
  }
  // The action of the frame the press ends in.
  std::string click(ImVec2 p) {
    // Two frames come before the press so that the page is laid out from the changed record.
    // Afterwards the pointer goes off the page, so later frames do not find it over a control.
    gui.frames(2, [&] { draw(); });
    gui.click(p, [&] { draw(); });
    gui.mouse_move(ImVec2(-100, -100));
    return describe(last);
  }
  ImVec2 start_button() const {
    auto l = views::welcome::layout(settings, ImVec2(8, 8), 1424, 864);
    return ImVec2((l.button_min.x + l.button_max.x) / 2, (l.button_min.y + l.button_max.y) / 2);
  }
  ImVec2 mode_card(std::size_t i) const {
    // The grid's positions are relative to the page area, so the 8 of its origin is added by hand
    // below; start_button passes (8, 8) to its layout instead. The index must be below the number
    // of modes in the record.
    auto g = guest::mode_card_grid_layout(view_->modes.size(), 1424, 864, settings.modeVerticalPosition);
    return ImVec2(8 + g.card_min[i].x + g.card_width / 2, 8 + g.card_min[i].y + g.card_height / 2);
  }
  // On a page 1440 wide, 16 from the edge and 40 further in gives x = 1384 here, and x = 56 for
  // BACK on the left.
  static ImVec2 operator_button() { return ImVec2(1440 - 16 - 40, 33); }
  static ImVec2 back_button() { return ImVec2(16 + 40, 33); }
  static ImVec2 qr_toggle() { return ImVec2(98, 42); }
};

TEST_F(BoothPageActions, EachPressReportsItsAction) {
  struct Case {
    const char* name;
    std::function<void(vb::BoothPageView&)> set;
    // Asked for after set has changed the record, since mode_card places the cards by the number
    // of modes then in it.
    std::function<ImVec2(const BoothPageActions&)> at;
    std::string expected;
  };
  auto started = [](vb::BoothPageView& v) {
    v.guest_started = true;
    v.back_visible = true;
    v.back_enabled = true;
  };
  const Case cases[] = {
      {"OPERATOR", [](vb::BoothPageView&) {}, [](auto&) { return operator_button(); }, "operator"},
      {"OPERATOR without a session", [](vb::BoothPageView& v) { v.ready = false; },
       [](auto&) { return operator_button(); }, "operator"},
      {"no welcome screen without a session", [](vb::BoothPageView& v) { v.ready = false; },
       [](auto& t) { return t.start_button(); }, "none"},
      {"START before the mode cards", [](vb::BoothPageView&) {}, [](auto& t) { return t.start_button(); }, "start"},
      {"START with the only mode",
       [](vb::BoothPageView& v) {
         // Animated has the enum number 2, so with no chooser to follow, START carries the mode
         // and reads as start+mode 2.
         v.modes = {BoothMode::Animated};
         v.show_mode_chooser = false;
         v.first_mode = BoothMode::Animated;
       },
       [](auto& t) { return t.start_button(); }, "start+mode 2"},
      {"a mode card", started, [](auto& t) { return t.mode_card(2); }, "mode 2"},
      {"the AI card without styles",
       [&](vb::BoothPageView& v) {
         started(v);
         v.ai_styles_available = false;
       },
       [](auto& t) { return t.mode_card(1); }, "none"},
      {"BACK", started, [](auto&) { return back_button(); }, "back"},
      {"BACK disabled",
       [&](vb::BoothPageView& v) {
         started(v);
         v.back_enabled = false;
       },
       [](auto&) { return back_button(); }, "none"},
      {"BACK hidden",
       [&](vb::BoothPageView& v) {
         started(v);
         // back_enabled stays true here, so being hidden must be enough to take the press away.
         v.back_visible = false;
       },
       [](auto&) { return back_button(); }, "none"},
      {"gallery full", [](vb::BoothPageView& v) { v.gallery_full = true; }, [](auto& t) { return t.start_button(); },
       "none"},
      {"no modes", [](vb::BoothPageView& v) { v.modes.clear(); }, [](auto& t) { return t.start_button(); }, "none"},
      {"the QR toggle", [&](vb::BoothPageView& v) { v.previous_result_qr = &qr; }, [](auto&) { return qr_toggle(); },
       "toggle qr"},
      {"no QR toggle without a code", [](vb::BoothPageView&) {}, [](auto&) { return qr_toggle(); }, "none"},
  };
  for (const Case& c : cases) {
    c.set(reset());
    EXPECT_EQ(click(c.at(*this)), c.expected) << c.name;
  }

  // Without mode cards the only mode is reported on every frame once START has been pressed.
  started(reset());
  view().show_mode_chooser = false;
  view().first_mode = BoothMode::FaceSwap;
  gui.frame([&] { draw(); });
  EXPECT_EQ(describe(last), "mode 3");
  EXPECT_FALSE(window_active("/welcome"));
}

TEST_F(BoothPageActions, ResultQrShowsAndGoesInTheFrameOfThePress) {
  view().previous_result_qr = &qr;
  EXPECT_EQ(click(qr_toggle()), "toggle qr");
  EXPECT_TRUE(window_active("welcome-controls-qr-image")) << "shown at once";
  // The record's flag is still false, as nothing here has changed it, so the code goes again after
  // the frame of the press.
  gui.frame([&] { draw(); });
  EXPECT_FALSE(window_active("welcome-controls-qr-image")) << "until app applies the toggle";

  // Plays the app's part by applying the toggle. The next press then hides the code at once while
  // this flag is still true.
  view().result_qr_shown = true;
  gui.frame([&] { draw(); });
  EXPECT_TRUE(window_active("welcome-controls-qr-image"));
  EXPECT_EQ(click(qr_toggle()), "toggle qr");
  EXPECT_FALSE(window_active("welcome-controls-qr-image")) << "hidden at once";
}

}  // namespace
