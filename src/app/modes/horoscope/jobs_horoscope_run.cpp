/*
 * Takes a guest's Horoscope job through its background work, making the card and uploading it, and
 * builds from the stored job what the guest screens and the job card show. Each kind of work has
 * one slot in HoroscopeArea, so a second start waits for that slot to empty. A message carries its
 * account id and is dropped when a different account is signed in by then. Applying a message or
 * marking a job for upload clears horoscope_jobs_account, which makes the next
 * reload_horoscope_jobs read the disk again. Finished cards can also go through the upload queue,
 * which calls the function installed by register_horoscope_queue_upload.
 */
#include "app/modes/horoscope/jobs_horoscope_run.h"

#include <chrono>

#include <imgui.h>

#include "app/jobs_results.h"
#include "app/modes/horoscope/jobs_horoscope.h"
#include "app/result_sharing.h"
#include "booth/guest_session.h"
#include "cloud/session.h"
#include "core/core.h"
#include "core/worker.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_job_steps.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"

namespace app {

namespace {

// The job root and a client of the session copy, then `step` with them.
template <class Step>
WorkerResult<std::string> with_root_and_client(const session::AccountSession& s, Step&& step) {
  // The root is checked before a client is built, and either failure returns as text without
  // calling `step`. `step` runs inside this call, so its lambda may capture the caller's arguments
  // by reference.
  auto root = horoscope_job::processing_root();
  if (!root) return std::unexpected(root.error().text);
  auto client = api::client_from_session(s);
  if (!client) return std::unexpected(api::api_error_display(client.error()));
  return step(*root, *client);
}

WorkerResult<std::string> run_worker(const session::AccountSession& s, const std::string& account,
                                     const std::string& job_id) {
  return with_root_and_client(s, [&](const std::filesystem::path& root, api::ApiClient& client) {
    return horoscope_job::run_job(root, account, job_id, client);
  });
}

WorkerResult<std::string> upload_worker(const session::AccountSession& s, const std::string& account,
                                        const std::string& job_id) {
  return with_root_and_client(
      s, [&](const std::filesystem::path& root, api::ApiClient& client) -> WorkerResult<std::string> {
        auto id = horoscope_job::upload_job(root, account, job_id, client);
        if (!id) return std::unexpected(id.error());
        // A success without an id becomes an empty text here; the queue's own upload at the end
        // reports the same case as busy.
        return id->value_or("");
      });
}

}  // namespace

// Does nothing when a run is pending or no session may be used, and sets no text, so the caller
// cannot tell a refused start from this call.
void start_horoscope_job(ModeContext ctx, std::string job_id) {
  HoroscopeArea& h = ctx.areas.horoscope;
  if (h.horoscope_job_rx) return;
  auto s = horoscope_job_session(ctx);
  if (!s) return;
  // The account and the job id travel back with the result, because another account or another job
  // may be current when it arrives.
  start_job(h.horoscope_job_rx, [s = std::move(*s), account = *ctx.account.account_id, id = std::move(job_id)] {
    return AccountResult<HoroscopeJobMessage>{account, HoroscopeJobMessage{id, run_worker(s, account, id)}};
  });
}

// Uses a slot of its own, so an upload can be started while another job's card is still being
// made.
void start_horoscope_run(ModeContext ctx, std::string job_id) {
  HoroscopeArea& h = ctx.areas.horoscope;
  if (h.horoscope_run_rx) return;
  auto s = horoscope_job_session(ctx);
  if (!s) return;
  start_job(h.horoscope_run_rx, [s = std::move(*s), account = *ctx.account.account_id, id = std::move(job_id)] {
    return AccountResult<HoroscopeJobMessage>{account, HoroscopeJobMessage{id, upload_worker(s, account, id)}};
  });
}

void queue_horoscope_upload(ModeContext ctx, const std::string& job_id) {
  // The argument is evaluated first: the upload is requested, and possibly started, before its
  // outcome becomes the status text.
  set_horoscope_status(ctx, job_id, queue_horoscope_result_upload(ctx, job_id));
}

// The text and the job id have to change together, as session_status shows the text only when the
// id matches the booth session's job.
void set_horoscope_status(ModeContext ctx, const std::string& job_id, std::string text) {
  ctx.areas.horoscope.result_status = std::move(text);
  ctx.areas.horoscope.result_status_job = job_id;
}

void apply_horoscope_job_message(App& app, AccountResult<HoroscopeJobMessage> message) {
  // Also drops the message when nobody is signed in, since an empty account_id does not equal the
  // message's id.
  if (message.account_id != app.account.account_id) return;
  // The step may have changed the stored job, even when it failed, so the list in memory is marked
  // as outdated.
  app.horoscope.horoscope_jobs_account.reset();
  // A failed step travels as the error side of `text`; the starter fills `result` itself in both
  // cases, so it is read without a check.
  const auto& m = *message.result;
  set_horoscope_status(app, m.job_id,
                       m.text ? "Horoscope " + m.job_id + ": " + *m.text : "Horoscope processing: " + m.text.error());
}

void apply_horoscope_run_message(App& app, AccountResult<HoroscopeJobMessage> message) {
  if (message.account_id != app.account.account_id) return;
  // Makes the next reload see the stored remoteResultId, by which resume_horoscope_jobs skips a
  // finished upload.
  app.horoscope.horoscope_jobs_account.reset();
  const auto& m = *message.result;
  set_horoscope_status(app, m.job_id,
                       m.text ? "Horoscope Result uploaded: " + *m.text : "Horoscope upload: " + m.text.error());
}

void reload_horoscope_jobs(ModeContext ctx) {
  HoroscopeArea& h = ctx.areas.horoscope;
  const auto& account = ctx.account.account_id;
  if (!account) {
    h.horoscope_jobs.clear();
    h.horoscope_jobs_account.reset();
    return;
  }
  // horoscope_jobs_account names the account the list was read for. While it matches, the call
  // costs no disk access; resetting it is the way to force a new read.
  if (h.horoscope_jobs_account == account) return;
  auto root = horoscope_job::processing_root();
  auto jobs = root ? horoscope_job::list_jobs(*root, *account) : std::unexpected(root.error());
  // A failed listing leaves an empty list, and the account is still noted below, so the read is
  // not repeated until something resets it.
  h.horoscope_jobs = jobs ? std::move(*jobs) : std::vector<horoscope_job::HoroscopeJob>{};
  h.horoscope_jobs_account = *account;
}

// Starts at most one upload per call, since there is one slot. With marked jobs A and B, the first
// call starts A, and a call after the slot has emptied goes on to B.
void resume_horoscope_jobs(ModeContext ctx) {
  HoroscopeArea& h = ctx.areas.horoscope;
  if (!ctx.account.backend_online || ctx.shell.preview_mode || h.horoscope_run_rx || !ctx.account.account_id) return;
  reload_horoscope_jobs(ctx);
  for (const auto& job : h.horoscope_jobs) {
    if (!job.autoUploadRequested || job.remoteResultId) continue;
    std::string key = horoscope_job::job_key(*ctx.account.account_id, job.id);
    if (h.resumed_uploads.contains(key)) continue;
    // Noted before the start, so an upload that fails is not begun again on every later call. The
    // key holds the account as well as the job id, which keeps accounts apart.
    h.resumed_uploads.insert(std::move(key));
    start_horoscope_run(ctx, job.id);
    return;
  }
}

// Returns a copy, so a round shuffled or reset later does not change what the caller holds. A
// round left from another event counts as none.
std::optional<horoscope_session::HoroscopeRound> horoscope_round_if_complete(ModeReading ctx) {
  const auto& round = ctx.areas.horoscope.horoscope_round;
  const auto& session = ctx.booth.session;
  if (!round || !session || round->eventId != session->config.event_id || !horoscope_session::round_is_complete(*round))
    return std::nullopt;
  return *round;
}

// Every outcome comes back as a status text, success included. The first load answers the plain
// cases, a missing or an already uploaded job, without taking the job's lock.
std::string queue_horoscope_result_upload(ModeContext ctx, const std::string& job_id) {
  const auto& account = ctx.account.account_id;
  auto root = horoscope_job::processing_root();
  if (!account || !root) return "Horoscope upload unavailable";
  auto loaded = horoscope_job::load_job(*root, *account, job_id);
  if (!loaded) return "Horoscope upload: " + loaded.error().text;
  if (!*loaded) return "Horoscope job missing";
  horoscope_job::HoroscopeJob& job = **loaded;
  if (job.remoteResultId) return "Horoscope Result already uploaded";
  {
    // A step of this job may be saving it right now: the mark waits for it.
    const auto held = horoscope_job::try_lock_job(*account, job_id);
    // The lock is tried, not waited for, so the GUI does not stall behind a running step; the
    // caller gets a text instead.
    if (!held) return "Horoscope upload: the card is still being made";
    // Read again under the lock, because a step may have saved the job since the first read, and
    // marking the older copy would write over that.
    auto fresh = horoscope_job::load_job(*root, *account, job_id);
    if (fresh && *fresh) job = std::move(**fresh);
    if (auto marked = horoscope_job::request_auto_upload(job, *root); !marked)
      return "Horoscope upload: " + marked.error();
  }
  // The lock has ended with the block above, before a worker can start on the same job. The reset
  // makes the resume below reload the list and find the new mark.
  ctx.areas.horoscope.horoscope_jobs_account.reset();
  // This may start a different marked job, or none while the slot is taken; the mark is stored, so
  // this job stays waiting for a later call.
  resume_horoscope_jobs(ctx);
  return "Horoscope Result queued for Gallery upload";
}

namespace {

// The booth session's job as the guest screens read it on each draw: the job, nothing when it is
// missing, or the read error's text.
std::expected<std::optional<horoscope_job::HoroscopeJob>, std::string> session_job(const App& app) {
  const auto& account = app.account.account_id;
  const auto& session = app.booth.session;
  // No account and a session without a job count as "missing", not as an error, so the screens
  // show no read failure for them.
  if (!account || !session || !session->job_id) return std::optional<horoscope_job::HoroscopeJob>();
  auto root = horoscope_job::processing_root();
  if (!root) return std::unexpected(root.error().text);
  auto job = horoscope_job::load_job(*root, *account, *session->job_id);
  if (!job) return std::unexpected(job.error().text);
  return std::move(*job);
}

// The Horoscope status line when it is about the booth session's job; empty otherwise (a text
// about the previous guest's job, or one that came in after that session ended).
std::string session_status(const App& app) {
  const auto& session = app.booth.session;
  if (!session || !session->job_id || app.horoscope.result_status_job != session->job_id) return {};
  return app.horoscope.result_status;
}

views::horoscope_job::JobSummary summary_of(const horoscope_job::HoroscopeJob& job) {
  return {job.eventId, job.status, job.reading, job.error};
}

// The booth session must exist, as it is dereferenced unchecked. When set_horoscope_result refuses
// the card, nothing else changes.
void hand_over_card(App& app, const std::filesystem::path& png) {
  if (!guest::set_horoscope_result(*app.booth.session, png)) return;
  ResultsArea& r = app.results;
  // Emptied before the load, so a card that cannot be loaded shows nothing rather than the earlier
  // result.
  r.result_texture.reset();
  if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), png, "horoscope-card-result"))
    r.result_texture = std::move(*t);
  app.booth.result_saved = true;
  r.decoration_locked = true;
  app.booth.result_shown_at.reset();
  app.booth.after_last_photo_until.reset();
}

}  // namespace

