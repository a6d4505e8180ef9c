#include "app/run_main.h"

#include <cstdio>
#include <string_view>

#include "app/booth_window.h"
#include "app/demo_window.h"
#include "camera/camera_helper.h"
#include "clips/animated_recording.h"
#include "core/core.h"
#include "core/install.h"
#include "core/worker.h"
#include "platform/window.h"
#include "platform/window_library.h"
#include "store/crash_log.h"

namespace app {

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine c;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--demo") c.demo = true;
    if (arg == "--preview") c.preview = true;
    // Not in first place, which is the program's own path.
    if (i > 0 && arg == "--help") c.help = true;
    if (i > 0 && arg == "--version") c.version = true;
  }
  return c;
}

std::string usage_text() {
  return "usage: boothdesk [--preview | --demo]\n"
         "  a self-service photo booth for events; it opens its window on the graphical session\n"
         "  (DISPLAY or WAYLAND_DISPLAY)\n"
         "  --preview   the booth with sample data, without a back end, camera or printer\n"
         "  --demo      the widget demo window\n"
         "  --help      this text\n"
         "  --version   the version\n";
}

void url_protocol_worker() {
  if (auto done = install::register_url_protocol_once(); !done)
    crash_log::write_entry("protocol-registration", done.error().text);
}

}  // namespace app

namespace core {

int run_main(int argc, char** argv) {
  app::CommandLine command_line = app::parse_command_line(argc, argv);
  // Questions about the program are answered before anything starts.
  if (command_line.help) {
    std::fputs(app::usage_text().c_str(), stdout);
    return 0;
  }
  if (command_line.version) {
    std::printf("boothdesk %.*s\n", static_cast<int>(install::kVersion.size()), install::kVersion.data());
    return 0;
  }
  // Without a display the booth could only run with no window at all.
  if (auto missing = platform::display_missing()) app::end_without_display(*missing);
  // The window library opens beside everything up to the window's opening.
  platform::open_window_library_ahead();
  crash_log::init();
  if (!install::acquire_single_instance()) {
    (void)install::write_activation_request();
    return 0;
  }
  // The booth window's fonts bake beside everything up to the window's opening.
  if (!command_line.demo) app::bake_booth_fonts_ahead();
  app::start_worker([] { app::url_protocol_worker(); });
  if (auto message = install::upgrade_message(install::check_installed_version()))
    crash_log::write_entry("upgrade", *message);
  app::start_worker([] {
    if (auto root = core::results_dir()) (void)animated::remove_abandoned_recordings(*root, std::chrono::minutes(1));
    // Media roots of camera helpers killed with the booth mid-capture hold guests' photos.
    if (auto tmp = camera::camera_temp_dir()) (void)camera::remove_abandoned_media_roots(*tmp, std::chrono::minutes(1));
  });

  if (command_line.demo) {
    app::run_demo_window();
    return 0;
  }
  app::run_booth_window(command_line.preview);
  return 0;
}

}  // namespace core
