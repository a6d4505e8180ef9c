#pragma once
// The guest's Horoscope jobs over App: the run that advances one job through its reading, portrait
// and card, the run that uploads it to the gallery, what their messages change, the list of the
// account's saved jobs with the resumption of requested uploads, the guest's complete card round
// for the capture, the queueing of a finished card for upload, and the upload queue's "horoscope"
// uploads.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/modes/mode_context.h"
#include "horoscope/horoscope_session.h"
#include "views/modes/horoscope/horoscope_job_view.h"

namespace app {

// Each does nothing unless online, not in preview mode, signed in with a usable session and its
// slot is empty.
void start_horoscope_job(ModeContextOf<HoroscopeArea> ctx, std::string job_id);
void start_horoscope_run(ModeContextOf<HoroscopeArea> ctx, std::string job_id);

void apply_horoscope_job_message(App& app, AccountResult<HoroscopeJobMessage> message);
void apply_horoscope_run_message(App& app, AccountResult<HoroscopeJobMessage> message);

// The Horoscope status line, about one job.
void set_horoscope_status(ModeContextOf<HoroscopeArea> ctx, const std::string& job_id, std::string text);

// The signed-in account's saved jobs, read once per account (an empty list without an account or
// when they cannot be read).
void reload_horoscope_jobs(ModeContextOf<HoroscopeArea> ctx);
// Starts the upload of the first saved job that asked for it and has none yet, each job at most
// once per run of the program, one at a time.
void resume_horoscope_jobs(ModeContextOf<HoroscopeArea> ctx);

// The guest's round when it belongs to the booth session's Event and is complete.
std::optional<horoscope_session::HoroscopeRound> horoscope_round_if_complete(ModeReadingOf<HoroscopeArea> ctx);

// Marks the job's Result for the automatic upload and starts it; the text for the guest's screen.
std::string queue_horoscope_result_upload(ModeContextOf<HoroscopeArea> ctx, const std::string& job_id);
// Leaving a Horoscope Result: its Gallery upload is queued (the Horoscope Result's status text).
void queue_horoscope_upload(ModeContext ctx, const std::string& job_id);

// The processing screen's Horoscope part: the session's job, read on each draw; a card whose
// result.png exists is handed to the result screen here (the session then leaves Processing).
views::horoscope_job::ProcessingView horoscope_processing_view(App& app);
// The result screen's Horoscope block of the session's job (the gallery QR when `qr`).
views::horoscope_job::ResultBlockView horoscope_result_block(App& app, bool qr);
// "Upload Result to Gallery" starts the job's upload; "Open share page" opens its gallery link.
void apply_horoscope_block_tap(App& app, views::horoscope_job::ResultBlockAction tap);
// The Processing page's Horoscope card of the selected job, and what its buttons start.
void draw_horoscope_jobs_card(App& app, const std::string& selected_job_id);

// Every 5 seconds: each saved card with result.png and no gallery Result becomes a "horoscope" job
// of the upload queue (the queue keeps each one single).
void queue_horoscope_results_for_upload(App& app, Instant now);

// The upload queue's "horoscope" uploads: the job's own upload under its lock, tried only, so a
// step of the job keeps the queue's upload pending.
void register_horoscope_queue_upload();

}  // namespace app
