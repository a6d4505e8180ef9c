#pragma once
// What a mode's hooks see of App: the account as read, the booth (its session and guest screens'
// state), the shell (the main status line, the preview flag, the page on show), the machine's
// settings as read, and the modes' areas, among them the mode's own (`ctx.areas.video_ai`). Hooks
// whose work reaches App's other areas (pages, screens, the Result on show) keep App itself.
//
// Both records only refer to App's areas; they are built from App where the hook is called (the
// constructors are implicit, so a helper taking a context is called with `app` as before) and are
// passed by value.
#include <string>
#include <utility>

#include "app/account_area.h"
#include "app/booth_area.h"
#include "app/modes/mode_areas.h"
#include "app/settings_records.h"
#include "app/shell_area.h"

namespace app {

struct App;

// For a hook that changes the mode's state or the status line.
struct ModeContext {
  ModeContext(App& app);  // implicit: App stands in for its context
  const AccountArea& account;
  BoothArea& booth;
  ShellArea& shell;
  const SettingsRecords& settings;
  ModeAreas& areas;
};

// For a hook that only reads.
struct ModeReading {
  ModeReading(const App& app);  // implicit, as ModeContext's
  ModeReading(const ModeContext& c)
      : account(c.account), booth(c.booth), shell(c.shell), settings(c.settings), areas(c.areas) {}
  const AccountArea& account;
  const BoothArea& booth;
  const ShellArea& shell;
  const SettingsRecords& settings;
  const ModeAreas& areas;
};

// The main status line, as set_status(App&, …) sets it.
inline void set_status(const ModeContext& ctx, std::string text) { ctx.shell.status = std::move(text); }

}  // namespace app
