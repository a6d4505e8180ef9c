// Construction and per-frame steps of the operator settings pages (kiosk, timing, sound).
#include "app/steps.h"
#include "core/kiosk.h"

namespace app {

void construct_settings_pages(App& app) { kiosk::apply_machine_kiosk_settings(app.workspace.kiosk); }

// While the kiosk holds the window: Escape leaves full screen when allowed (or asks for it again),
// Alt+F4 closes unless the PIN lock holds, and any other close request is refused until the kiosk
// was left or the settings were unlocked.
void frame_kiosk_close_guard(App& app, Frame& frame) {
  using platform::ViewportCommand;
  kiosk::KioskState& k = app.workspace.kiosk;
  const settings_ui::KioskSettings& s = k.settings;
  const platform::FrameInput& in = frame.input;
  if (in.escape_pressed) {
    if (s.enabled && s.allowEscapeToExitFullscreen) {
      k.exit_flag = true;
      k.window_flag = false;
      frame.send(ViewportCommand::fullscreen(false));
      frame.send(ViewportCommand::decorations(true));
      frame.send(ViewportCommand::cursor_visible(true));
    } else {
      frame.send(ViewportCommand::fullscreen(true));
    }
  }
  if (in.alt_f4_pressed) {
    if (!k.operator_unlocked && s.enabled && kiosk::pin_required(s)) {
      k.status = "Unlock Settings with the operator PIN before closing Kiosk.";
    } else {
      k.exit_flag = true;
      k.window_flag = false;
      frame.send(ViewportCommand::close());
    }
  }
  if (in.close_requested && !k.exit_flag && !k.operator_unlocked && s.enabled && k.window_flag) {
    frame.send(ViewportCommand::cancel_close());
    k.status = "Kiosk is active. Use ESC if enabled or unlock Settings with the operator PIN.";
  }
}

}  // namespace app
