#include "app/modes/video_ai/jobs_video_ai.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "cloud/api.h"
#include "cloud/installation_id.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/window.h"
#include "store/crash_log.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_job_run.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using video_ai_job::VideoAiJob;

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// The session a back-end job of the signed-in account runs with, or nothing (then it is not started).
std::optional<session::AccountSession> job_session(ModeReading ctx) {
  const AccountArea& a = ctx.account;
  if (!a.backend_online || ctx.shell.preview_mode || !a.account_name || !a.account_id || !a.client) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

// The stored job: a failure's text, or "Video AI job missing".
WorkerResult<VideoAiJob> stored_job(const fs::path& root, const std::string& account_id, const std::string& job_id) {
  auto loaded = video_ai_job::load_video_ai_job(root, account_id, job_id);
  if (!loaded) return failure(loaded.error().text);
  if (!*loaded) return failure("Video AI job missing");
  return std::move(**loaded);
}

bool same_account(ModeReading ctx, const std::string& account_id) {
  return ctx.account.account_id && *ctx.account.account_id == account_id;
}

// A line of the runs and Gallery uploads: the operator's pages and the guest's processing screen
// show it (the pages' own texts go to the first alone).
void set_job_status(VideoAiArea& v, std::string text) {
  v.video_ai_status = text;
  v.guest_status = std::move(text);
}

}  // namespace

VideoAiRunMessage video_ai_job_worker(const session::AccountSession& session, const std::string& account_id,
                                      const std::string& job_id) {
  VideoAiRunMessage out{account_id, job_id};
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) {
    out.result = failure(root.error().text);
    return out;
  }
  auto job = stored_job(*root, account_id, job_id);
  if (!job) {
    out.result = failure(job.error());
    return out;
  }
  auto client = api::client_from_session(session);
  if (!client) {
    out.result = failure(api::api_error_display(client.error()));
    return out;
  }
  auto status = video_ai_job::submit_video_ai_job(*job, *root, *client);
  out.status = job->status;
  if (!status) {
    out.result = failure(status.error());
    return out;
  }
  if (const auto* running = std::get_if<video_ai::VideoAiProcessing>(&*status)) {
    out.result = VideoAiOutcome(VideoAiPending{
        running->reconciliation_required ? std::string(video_ai_job::kReconciliationRequired) : running->stage});
  } else if (const auto* failed = std::get_if<video_ai::VideoAiFailed>(&*status)) {
    out.result = VideoAiOutcome(VideoAiFailed{failed->message});
  } else {
    auto saved = video_ai_job::save_video_ai_result(*job, *root, *client);
    out.status = job->status;
    if (!saved) {
      out.result = failure(saved.error());
      return out;
    }
    out.result = VideoAiOutcome(VideoAiSaved{});
  }
  // A saved Result that is not in the gallery yet goes there now; a failure only leaves a log line.
  if (job->status == video_ai_job::kResultSaved && !job->gallery_result_id) {
    if (auto link = video_ai_job::upload_video_ai_result(*job, *root, *client); !link)
      crash_log::write_entry("video-ai-upload", link.error());
  }
  return out;
}

void start_video_ai_upload(ModeContextOf<VideoAiArea> ctx, const std::string& job_id, bool automatic) {
  VideoAiArea& v = ctx.area;
  if (v.video_ai_rx) return;
  auto session = job_session(ctx);
  if (!session) return;
  const std::string account_id = *ctx.account.account_id;
  v.video_ai_job_id = job_id;
  start_job(v.video_ai_rx, [session = std::move(*session), account_id, job_id, automatic] {
    VideoAiRunMessage m = video_ai_job_worker(session, account_id, job_id);
    m.automatic = automatic;
    return m;
  });
}

VideoAiGalleryMessage video_ai_gallery_worker(const session::AccountSession& session, const std::string& account_id,
                                              const std::string& job_id) {
  VideoAiGalleryMessage out{account_id, job_id};
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) {
    out.link = failure(root.error().text);
    return out;
  }
  auto job = stored_job(*root, account_id, job_id);
  if (!job) {
    out.link = failure(job.error());
    return out;
  }
  auto client = api::client_from_session(session);
  if (!client) {
    out.link = failure(api::api_error_display(client.error()));
    return out;
  }
  out.link = video_ai_job::upload_video_ai_result(*job, *root, *client);
  return out;
}

