#include "app/construct.h"

#include <fmt/format.h>

#include "app/jobs_camera.h"
#include "app/jobs_update.h"
#include "app/modes/registry.h"
#include "app/steps.h"
#include "core/core.h"
#include "platform/env.h"
#include "print/print_settings.h"
#include "views/modes/mode_views.h"

namespace app {

PreviewScreen preview_screen_for(std::string_view value) {
  PreviewScreen out;
  if (value == "booth") {
    out.page_id = "booth";
  } else if (value == "liveView") {
    out.page_id = "screen";
    out.screen_tab = "liveView";
  } else if (value == "photoTemplates") {
    out.template_kind = "photo";
  } else if (is_operator_page_id(value)) {
    out.page_id = std::string(value);
  } else {
    // A mode's own Templates (views/modes/mode_views.h): "<kind>Templates".
    for (const views::modes::ModeViews* m : views::modes::mode_views())
      if (!m->template_kind.empty() && value == fmt::format("{}Templates", m->template_kind)) {
        out.template_kind = std::string(m->template_kind);
        break;
      }
  }
  return out;
}

void load_settings_records(SettingsRecords& s) {
  if (auto path = settings_ui::timing_conf_path())
    s.timing = settings_ui::load_timing_preferences(*path).value_or(settings_ui::default_timing_preferences());
  if (auto key = screen::welcome_settings_path())
    s.welcome_screen = screen::load_screen_settings(*key).value_or(screen::default_screen_settings());
  if (auto key = live_view::live_view_settings_path())
    s.live_view_settings = live_view::load_live_view_settings(*key).value_or(live_view::default_live_view_settings());
  auto data = core::app_data_dir();
  if (!data) return;
  s.print_fit = print::load_print_fit(*data).value_or(print_queue::PrintFit::Fit);
  int copies = print::load_print_copies(*data).value_or(1);
  s.print_copies = static_cast<std::uint8_t>(copies >= 1 && copies <= 255 ? copies : 1);
  s.selected_printer = print::load_selected_printer(*data).value_or(std::nullopt).value_or("");
  s.sound = sound::load_sound_settings(*data).value_or(sound::default_sound_settings());
}

App new_app(bool preview_mode) {
  App app;
  // 1 to 11: settings documents, each with its defaults on failure.
  load_settings_records(app.settings);
  construct_settings_pages(app);
  construct_cameras(app);
  construct_results(app);
  construct_modes(app);  // each mode's, in the registry's order
  // 12: routing; every job slot starts empty, no pending installer.
  app.shell.page_id = "events";
  app.shell.screen_tab = "welcome";
  app.shell.preview_mode = preview_mode;

  if (preview_mode) {
    PreviewScreen screen = preview_screen_for(platform::env("DIVUVARUVE_PREVIEW_SCREEN").value_or(""));
    app.shell.page_id = screen.page_id;
    app.shell.screen_tab = screen.screen_tab;
    preview_sample_account(app);
    for (const ModeHooks* m : modes())
      if (m->preview_sample) m->preview_sample(app);
    preview_sample_templates(app);
    if (!screen.template_kind.empty()) preview_open_template_tab(app, screen.template_kind);
    set_status(app, std::string(kPreviewStatus));
    return app;  // no thread in preview mode
  }

  set_status(app, std::string(kRestoringStatus));
  start_account_restore(app);
  // The Camera page lists the cameras the booth uses from its first frame, and a chosen camera
  // that is gone is known before the first guest meets it.
  start_camera_list(app);
  if (auto feed = update_feed_from_environment()) start_update_check(app, std::move(*feed));
  return app;
}

}  // namespace app
