/*
 * Takes a Face Swap job from the guest's photo to a Result on screen and on to its upload. The
 * stored job is what the steps share: creation returns only its id, and the workers load it again
 * by account and id before they work on it. capture_rx holds a running processing job and run_rx a
 * running upload, and a filled slot turns down a second start of the same kind. Finished messages
 * of another account are dropped; the others reset jobs_account, which makes reload_face_swap_jobs
 * read the list anew. Uploads start either from a request marked on the job or through the upload
 * queue, which a periodic scan fills.
 */
#include "app/modes/face_swap/jobs_face_swap_run.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <type_traits>
#include <utility>

#include "app/jobs_results.h"
#include "app/modes/face_swap/jobs_face_swap.h"
#include "booth/guest_session.h"
#include "cloud/installation_id.h"
#include "core/core.h"
#include "core/worker.h"
#include "face_swap/face_swap_job_run.h"
#include "face_swap/face_swap_job_upload.h"
#include "ui/textures.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"

namespace app {

namespace {

namespace fsj = face_swap_job;
using fsj::FaceSwapJob;

// The session a job starter hands its worker: none while back-end work is not possible.
std::optional<session::AccountSession> job_session(ModeReading ctx, const Slot<FaceSwapRunMessage>* run,
                                                   const Slot<FaceSwapUploadMessage>* upload) {
  // Each starter passes its own slot and null for the other, so processing and an upload can run
  // side by side but not two of the same kind.
  if ((run && *run) || (upload && *upload)) return std::nullopt;
  return face_swap_worker_session(ctx);
}

// The job of `account_id` named `job_id`, or the text a worker sends instead.
WorkerResult<std::pair<FaceSwapJob, std::filesystem::path>> load_for_worker(const std::string& account_id,
                                                                            const std::string& job_id,
                                                                            std::string_view missing) {
  auto root = fsj::face_swap_processing_folder();
  if (!root) return std::unexpected(fsj::io_error_text(root.error()));
  auto job = fsj::load_face_swap_job(*root, account_id, job_id);
  if (!job) return std::unexpected(fsj::io_error_text(job.error()));
  // A job that is not there is no read error, so it gets the caller's wording, which differs
  // between processing and upload.
  if (!*job) return std::unexpected(std::string(missing));
  return std::pair{std::move(**job), std::move(*root)};
}

// A worker's step on the stored job with a client of the session; the text of the first failure.
template <class Step>
auto with_stored_job(const session::AccountSession& session, const std::string& account_id, const std::string& job_id,
                     std::string_view missing, Step step)
    -> WorkerResult<
        typename std::invoke_result_t<Step, FaceSwapJob&, const std::filesystem::path&, api::ApiClient&>::value_type> {
  // The job is loaded here and not by the starter, so the step works on what is stored when the
  // worker runs. The value type is taken from the step, which lets processing and upload share
  // this helper. A missing job is reported before a client is made.
  auto loaded = load_for_worker(account_id, job_id, missing);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto client = api::client_from_session(session);
  if (!client) return std::unexpected(api::api_error_display(client.error()));
  // These are references into loaded, which stays alive until the step has returned; the step may
  // change the job in place.
  auto& [job, root] = *loaded;
  return step(job, root, *client);
}

}  // namespace

std::optional<face_swap::FaceSwapStyle> find_face_swap_style(ModeReadingOf<FaceSwapArea> ctx,
                                                             std::string_view owner_user_id,
                                                             std::string_view style_id) {
  // Owner and id have to match together, so an equal id under another owner is not taken. The
  // Style is returned as a copy and stays valid when the list is replaced.
  for (const face_swap::FaceSwapStyle& s : ctx.area.styles)
    if (s.owner_user_id == owner_user_id && s.id == style_id) return s;
  return std::nullopt;
}

std::optional<face_swap::FaceSwapStyle> session_face_swap_style(ModeReading ctx) {
  const auto& s = ctx.booth.session;
  if (!s || !s->face_swap_style) return std::nullopt;
  // The session holds only the owner and the id, in that order. A Style that has left the list
  // therefore gives none, although the session still names it.
  return find_face_swap_style(ctx, s->face_swap_style->first, s->face_swap_style->second);
}

WorkerResult<std::string> create_guest_face_swap_job(const std::string& account_id, const std::string& event_id,
                                                     const std::optional<face_swap::FaceSwapStyle>& style,
                                                     const std::vector<std::uint8_t>& photo) {
  // The Style, the folder and the installation id are all checked before the job is created, so a
  // failure in one of them leaves no job behind. The returned id is what
  // start_face_swap_capture_job takes.
  if (!style) return std::unexpected(std::string("Face Swap Style unavailable"));
  auto root = fsj::face_swap_processing_folder();
  if (!root) return std::unexpected(fsj::io_error_text(root.error()));
  auto installation = cloud::read_or_create_installation_id();
  if (!installation) return std::unexpected(installation.error().text);
  auto job = fsj::create_face_swap_job(*root, account_id, event_id, *style, photo, *installation);
  if (!job) return std::unexpected(fsj::io_error_text(job.error()));
  return job->id;
}

// ---- the job run ----

void start_face_swap_capture_job(ModeContextOf<FaceSwapArea> ctx, const std::string& job_id) {
  FaceSwapArea& area = ctx.area;
  // Also guards the account id below, which is dereferenced without a test: with nobody signed in
  // there is no session and the function ends here. Nothing is reported to the caller, who can
  // look at capture_rx.
  auto session = job_session(ctx, &area.capture_rx, nullptr);
  if (!session) return;
  start_job(area.capture_rx,
            [session = std::move(*session), account = *ctx.account.account_id, job_id, polling = area.polling] {
              return face_swap_job_worker(session, account, job_id, polling);
            });
}

FaceSwapRunMessage face_swap_job_worker(const session::AccountSession& session, const std::string& account_id,
                                        const std::string& job_id, const fsj::RunPolling& polling) {
  // Capturing by reference is sound because the step runs before with_stored_job returns. Both ids
  // travel with a failure too, so it can be matched to its account.
  return {account_id, job_id,
          with_stored_job(session, account_id, job_id, "Face Swap capture missing",
                          [&](FaceSwapJob& job, const std::filesystem::path& root, api::ApiClient& client) {
                            return fsj::run_face_swap_job(job, root, client, polling);
                          })};
}

void apply_face_swap_run_message(App& app, FaceSwapRunMessage message) {
  if (!app.account.account_id || *app.account.account_id != message.account_id) return;
  app.face_swap.jobs_account.reset();  // the list is read again
  if (!message.result) {
    set_status(app, "Face Swap processing: " + message.result.error());
    return;
  }
  BoothArea& b = app.booth;
  // The guest may have left or started another session meanwhile; then the screen is left as it
  // is.
  if (!b.session || b.session->job_id != message.job_id) return;
  if (!guest::set_face_swap_result(*b.session, *message.result)) return;  // not waiting for it any more
  ResultsArea& r = app.results;
  // Dropped before the new one loads, so a failed load shows no texture instead of the previous
  // guest's picture.
  r.result_texture.reset();
  if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), *message.result, "face-swap-result"))
    r.result_texture = std::move(*t);
  // Cleared, not set: no current time is passed to this function.
  b.result_shown_at.reset();
  b.after_last_photo_until.reset();
  // The Result is the job's own file: it is kept as the back end made it (no decoration).
  b.result_saved = true;
  r.decoration_locked = true;
  r.result_final = true;
  set_status(app, "Face Swap Result saved locally");
}

