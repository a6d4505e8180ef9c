#pragma once
// App: the one application record of boothdesk. Built once by app::new_app, owned by the window loop,
// changed only on the GUI thread (pages, guest screens, job starters and the per-frame update get it
// by reference). Workers never see it: they hold the sending end of a channel whose receiving end
// sits in one of its job slots (base/channel.h).
//
// App is a composition of per-area records. Each area (account, cameras, templates, printing, …)
// keeps its settings records, job slots, status texts and working state in one record declared in
// its owner's header, and App has one member of that type; the guest modes' areas are the members
// of its base `ModeAreas` (app/modes/mode_areas.h), each declared in its mode's folder. Job slots and status texts keep
// the names the program uses everywhere (`sign_in_rx`, `camera_status`), inside their area: `app.update.update_rx`,
// `app.shell.status`.
//
// To add an area:
//   1. Declare `struct <Name>Area { … };` in your module's header (or src/app/<name>_area.h), with
//      every field default-initialised to its empty value.
//   2. Include it below and add a member to App (at the end of the list, before the processing
//      area); a mode's area goes into ModeAreas instead.
//   3. Job starters go in src/app/jobs_<area>.cpp (declared in src/app/jobs_<area>.h): a starter
//      checks its preconditions, copies its inputs, calls `channel::refill(slot)` for a fresh channel, sets
//      its status text, and hands the sending end to `start_worker` (core/worker.h); `start_job(slot, work)`
//      does the last two for a job whose worker returns its one message.
//   4. Apply functions (what a message changes in App) go beside the starters and are called from
//      your area's frame steps in src/app/steps_<area>.cpp. Those steps already exist as empty
//      functions in the update's fixed order (app/steps.h): fill them in, don't reorder them. Poll
//      with `poll_slot(app.<area>.<x>_rx, apply)`.
//   5. Settings loaded at start are filled in by your construction hook in steps_<area>.cpp
//      (`construct_<area>`), which must fall back to the defaults silently.
#include <string>
#include <utility>

#include "app/account_area.h"
#include "app/booth_area.h"
#include "app/camera_area.h"
#include "app/effects_area.h"
#include "app/events_area.h"
#include "app/jobs_uploads.h"
#include "app/modes/mode_areas.h"
#include "app/printing_area.h"
#include "app/processing_area.h"
#include "app/results_area.h"
#include "app/settings_records.h"
#include "app/shell_area.h"
#include "app/templates_area.h"
#include "app/update_area.h"
#include "views/workspace.h"

namespace app {

struct App : ModeAreas {  // the modes' areas (`app.ai`, …): app/modes/mode_areas.h
  // Out of line (app/app.cpp), where the JSON held by the areas is a complete type.
  App();
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  ShellArea shell;           // routing, preview flag, main status line
  SettingsRecords settings;  // per-machine settings loaded at start (timing, screens, camera, print, sound)
  FrameState frame;          // the per-frame update's own fields
  UpdateArea update;         // update check, its status text, the installer pending for exit
  AccountArea account;       // signed-in account, client, Events, online state, account job slots
  CameraArea camera;         // camera list and selection, camera jobs, DSLR settings panel, live preview
  BoothArea booth;           // the guest booth: session, welcome, mode and capture screens
  ResultsArea results;       // guest capture and Result composition jobs, the Result on show
  WorkspaceArea workspace;   // top bar, sidebar, sign-in form, reset dialog, kiosk lock
  TemplatesArea templates;   // Cloud and local Template lists, template jobs, Templates page state
  UploadsArea uploads;       // upload queue run, local share
  EventsArea events;         // Events page editing, share state, billing records, History page, their jobs
  PrintingArea printing;     // printers, print submission and authorisation, Windows Queue
  EffectsArea effects;       // the account's Effects settings, the Filters and Stickers pages

  // The guest's processing screen and the Processing page, whichever mode the job is of.
  ProcessingArea processing;
};

// Sets the main status line: the one place it is written (pages read `app.shell.status`, each
// picks the tone of its text itself).
inline void set_status(App& app, std::string text) { app.shell.status = std::move(text); }

}  // namespace app
