#pragma once
// The operator's Processing page and the guest's processing screen (photo and AI modes) over App.
#include "app/app.h"
#include "app/frame.h"

namespace app {

// The page "processing": the account's saved jobs, the toolbar and the AI job card; their requests
// go to the AI processing starter.
void show_processing_page(App& app);

// The processing screen of the booth's phase Processing (every mode but Animated): the slide show,
// the job's stage as the status text, the hand-over of a ready AI Result to the result screen, the
// run button, "New session" and, 45 seconds after the job was first seen, "Skip".
void run_processing_screen(App& app, Frame& frame);

// 45 seconds minus the time since the screen first saw the session's job (never below zero); the
// timer starts (or starts again) for a job it has not seen.
int processing_time_left(AiArea& area, const std::string& job_id, Instant now);

}  // namespace app