// ---- the Result upload ----

void start_face_swap_run(App& app, const std::string& job_id) {
  FaceSwapArea& area = app.face_swap;
  // In spite of the function's name this begins an upload; processing is started by
  // start_face_swap_capture_job. Only run_rx is tested.
  auto session = job_session(app, nullptr, &area.run_rx);
  if (!session) return;
  start_job(area.run_rx, [session = std::move(*session), account = *app.account.account_id, job_id] {
    return face_swap_upload_worker(session, account, job_id);
  });
}

FaceSwapUploadMessage face_swap_upload_worker(const session::AccountSession& session, const std::string& account_id,
                                              const std::string& job_id) {
  return {account_id, job_id,
          with_stored_job(session, account_id, job_id, "Face Swap job missing",
                          [](FaceSwapJob& job, const std::filesystem::path& root, api::ApiClient& client) {
                            return fsj::upload_face_swap_result(job, root, client);
                          })};
}

void install_face_swap_queue_upload() {
  // The name has to equal the mode that queue_face_swap_results_for_upload gives its entries. The
  // queue brings its own client, so only the loading half of with_stored_job is used here.
  upload_queue::set_mode_upload("faceswap",
                                [](api::ApiClient& client, const std::filesystem::path&, std::string_view account_id,
                                   const upload_queue::UploadJob& queued) -> upload_queue::TextResult<std::string> {
                                  auto loaded =
                                      load_for_worker(std::string(account_id), queued.source_job_id.value_or(""),
                                                      "Face Swap job missing");
                                  if (!loaded) return std::unexpected(std::move(loaded.error()));
                                  auto& [job, root] = *loaded;
                                  // The same upload step as in face_swap_upload_worker, so a job
                                  // goes through the same code whichever way it is sent.
                                  return fsj::upload_face_swap_result(job, root, client);
                                });
}

