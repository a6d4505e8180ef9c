#pragma once
// What one call of the per-frame update sees and sends: this frame's input and clock, and the window
// commands and repaint requests it produces. The window loop fills the input and carries out the
// output; tests build a Frame by hand.
#include <chrono>
#include <optional>
#include <vector>

#include "app/shell_area.h"
#include "platform/window.h"

namespace app {

struct Frame {
  platform::FrameInput input;
  Instant now = Clock::now();
  std::vector<platform::ViewportCommand> commands;
  std::optional<std::chrono::milliseconds> repaint_after;  // the soonest requested repaint
  bool ended = false;                                      // a step drew a single screen: the later steps do not run

  void send(platform::ViewportCommand command) { commands.push_back(command); }
  void request_repaint_after(std::chrono::milliseconds delay) {
    if (delay < std::chrono::milliseconds(0)) delay = std::chrono::milliseconds(0);
    if (!repaint_after || delay < *repaint_after) repaint_after = delay;
  }
  void end() { ended = true; }
  bool close_cancelled() const {
    for (const auto& c : commands)
      if (c.kind == platform::ViewportCommand::Kind::CancelClose) return true;
    return false;
  }
};

}  // namespace app
