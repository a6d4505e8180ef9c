#pragma once
// What a mode's hooks see of App: the account as read, the booth (its session and guest screens'
// state), the shell (the main status line, the preview flag, the page on show) and the machine's
// settings as read. A hook or helper that keeps the mode's own state names its area in its context's
// type, ModeContextOf<FaceSwapArea> (`ctx.area`), and sees that area only: the other modes' areas are
// not reachable through a context. Hooks whose work reaches App's other areas (pages, screens, the
// Result on show) keep App itself.
//
// The records only refer to App's areas; they are built from App where the hook is called (the
// constructors are implicit, so a helper taking a context is called with `app` as before) and are
// passed by value. A hook record takes a hook on its mode's area through `own_area<hook>`.
#include <string>
#include <utility>

#include "app/account_area.h"
#include "app/booth_area.h"
#include "app/modes/mode_areas.h"
#include "app/settings_records.h"
#include "app/shell_area.h"

namespace app {

struct App;
template <class Area>
struct ModeContextOf;
template <class Area>
struct ModeReadingOf;

// For a hook that changes the booth's state or the status line.
struct ModeContext {
  ModeContext(App& app);  // implicit: App stands in for its context
  const AccountArea& account;
  BoothArea& booth;
  ShellArea& shell;
  const SettingsRecords& settings;

 private:
  template <class Area>
  friend struct ModeContextOf;
  template <class Area>
  friend struct ModeReadingOf;
  friend struct ModeReading;
  ModeAreas& areas_;
};

// For a hook that only reads.
struct ModeReading {
  ModeReading(const App& app);  // implicit, as ModeContext's
  ModeReading(const ModeContext& c)
      : account(c.account), booth(c.booth), shell(c.shell), settings(c.settings), areas_(c.areas_) {}
  const AccountArea& account;
  const BoothArea& booth;
  const ShellArea& shell;
  const SettingsRecords& settings;

 private:
  template <class Area>
  friend struct ModeReadingOf;
  const ModeAreas& areas_;
};

// A mode's context with its own area.
template <class Area>
struct ModeContextOf : ModeContext {
  ModeContextOf(App& app) : ModeContextOf(ModeContext(app)) {}
  ModeContextOf(const ModeContext& c) : ModeContext(c), area(c.areas_.template own<Area>()) {}
  Area& area;
};

template <class Area>
struct ModeReadingOf : ModeReading {
  ModeReadingOf(const App& app) : ModeReadingOf(ModeReading(app)) {}
  ModeReadingOf(const ModeContext& c) : ModeReadingOf(ModeReading(c)) {}
  ModeReadingOf(const ModeReading& c) : ModeReading(c), area(c.areas_.template own<Area>()) {}
  const Area& area;
};

// A hook on the mode's own area, as the hook records hold hooks: `.settings_reset = own_area<reset>`
// with `void reset(ModeContextOf<AiArea> ctx)`.
template <auto Hook>
struct OwnAreaHook;
template <class Area, class R, class... Args, R (*Hook)(ModeContextOf<Area>, Args...)>
struct OwnAreaHook<Hook> {
  static R call(ModeContext ctx, Args... args) { return Hook(ModeContextOf<Area>(ctx), std::forward<Args>(args)...); }
};
template <class Area, class R, class... Args, R (*Hook)(ModeReadingOf<Area>, Args...)>
struct OwnAreaHook<Hook> {
  static R call(ModeReading ctx, Args... args) { return Hook(ModeReadingOf<Area>(ctx), std::forward<Args>(args)...); }
};
template <auto Hook>
inline constexpr auto own_area = &OwnAreaHook<Hook>::call;

// The main status line, as set_status(App&, …) sets it.
inline void set_status(const ModeContext& ctx, std::string text) { ctx.shell.status = std::move(text); }

}  // namespace app
