#pragma once
// A headless ImGui context for the UI tests: fixed display size, the theme's baked fonts, pointer
// input injected through ImGuiIO, and the kit's probes recording what each frame drew.
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "imgui.h"
#include "support/probe_log.h"
#include "ui/persist.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace ui_test {

// Runs `body` inside one undecorated window at the top left, the whole display large unless a size
// is given.
inline void in_window(const std::function<void()>& body, ImVec2 size = ImVec2(0, 0)) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size.x > 0 ? size : ImGui::GetIO().DisplaySize);
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  body();
  ImGui::End();
}

class Harness {
 public:
  explicit Harness(ImVec2 size = ImVec2(1024, 680)) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Escape] = 27;
    io.KeyMap[ImGuiKey_Enter] = 13;
    ui::apply_theme(ctx_);
    ui::clear_open_states();
    probe_log::set_recording(true);
  }
  ~Harness() {
    probe_log::set_recording(false);
    probe_log::clear();
    ui::clear_open_states();
    ImGui::DestroyContext(ctx_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // One frame drawing `draw`, with the pointer where it is now.
  void frame(const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    probe_log::clear();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }

  void pointer(ImVec2 pos, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = down;
  }

  // Moves the pointer onto `pos`, presses and releases it: three frames; the click is reported in
  // the third.
  void click_at(ImVec2 pos, const std::function<void()>& draw) {
    pointer(pos, false);
    frame(draw);
    pointer(pos, true);
    frame(draw);
    pointer(pos, false);
    frame(draw);
    pointer(ImVec2(-1000, -1000), false);
  }

  // Draws one frame, finds the recorded item and clicks its centre. Fails the test when absent.
  bool click(ui::probe::Item::Kind kind, std::string_view text, const std::function<void()>& draw) {
    // Two frames: windows that size themselves to their content settle in the second.
    frame(draw);
    frame(draw);
    const probe_log::Item* item = probe_log::find(kind, text);
    if (!item) {
      ADD_FAILURE() << "nothing drawn with the text " << text;
      return false;
    }
    ImVec2 c((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
    click_at(c, draw);
    return true;
  }

  void key(ImGuiKey key, const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    const int index = ImGui::GetKeyIndex(key);
    io.KeysDown[index] = true;
    frame(draw);
    io.KeysDown[index] = false;
    frame(draw);
  }

 private:
  ImGuiContext* ctx_ = nullptr;
};

inline const probe_log::Item* find(ui::probe::Item::Kind kind, std::string_view text) {
  return probe_log::find(kind, text);
}
inline bool drawn(ui::probe::Item::Kind kind, std::string_view text) { return probe_log::find(kind, text) != nullptr; }

using Kind = ui::probe::Item::Kind;

// The slider `label` was drawn by the kit's slider since the controls were last cleared: its rail,
// its label after the rail and whole left of `right` (the column's edge).
inline void expect_kit_slider(std::string_view label, float right) {
  SCOPED_TRACE(label);
  const probe_log::Control* rail = probe_log::control(label);
  ASSERT_TRUE(rail) << "not drawn by the kit's slider";
  const probe_log::Item* shown = nullptr;
  for (const probe_log::Item& i : probe_log::items())
    if (i.kind == Kind::Label && i.text == label && i.min.x >= rail->x1) shown = &i;
  ASSERT_TRUE(shown) << "no label after the rail";
  EXPECT_LE(shown->max.x, right + 0.5f) << "the label runs past the column's edge";
}

}  // namespace ui_test
