#pragma once
// The operator's Processing page and the guest's processing screen over App, for every mode
// (app/modes/registry.h).
#include "app/app.h"
#include "app/frame.h"

namespace app {

// The page "processing": every mode's saved jobs (app/modes/registry.h), the toolbar and the card
// of the selected job; the page's requests go to the modes.
void show_processing_page(App& app);

// The processing screen of the booth's phase Processing (the processed modes): the slide show, the
// modes' lines and presses (the job's stage, the hand-over of a ready Result, the run button), "New
// session" and, 45 seconds after the job was first seen, "Skip". A mode may show its own block of
// actions in place of those lines, or its own screen.
void run_processing_screen(App& app, Frame& frame);

// A capture that took the session to its processing phase: the saved jobs are listed again when
// the Processing page is next shown, and the screen's timing starts afresh.
void restart_processing_screen(App& app);

// 45 seconds minus the time since the screen first saw the session's job (never below zero); the
// timer starts (or starts again) for a job it has not seen.
int processing_time_left(ProcessingArea& area, const std::string& job_id, Instant now);

}  // namespace app
