#include "app/construct.h"

#include "app/jobs_update.h"
#include "app/steps.h"
#include "platform/env.h"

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
  } else if (value == "animatedTemplates") {
    out.template_kind = "animated";
  } else if (is_operator_page_id(value)) {
    out.page_id = std::string(value);
  }
  return out;
}

App new_app(bool preview_mode) {
  App app;
  // 1 to 11: settings documents, each with its defaults on failure.
  construct_settings_pages(app);
  construct_booth_screens(app);
  construct_cameras(app);
  construct_results(app);
  construct_modes(app);
  construct_studio(app);
  construct_printing(app);
  // 12: routing; every job slot starts empty, no pending installer.
  app.shell.page_id = "events";
  app.shell.screen_tab = "welcome";
  app.shell.preview_mode = preview_mode;

  if (preview_mode) {
    PreviewScreen screen = preview_screen_for(platform::env("DIVUVARUVE_PREVIEW_SCREEN").value_or(""));
    app.shell.page_id = screen.page_id;
    app.shell.screen_tab = screen.screen_tab;
    preview_sample_account(app);
    preview_sample_templates(app);
    if (!screen.template_kind.empty()) preview_open_template_tab(app, screen.template_kind);
    app.shell.status = std::string(kPreviewStatus);
    return app;  // no thread in preview mode
  }

  app.shell.status = std::string(kRestoringStatus);
  start_account_restore(app);
  if (auto feed = update_feed_from_environment()) start_update_check(app, std::move(*feed));
  return app;
}

}  // namespace app