void start_video_ai_gallery_upload(ModeContextOf<VideoAiArea> ctx, const std::string& job_id) {
  VideoAiArea& v = ctx.area;
  if (v.video_ai_gallery_rx) return;
  auto session = job_session(ctx);
  if (!session) return;
  set_job_status(v, "Uploading Video AI Result to Gallery\u2026");
  start_job(v.video_ai_gallery_rx, [session = std::move(*session), account_id = *ctx.account.account_id, job_id] {
    return video_ai_gallery_worker(session, account_id, job_id);
  });
}

void load_video_ai_jobs(ModeContextOf<VideoAiArea> ctx) {
  VideoAiArea& v = ctx.area;
  if (!ctx.account.account_id) {
    v.video_ai_jobs.clear();
    return;
  }
  const std::string& account = *ctx.account.account_id;
  if (v.video_ai_jobs_account == account) return;
  v.video_ai_jobs.clear();
  if (auto root = video_ai_job::video_ai_processing_folder())
    if (auto listed = video_ai_job::list_video_ai_jobs(*root, account)) v.video_ai_jobs = std::move(*listed);
  v.video_ai_jobs_account = account;
}

std::optional<std::string> video_ai_gallery_link_of(const std::string& account_id, const std::string& job_id) {
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) return std::nullopt;
  auto job = video_ai_job::load_video_ai_job(*root, account_id, job_id);
  if (!job || !*job) return std::nullopt;
  return (*job)->gallery_url;
}

void apply_video_ai_run_message(App& app, VideoAiRunMessage m) {
  VideoAiArea& v = app.video_ai;
  v.video_ai_job_id.reset();
  const std::string key = video_ai_resume_key(m.account_id, m.job_id);
  // The resumption passes over a job its own run left waiting for reconciliation; any run that
  // leaves the job otherwise lets the resumption take it again.
  if (m.status == video_ai_job::kReconciliationRequired) {
    if (m.automatic) v.resume_passed.insert(key);
  } else if (!m.status.empty()) {
    v.resume_passed.erase(key);
  }
  if (!same_account(app, m.account_id)) return;
  v.video_ai_jobs_account.reset();
  if (!m.result) {
    set_job_status(v, "Video AI: " + m.result.error());
    return;
  }
  if (const auto* pending = std::get_if<VideoAiPending>(&*m.result)) {
    set_job_status(v, "Video AI " + m.job_id + ": " + pending->stage + "; resume to check status");
  } else if (const auto* failed = std::get_if<VideoAiFailed>(&*m.result)) {
    set_job_status(v, "Video AI failed: " + failed->message);
  } else if (auto link = video_ai_gallery_link_of(m.account_id, m.job_id)) {
    set_job_status(v, "Video AI " + m.job_id + ": saved locally and uploaded to Gallery: " + *link);
  } else {
    set_job_status(v, "Video AI " + m.job_id + ": image and video saved locally");
  }
}

void apply_video_ai_gallery_message(App& app, VideoAiGalleryMessage m) {
  VideoAiArea& v = app.video_ai;
  if (!same_account(app, m.account_id)) return;
  v.video_ai_jobs_account.reset();
  set_job_status(v, m.link ? "Video AI Gallery: " + *m.link : "Video AI upload: " + m.link.error());
}

std::string video_ai_resume_key(std::string_view account_id, std::string_view job_id) {
  return std::string(account_id) + "/" + std::string(job_id);
}

const VideoAiJob* video_ai_job_to_resume(const std::vector<VideoAiJob>& newest_first,
                                         const std::set<std::string, std::less<>>& passed) {
  for (const VideoAiJob& job : newest_first) {
    if (!job.remote_job_id || job.status == video_ai_job::kFailed || job.status == video_ai_job::kResultSaved) continue;
    if (passed.contains(video_ai_resume_key(job.account_id, job.id))) continue;
    return &job;
  }
  return nullptr;
}