void apply_face_swap_upload_message(App& app, FaceSwapUploadMessage message) {
  if (!app.account.account_id || *app.account.account_id != message.account_id) return;
  // Reset for a failure as well, so the list is read again after either outcome.
  app.face_swap.jobs_account.reset();
  if (message.result) {
    app.face_swap.upload_error.reset();
    set_status(app, "Face Swap Result uploaded: " + *message.result);
  } else {
    // Kept apart from the passing status text. It stays until an upload succeeds, a new request is
    // marked or a frame is applied.
    app.face_swap.upload_error = message.result.error();
    set_status(app, "Face Swap upload: " + message.result.error());
  }
}

// ---- the job list, the automatic upload and the resumption ----

void reload_face_swap_jobs(ModeContextOf<FaceSwapArea> ctx) {
  FaceSwapArea& area = ctx.area;
  if (!ctx.account.account_id) {
    area.jobs.clear();
    area.jobs_account.reset();
    area.jobs_notice.clear();
    return;
  }
  const std::string& account = *ctx.account.account_id;
  // jobs_account names the account whose list is held. While it matches, the disk is not read, so
  // code that changes a job has to reset it to make the change appear in the list.
  if (area.jobs_account == account) return;
  auto root = fsj::face_swap_processing_folder();
  // A missing folder is turned into the same failure type as a failed listing, so both are handled
  // by one branch below.
  core::Result<fsj::FaceSwapJobList> listed = root ? fsj::list_face_swap_jobs(*root, account)
                                                   : core::Result<fsj::FaceSwapJobList>(std::unexpected(root.error()));
  if (listed) {
    area.jobs = std::move(listed->jobs);
    // Unreadable jobs do not fail the listing: the readable ones are shown and the rest are only
    // counted in the notice.
    area.jobs_notice = listed->unreadable > 0 ? fsj::unreadable_jobs_text(listed->unreadable) : std::string();
  } else {
    area.jobs.clear();
    area.jobs_notice = fsj::list_failure_text(listed.error());
  }
  area.jobs_account = account;  // also after a failure, so it is not retried every frame
}

void resume_face_swap_jobs(App& app) {
  FaceSwapArea& area = app.face_swap;
  // These cheap tests come first, so the job list is not touched while no upload could start.
  if (!app.account.backend_online || app.shell.preview_mode || area.run_rx || !app.account.account_id) return;
  reload_face_swap_jobs(app);
  // Points into area.jobs, so it must not be used after the list is reloaded or cleared.
  const FaceSwapJob* next = fsj::job_to_auto_upload(area.jobs, area.auto_uploads);
  if (!next) return;
  // Noted before the upload starts and not taken back here if it fails. The set is passed to the
  // next selection, which can thus tell which jobs have had their turn.
  area.auto_uploads.insert(fsj::auto_upload_key(*next));
  start_face_swap_run(app, next->id);
}

void queue_face_swap_results_for_upload(App& app, Instant now) {
  auto& at = app.face_swap.upload_scan_at;
  // Limits the disk scan to one in five seconds: after a scan at 10.0 s, a call at 14.9 s returns
  // and one at 15.0 s scans again.
  if (at && now - *at < std::chrono::seconds(5)) return;
  // Set before the checks below, so a scan that ends early also waits its five seconds.
  at = now;
  if (!app.account.account_id || app.account.active_event_id.empty()) return;
  auto dir = core::app_data_dir();
  auto root = fsj::face_swap_processing_folder();
  if (!dir || !root) return;
  const std::string& account = *app.account.account_id;
  // Read from disk and not from area.jobs, which may be out of date at this point.
  auto listed = fsj::list_face_swap_jobs(*root, account);
  if (!listed) return;
  struct Offer {
    std::string id, event_id;
    std::filesystem::path file;
  };
  std::vector<Offer> offered;
  // The Result on the guest's screen waits: the guest may still put it into a frame, and leaving
  // the screen asks for its upload.
  const auto& session = app.booth.session;
  // Includes the test that job_id is set, which the dereference in the loop relies on.
  const bool on_screen = session && session->mode == guest::BoothMode::FaceSwap &&
                         session->phase == guest::BoothPhase::Result && session->job_id;
  for (const FaceSwapJob& j : listed->jobs) {
    // Leaves out jobs without a finished Result and those that already have a remote one.
    if (j.status != fsj::kResultReady || j.remote_result_id) continue;
    if (on_screen && *session->job_id == j.id) continue;
    if (auto file = fsj::face_swap_result_path(j, *root)) offered.push_back({j.id, j.event_id, *file});
  }
  // Returns before the queue's lock is taken when there is nothing to offer.
  if (offered.empty()) return;
  // Read-modify-write under the queue's lock; saved only when a job was added.
  (void)upload_queue::update_queue(*dir, account, [&](upload_queue::UploadQueue& q) {
    bool added = false;
    for (const Offer& o : offered) {
      // The entry's id is built from the job's id alone, so each scan offers a job under the same
      // name, for example faceswap-a1 for a1. Only an entry reported as new sets added.
      auto ok = upload_queue::enqueue_external_upload(q, "faceswap", "faceswap-" + o.id, o.event_id, o.file, o.id);
      if (ok && *ok) added = true;
    }
    return added;
  });
}

