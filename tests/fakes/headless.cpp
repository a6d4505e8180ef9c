/*
 * Runs Dear ImGui without a window: Gui owns a context, tests set input on it, and each frame()
 * runs one whole NewFrame to Render cycle whose draw data can then be read. Input setters only
 * change the io state, so a frame must follow before widgets react.
 */
#include "headless.h"

#include "app/update.h"
#include "platform/window.h"

namespace headless {

Gui::Gui(ImVec2 display_size) {
  previous_ = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display_size;
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60.0f;
  // Maps every key to itself, so `key` can index KeysDown directly by ImGuiKey.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asked for its effect: it builds the font atlas, which NewFrame needs. The pixels go unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  platform::set_headless_textures(true);
}

Gui::~Gui() {
  ImGui::DestroyContext(context_);
  // A destroyed context must not become current again.
  ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
  platform::set_headless_textures(false);
}

ImGuiIO& Gui::io() {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO();
}

void Gui::frame(const std::function<void()>& draw) {
  ImGui::SetCurrentContext(context_);
  // A fixed step keeps animations and repeat timing independent of the machine's speed.
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  if (draw) draw();
  ImGui::Render();
}

void Gui::frames(int n, const std::function<void()>& draw) {
  for (int i = 0; i < n; ++i) frame(draw);
}

void Gui::mouse_move(ImVec2 pos) { io().MousePos = pos; }
void Gui::mouse_button(int button, bool down) { io().MouseDown[button] = down; }

void Gui::key(ImGuiKey key, bool down) {
  ImGuiIO& i = io();
  i.KeysDown[key] = down;
}

void Gui::modifiers(bool ctrl, bool shift, bool alt) {
  ImGuiIO& i = io();
  i.KeyCtrl = ctrl;
  i.KeyShift = shift;
  i.KeyAlt = alt;
}

void Gui::type(std::string_view utf8) { io().AddInputCharactersUTF8(std::string(utf8).c_str()); }

void Gui::click(ImVec2 pos, const std::function<void()>& draw, int button) {
  // Press and release need a frame each, since ImGui detects a click from changes between frames.
  mouse_move(pos);
  mouse_button(button, true);
  frame(draw);
  mouse_button(button, false);
  frame(draw);
}

ImDrawData* Gui::draw_data() const {
  // The data stays valid until the next NewFrame.
  ImGui::SetCurrentContext(context_);
  return ImGui::GetDrawData();
}

app::Frame run_update(app::App& app, Gui& gui, const platform::FrameInput& input, app::Instant now) {
  app::Frame f;
  f.input = input;
  f.now = now;
  gui.frame([&] { app::update(app, f); });
  return f;
}

}  // namespace headless