// More than a reader: drawing this view is also what notices a finished card and hands it to the
// booth session.
views::horoscope_job::ProcessingView horoscope_processing_view(App& app) {
  views::horoscope_job::ProcessingView view;
  const auto& session = app.booth.session;
  view.has_job = session && session->job_id && app.account.account_id;
  view.status_text = session_status(app);
  if (!view.has_job) return view;
  auto job = session_job(app);
  if (!job) {
    view.problem = "Could not read capture: " + job.error();
    return view;
  }
  if (!*job) {
    view.problem = "Local capture is missing";
    return view;
  }
  view.job = summary_of(**job);
  auto root = horoscope_job::processing_root();
  auto png = root ? horoscope_job::result_png_path(**job, *root) : std::unexpected(root.error());
  // The file's presence decides, not the job's status text; a path that is not a plain file counts
  // as no card yet.
  if (png && horoscope_job::is_plain_file(*png)) hand_over_card(app, *png);
  // Read after the hand-over and through a reference to the live session, so a phase changed there
  // already counts on this draw.
  view.show_run = session->phase == guest::BoothPhase::Processing;
  view.run_enabled = app.account.backend_online && !app.horoscope.horoscope_job_rx;
  return view;
}

views::horoscope_job::ResultBlockView horoscope_result_block(App& app, bool qr) {
  views::horoscope_job::ResultBlockView block;
  block.status_text = session_status(app);
  auto job = session_job(app);
  // A read error and a missing job look the same here: the block keeps its status text and
  // job_found stays false.
  if (!job || !*job) return block;
  const auto& j = **job;
  block.job_found = true;
  block.remote_result_id = j.remoteResultId;
  block.upload_enabled = app.account.backend_online && !app.horoscope.horoscope_run_rx;
  if (qr) {
    // The signed-in client's origin comes first, so the link leads to the backend the client talks
    // to; without a client the configured origin is used.
    const std::string origin = app.account.client ? app.account.client->origin : api::backend_origin();
    block.gallery_qr = app::gallery_qr(app, origin, j.printId, j.shareCode);
  }
  return block;
}