// Covers processing and direct uploads; the slots for frame previews and frame choices are not
// looked at.
bool face_swap_jobs_idle(ModeReadingOf<FaceSwapArea> ctx) { return !ctx.area.capture_rx && !ctx.area.run_rx; }

bool resume_face_swap_job_run(ModeContextOf<FaceSwapArea> ctx) {
  if (!ctx.account.account_id) return false;
  auto root = fsj::face_swap_processing_folder();
  if (!root) return false;
  auto listed = fsj::list_face_swap_jobs(*root, *ctx.account.account_id);
  if (!listed) return false;  // a failed listing waits for the next turn
  // Points into listed, so the listing has to live until the job has been started.
  const FaceSwapJob* next = fsj::job_to_resume(listed->jobs, *root);
  if (!next) return false;
  start_face_swap_capture_job(ctx, next->id);
  // The start may be turned down without a word, for instance when there is no session, so the
  // slot tells whether a job is running.
  return ctx.area.capture_rx.has_value();
}

void queue_face_swap_upload(App& app, const std::string& job_id) {
  auto root = fsj::face_swap_processing_folder();
  if (!app.account.account_id || !root) {
    set_status(app, "Face Swap upload unavailable");
    return;
  }
  auto loaded = fsj::load_face_swap_job(*root, *app.account.account_id, job_id);
  if (!loaded) {
    set_status(app, "Face Swap upload: " + fsj::io_error_text(loaded.error()));
    return;
  }
  if (!*loaded) {
    set_status(app, "Face Swap job missing");
    return;
  }
  FaceSwapJob& job = **loaded;
  // Checked before marking, so a job that is already uploaded does not get a new request.
  if (job.remote_result_id) {
    set_status(app, "Face Swap Result already uploaded");
    return;
  }
  // The request is stored on the job itself, and the upload below finds it through the reloaded
  // list and not through an argument.
  if (auto marked = fsj::request_face_swap_auto_upload(job, *root); !marked) {
    // An upload holds the job for its network time: the request is made again next frame.
    if (marked.error() == fsj::kJobBusy)
      app.face_swap.pending_auto_upload = job_id;
    else
      set_status(app, "Face Swap upload: " + marked.error());
    return;
  }
  app.face_swap.pending_auto_upload.reset();
  app.face_swap.upload_error.reset();
  app.face_swap.jobs_account.reset();  // the list shows the request
  // Has to follow the reset of jobs_account, or the old list without the request would be
  // searched. It may start another waiting job, or none while an upload is running or the back end
  // is offline; the request then remains on the job for a later call.
  resume_face_swap_jobs(app);
  set_status(app, "Face Swap Result queued for Gallery upload");
}

void retry_face_swap_upload_request(App& app) {
  if (auto pending = app.face_swap.pending_auto_upload) {
    // Cleared before the new attempt, which sets it again only if the job is still busy. Any other
    // failure ends the retries, and each call makes one attempt.
    app.face_swap.pending_auto_upload.reset();
    queue_face_swap_upload(app, *pending);
  }
}

std::optional<FaceSwapJob> session_face_swap_job(const App& app) {
  const auto& s = app.booth.session;
  if (!s || s->mode != guest::BoothMode::FaceSwap || !s->job_id || !app.account.account_id) return std::nullopt;
  auto root = fsj::face_swap_processing_folder();
  if (!root) return std::nullopt;
  auto job = fsj::load_face_swap_job(*root, *app.account.account_id, *s->job_id);
  if (!job) return std::nullopt;
  // The loaded value is itself optional, so a job that is no longer stored gives none, just as a
  // read failure does. The caller gets its own copy, read from disk on each call.
  return std::move(*job);
}

}  // namespace app
