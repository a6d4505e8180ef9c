#pragma once
// Building the App: every per-machine settings document loaded (defaults on any failure), then
// either the two start-up jobs (account restore, update check) or, in preview mode, sample data.
#include <string_view>

#include "app/app.h"

namespace app {

// Never fails. Outside preview mode it starts the account restore and (unless disabled) the
// update check.
App new_app(bool preview_mode);

// Loads every settings record that has a document; any failure leaves that record's defaults.
void load_settings_records(SettingsRecords& settings);

// The first page of preview mode for a DIVUVARUVE_PREVIEW_SCREEN value: "booth", "screen" (with
// the live-view sub-screen) for "liveView", an operator page id as itself, anything else "events".
struct PreviewScreen {
  std::string page_id = "events";
  std::string screen_tab = "welcome";
  std::string template_kind;  // the Template picker's kind for "photoTemplates" and a mode's "<kind>Templates"
};
PreviewScreen preview_screen_for(std::string_view value);

inline constexpr std::string_view kPreviewStatus = "Preview data \u2014 no Backend or device connection";
inline constexpr std::string_view kRestoringStatus = "Restoring account\u2026";

}  // namespace app