void apply_horoscope_block_tap(App& app, views::horoscope_job::ResultBlockAction tap) {
  // Loaded again at the tap, so the upload and the link use the job as it is stored now, not as it
  // was drawn.
  auto job = session_job(app);
  if (!job || !*job) return;
  if (tap == views::horoscope_job::ResultBlockAction::Upload) {
    start_horoscope_run(app, (*job)->id);
    return;
  }
  const std::string origin = app.account.client ? app.account.client->origin : api::backend_origin();
  // No link comes back when none can be formed from the origin, which is reported apart from a
  // failure to open it.
  auto link = guest::gallery_link(origin, (*job)->printId, (*job)->shareCode);
  if (!link) {
    set_status(app, "Could not open share page: Invalid Result origin");
  } else if (auto failure = open_result_link(*link)) {
    set_status(app, "Could not open share page: " + *failure);
  } else {
    set_status(app, "Opened Horoscope share page");
  }
}

void draw_horoscope_jobs_card(App& app, const std::string& selected_job_id) {
  HoroscopeArea& h = app.horoscope;
  views::horoscope_job::JobCardView view;
  view.online = app.account.backend_online;
  view.run_free = !h.horoscope_job_rx;
  view.upload_free = !h.horoscope_run_rx;
  // Copied out of the list, so the action after the draw does not depend on the list staying
  // unchanged.
  std::optional<horoscope_job::HoroscopeJob> job;
  for (const auto& j : h.horoscope_jobs)
    if (j.id == selected_job_id) {
      job = j;
      break;
    }
  std::optional<std::filesystem::path> png;
  if (job) {
    view.job = summary_of(*job);
    view.uploaded = job->remoteResultId.has_value();
    auto root = horoscope_job::processing_root();
    auto path = root ? horoscope_job::result_png_path(*job, *root) : std::unexpected(root.error());
    if (path && horoscope_job::is_plain_file(*path)) png = *path;
    view.card_exists = png.has_value();
  }
  // The kept preview is shown only for the job it was made from; selecting another job hides it
  // without discarding it.
  if (h.card_preview && h.card_preview->first == selected_job_id) view.preview = &h.card_preview->second;
  const auto tap = views::horoscope_job::draw_job_card(view);
  // The card is drawn even when the selected id is not in the list, but a tap is then ignored.
  if (!tap || !job) return;
  switch (*tap) {
    case views::horoscope_job::JobCardAction::Run:
      start_horoscope_job(app, job->id);
      break;
    case views::horoscope_job::JobCardAction::Upload:
      start_horoscope_run(app, job->id);
      break;
    case views::horoscope_job::JobCardAction::ViewCard: {
      // Cleared first, so a missing or unreadable card leaves no preview behind.
      h.card_preview.reset();
      if (png)
        if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), *png, "horoscope-saved-card"))
          h.card_preview.emplace(job->id, std::move(*t));
      break;
    }
  }
}

