// The steps of the per-frame update that every mode takes part in (order and meaning: app/steps.h);
// each mode's own steps are its frame_step hook at its places (app/modes/registry.h).
#include "app/modes/registry.h"
#include "app/steps.h"

namespace app {

void frame_job_resumption(App& app, Frame& frame) {
  // At most every 30 seconds, while no mode job runs: one saved job still waiting on the back end is
  // started again, by the first mode (in the registry's order) that has one.
  if (!app.account.backend_online || app.shell.preview_mode || !app.account.account_id) return;
  for (const ModeHooks* m : modes())
    if (m->jobs_busy && m->jobs_busy(app)) return;
  auto& at = app.frame.job_resume_at;
  if (at && seconds_between(*at, frame.now) <= 29) return;
  at = frame.now;
  for (const ModeHooks* m : modes())
    if (m->resume_waiting_job && m->resume_waiting_job(app)) return;
}

void frame_mode_page_refreshes(App& app, Frame& frame) {
  run_mode_steps(app, frame, FramePlace::PageRefreshes);
  run_mode_steps(app, frame, FramePlace::ProcessingRefreshes);
}

}  // namespace app
