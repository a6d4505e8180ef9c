#pragma once
// The booth window: its description (title, sizes, icon), the creator that builds App, and the loop
// that runs the per-frame update until the window closes.
#include <functional>
#include <memory>
#include <string>

#include "app/frame.h"

#include "app/app.h"
#include "base/error.h"
#include "platform/window.h"

namespace ui {
struct BakedFonts;
}

namespace app {

inline constexpr const char* kAppName = "pellandro";

// The exit status of a booth that found no display to open its window on (sysexits' EX_CONFIG,
// "configuration error", which systemd names CONFIG). A restart cannot mend it: the service unit
// lists it in RestartPreventExitStatus=.
inline constexpr int kExitNoDisplay = 78;
// Says why on standard error, as a failure (priority 3 in the journal), and ends the program with
// kExitNoDisplay.
[[noreturn]] void end_without_display(const std::string& why);

// The embedded 64 x 64 icon, decoded.
core::Result<platform::RgbaImage> decode_icon();
// Title "pellandro", inner size 1440 x 880, minimum 1024 x 680, the icon. An icon that is not a valid
// PNG ends the program ("The bundled Pellandro icon must be a valid PNG: …").
platform::WindowOptions booth_viewport();

// Called once the window exists: theme and fonts, then new_app. The second form installs fonts
// baked beforehand (bake_theme_fonts, app/steps.h).
std::unique_ptr<App> create_booth_app(bool preview_mode);
std::unique_ptr<App> create_booth_app(bool preview_mode, ui::BakedFonts fonts);

// Runs frames until the window closes: input, `draw` for one Frame, window commands, and the wait
// for the next event or the soonest repaint the frame asked for.
void run_window_loop(platform::Window& window, const std::function<void(Frame&)>& draw);

// Opens the window and runs the per-frame update until it closes, then the exit hook. A window
// that cannot be opened ends the program ("Could not start pellandro: …").
void run_booth_window(bool preview_mode);
// Starts baking the window's fonts now, on a thread of their own, so that they are ready when
// run_booth_window opens the window later in this process (it bakes them itself otherwise).
void bake_booth_fonts_ahead();

}  // namespace app