void queue_horoscope_results_for_upload(App& app, Instant now) {
  auto& at = app.horoscope.upload_scan_at;
  // Limits the disk scan to one in five seconds: after a scan at second 10, a call at 14 returns
  // and one at 15 scans.
  if (at && now - *at < std::chrono::seconds(5)) return;
  // Set before the checks below, so a scan that finds no account or folder also waits its five
  // seconds.
  at = now;
  const auto& account = app.account.account_id;
  auto dir = core::app_data_dir();
  auto root = horoscope_job::processing_root();
  if (!account || !dir || !root) return;
  auto jobs = horoscope_job::list_jobs(*root, *account);
  if (!jobs) return;
  // Holds pointers into `jobs`, which must stay alive and unchanged until the queue update has
  // finished.
  std::vector<std::pair<const horoscope_job::HoroscopeJob*, std::filesystem::path>> offered;
  for (const auto& job : *jobs) {
    if (job.remoteResultId) continue;
    auto png = horoscope_job::result_png_path(job, *root);
    if (png && horoscope_job::is_plain_file(*png)) offered.emplace_back(&job, *png);
  }
  // With nothing to offer, the queue's lock is not taken at all.
  if (offered.empty()) return;
  // Read-modify-write under the queue's lock; saved only when a job was added.
  (void)upload_queue::update_queue(*dir, *account, [&](upload_queue::UploadQueue& q) {
    bool added = false;
    for (const auto& [job, png] : offered) {
      // The queue id is the same on every scan: job "42" is offered as "horoscope-42" each time.
      // An offer that adds nothing leaves `added` false, so the queue file is not rewritten.
      auto ok =
          upload_queue::enqueue_external_upload(q, "horoscope", "horoscope-" + job->id, job->eventId, png, job->id);
      if (ok && *ok) added = true;
    }
    return added;
  });
}

// Has to run before the queue reaches a "horoscope" entry. The function works from the folder and
// account passed to it and captures nothing from App, and it expects source_job_id to be set.
void register_horoscope_queue_upload() {
  upload_queue::set_mode_upload(
      "horoscope",
      [](api::ApiClient& client, const std::filesystem::path& data_dir, std::string_view account_id,
         const upload_queue::UploadJob& job) -> upload_queue::TextResult<std::string> {
        auto id =
            horoscope_job::upload_job(data_dir / "horoscope-processing", account_id, *job.source_job_id, client, false);
        if (!id) return std::unexpected(id.error());
        // An upload that ends without an error and without an id is returned as the queue's busy
        // text, so it is not taken for a finished one.
        if (!*id) return std::unexpected(std::string(upload_queue::kModeUploadBusy));
        return std::move(**id);
      });
}

}  // namespace app
