#pragma once
// Headless GUI for tests: an ImGui context with no window and no GPU, a fixed display size, a built
// font atlas (ImGui's default font) and input injected through ImGuiIO. Pages, guest screens and the
// per-frame update run in it exactly as in the window.
//
//   headless::Gui gui;                         // 1440 x 880, becomes the current ImGui context
//   gui.frame([&] { draw_my_page(app); });     // one frame: NewFrame, draw, Render
//   gui.click({100, 200}, [&] { draw_my_page(app); });   // press on one frame, release on the next
//   gui.key(ImGuiKey_Escape, true); gui.frame(draw); gui.key(ImGuiKey_Escape, false);
//   gui.type("hello");                         // characters for the next frame
//   app::Frame f = headless::run_update(app, gui, input, now);   // one frame of app::update
//
// Each frame advances ImGui's clock by 1/60 s. Textures made while a Gui exists are fake (no GPU).
#include <functional>
#include <string_view>

#include <imgui.h>

#include "app/app.h"
#include "app/frame.h"

namespace headless {

class Gui {
 public:
  explicit Gui(ImVec2 display_size = ImVec2(1440, 880));
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // Runs one complete frame around `draw`.
  void frame(const std::function<void()>& draw);
  // Runs `n` frames with the same drawing (layout settles after the first one or two).
  void frames(int n, const std::function<void()>& draw);

  // Input, kept until changed: applies to the following frames.
  void mouse_move(ImVec2 pos);
  void mouse_button(int button, bool down);
  void key(ImGuiKey key, bool down);  // modifiers are separate: modifiers()
  void modifiers(bool ctrl, bool shift, bool alt);
  // Characters delivered with the next frame.
  void type(std::string_view utf8);
  // Moves there, presses on one frame, releases on the next (two frames of `draw`).
  void click(ImVec2 pos, const std::function<void()>& draw, int button = 0);

  ImGuiIO& io();
  ImGuiContext* context() const { return context_; }
  // The draw data of the last frame (vertex and command counts tell whether something was drawn).
  ImDrawData* draw_data() const;

 private:
  ImGuiContext* context_ = nullptr;
  ImGuiContext* previous_ = nullptr;
};

// One frame of the per-frame update inside the Gui: returns the Frame with the window commands and
// the repaint request the update made.
app::Frame run_update(app::App& app, Gui& gui, const platform::FrameInput& input = {},
                      app::Instant now = app::Clock::now());

}  // namespace headless