bool resume_video_ai_jobs(ModeContextOf<VideoAiArea> ctx) {
  if (!ctx.account.account_id) return false;
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) return false;
  auto listed = video_ai_job::list_video_ai_jobs(*root, *ctx.account.account_id);
  if (!listed) return false;
  VideoAiArea& v = ctx.area;
  const VideoAiJob* job = video_ai_job_to_resume(*listed, v.resume_passed);
  if (!job) return false;
  start_video_ai_upload(ctx, job->id, true);
  return v.video_ai_rx.has_value();
}

void queue_video_ai_results_for_upload(App& app, Instant now) {
  auto& at = app.video_ai.upload_scan_at;
  if (at && now - *at < std::chrono::seconds(5)) return;
  at = now;
  if (!app.account.account_id || app.account.active_event_id.empty()) return;
  auto dir = core::app_data_dir();
  auto root = video_ai_job::video_ai_processing_folder();
  if (!dir || !root) return;
  const std::string& account = *app.account.account_id;
  auto jobs = video_ai_job::list_video_ai_jobs(*root, account);
  if (!jobs) return;
  struct Offer {
    std::string id, event_id;
    fs::path video;
  };
  std::vector<Offer> offered;
  for (const VideoAiJob& job : *jobs) {
    if (job.status != video_ai_job::kResultSaved || job.gallery_url) continue;
    auto files = video_ai_job::video_ai_result_files(job, *root);
    if (!files || !*files) continue;
    offered.push_back({job.id, job.event_id, (*files)->video});
  }
  if (offered.empty()) return;
  // Read-modify-write under the queue's lock; saved only when a job was added.
  (void)upload_queue::update_queue(*dir, account, [&](upload_queue::UploadQueue& q) {
    bool added = false;
    for (const Offer& o : offered) {
      auto ok = upload_queue::enqueue_external_upload(q, "reviewai", "reviewai-" + o.id, o.event_id, o.video, o.id);
      if (ok && *ok) added = true;
    }
    return added;
  });
}

void register_video_ai_mode_upload() {
  upload_queue::set_mode_upload("reviewai",
                                [](api::ApiClient& client, const fs::path&, std::string_view account_id,
                                   const upload_queue::UploadJob& job) -> upload_queue::TextResult<std::string> {
                                  auto root = video_ai_job::video_ai_processing_folder();
                                  if (!root) return failure(root.error().text);
                                  auto stored =
                                      stored_job(*root, std::string(account_id), job.source_job_id.value_or(""));
                                  if (!stored) return failure(stored.error());
                                  return video_ai_job::upload_video_ai_result(*stored, *root, client);
                                });
}

WorkerResult<video_ai::VideoAiSettings> video_ai_capture_settings(const std::string& account_id,
                                                                  const std::string& event_id) {
  auto root = video_ai::video_ai_settings_root();
  if (!root) return failure("Video AI settings: " + root.error().text);
  auto settings = video_ai::load_video_ai_settings(*root, account_id, event_id);
  if (!settings) return failure("Video AI settings: " + settings.error().text);
  std::error_code ec;
  if (settings->video_ai_source.empty() || !fs::is_regular_file(settings->video_ai_source, ec))
    return failure("Import a Video AI MP4 in Settings before capture");
  return std::move(*settings);
}

WorkerResult<std::string> create_guest_video_ai_job(const std::string& account_id, const std::string& event_id,
                                                    std::span<const std::uint8_t> photo,
                                                    const std::optional<video_ai::VideoAiSettings>& settings) {
  if (!settings) return failure("Video AI settings missing");
  auto root = video_ai_job::video_ai_processing_folder();
  if (!root) return failure(root.error().text);
  auto installation = cloud::read_or_create_installation_id();
  if (!installation) return failure(installation.error().text);
  auto job = video_ai_job::create_video_ai_job(*root, account_id, event_id, photo, settings->video_ai_source, *settings,
                                               *installation);
  if (!job) return failure(job.error().text);
  return job->id;
}

void reset_video_ai_state(ModeContextOf<VideoAiArea> ctx) {
  // What the resumption learnt of this program run stays; it is keyed by account.
  VideoAiArea& v = ctx.area;
  auto passed = std::move(v.resume_passed);
  v = VideoAiArea{};
  v.resume_passed = std::move(passed);
}

}  // namespace app
