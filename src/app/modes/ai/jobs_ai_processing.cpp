#include "app/modes/ai/jobs_ai_processing.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "ai/ai_settings.h"
#include "ai/processing_create.h"
#include "ai/processing_remote.h"
#include "ai/processing_run.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/window.h"
#include "results/results.h"
#include "templates/template_sync.h"

namespace app {

namespace {

using ai_processing::ProcessingJob;
using Kind = AiJobRequest::Kind;
using JobList = std::vector<ProcessingJob>;

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

template <class T>
std::expected<T, std::string> text_result(core::Result<T> r) {
  if (!r) return failure(r.error().text);
  return std::move(*r);
}
template <class T>
std::expected<T, std::string> text_result(template_sync::Result<T> r) {
  if (!r) return failure(r.error().text());
  return std::move(*r);
}

// The folders of a run: the Template store, the Results folder and the data folder.
std::expected<ai_processing::RunFolders, std::string> run_folders(const std::filesystem::path& root) {
  auto templates = text_result(template_sync::templates_root());
  if (!templates) return failure(templates.error());
  auto results_folder = text_result(results::results_folder());
  if (!results_folder) return failure(results_folder.error());
  auto data = text_result(core::app_data_dir());
  if (!data) return failure(data.error());
  return ai_processing::RunFolders{root, *templates, *results_folder, *data};
}

// The step a request names, on the listed jobs (the job changes in the list).
std::expected<void, std::string> run_step(const AiWorkerInput& in, const std::filesystem::path& root, JobList& jobs,
                                          const std::function<void(const ProcessingJob&)>& progress) {
  const AiJobRequest& req = in.request;
  ProcessingJob* job = nullptr;
  if (req.kind != Kind::Refresh && req.kind != Kind::CheckBackend) {
    job = ai_processing::find_record_by_id(jobs, req.job_id);
    if (!job) return failure("AI Processing job not found");
  }
  switch (req.kind) {
    case Kind::Refresh:
      return {};
    case Kind::RetryPreparation: {
      auto folder = ai::account_ai_folder(in.account_id);
      if (!folder) return failure(folder.error().text);
      if (auto ok = ai_settings::prepare_reference_merge(*job, root, *folder); !ok) return failure(ok.error().text);
      if (auto ok = ai_processing::count_guest_faces(*job, root); !ok) return failure(ok.error().text);
      job->error.reset();
      job->status = ai_processing::kQueued;
      job->stage = "faces-ready";
      if (auto ok = ai_processing::save_processing_job(*job, root); !ok) return failure(ok.error().text);
      return {};
    }
    case Kind::SaveResult: {
      auto f = run_folders(root);
      if (!f) return failure(f.error());
      auto saved = ai_processing::save_ai_result(*job, root, f->templates_root, f->results_folder, in.origin);
      if (!saved) return failure(saved.error());
      return {};
    }
    case Kind::QueueUpload: {
      auto f = run_folders(root);
      if (!f) return failure(f.error());
      auto queued = ai_processing::queue_ai_result_upload(*job, f->results_folder, f->data_folder);
      if (!queued) return failure(queued.error());
      return {};
    }
    default:
      break;
  }
  // The back-end steps.
  if (!in.session) return failure("Sign in before checking AI jobs");
  auto client = api::client_from_session(*in.session);
  if (!client) return failure(api::api_error_display(client.error()));
  switch (req.kind) {
    case Kind::StageCaptures:
      return ai_processing::stage_captures(*client, root, *job);
    case Kind::SubmitNextAction: {
      auto submitted = ai_processing::submit_processing_job(*client, root, *job);
      if (!submitted) return failure(submitted.error());
      return {};
    }
    case Kind::CollectImages: {
      auto ready = ai_processing::poll_processing_job(*client, root, *job);
      if (!ready) return failure(ready.error());
      return {};
    }
    case Kind::RunJob: {
      auto f = run_folders(root);
      if (!f) return failure(f.error());
      return ai_processing::ai_run_loop(*client, *f, *job, *in.stop, progress);
    }
    case Kind::CheckBackend:
      for (ProcessingJob& j : jobs) {
        if (j.status == ai_processing::kCanceled || j.status == ai_processing::kResultReady ||
            j.status == ai_processing::kCompleted)
          continue;
        if (auto ok = ai_processing::reconcile_processing_job(*client, root, j); !ok) return ok;
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

bool needs_backend(AiJobRequest::Kind kind) {
  return kind == Kind::CheckBackend || kind == Kind::StageCaptures || kind == Kind::SubmitNextAction ||
         kind == Kind::CollectImages || kind == Kind::RunJob;
}

AccountResult<JobList> ai_processing_worker(const AiWorkerInput& in,
                                            const std::function<void(const ProcessingJob&)>& progress) {
  AccountResult<JobList> out{in.account_id, failure("")};
  auto root = ai_processing::processing_root_folder();
  if (!root) {
    out.result = failure(root.error().text);
    return out;
  }
  auto listed = ai_processing::list_processing_jobs(*root, in.account_id);
  if (!listed) {
    out.result = failure(listed.error().text);
    return out;
  }
  JobList jobs = std::move(*listed);
  if (auto ok = run_step(in, *root, jobs, progress); !ok) {
    out.result = failure(ok.error());
    return out;
  }
  out.result = std::move(jobs);
  return out;
}

void start_ai_processing(ModeContextOf<AiArea> ctx, AiJobRequest request) {
  AiArea& area = ctx.area;
  const AccountArea& a = ctx.account;
  if (ctx.shell.preview_mode || area.ai_processing_rx || !a.account_id) return;
  AiWorkerInput in;
  in.account_id = *a.account_id;
  in.origin = a.client ? a.client->origin : std::string(api::kDefaultOrigin);
  if (needs_backend(request.kind)) {
    if (!a.backend_online) {
      area.ai_processing_status = "Connect to Backend before checking AI jobs";
      return;
    }
    std::optional<session::AccountSession> s;
    if (a.client && a.account_name) s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
    if (!s) {
      area.ai_processing_status = "Sign in before checking AI jobs";
      return;
    }
    in.session = std::move(s);
  }
  area.ai_jobs_account = *a.account_id;
  Sender<AccountResult<JobList>> tx = refill(area.ai_processing_rx);
  Sender<AiJobProgress> progress_tx = refill(area.ai_progress_rx);
  if (request.kind == Kind::RunJob) {
    area.ai_run_job_id = request.job_id;
    area.ai_stop_flag = in.stop;
  } else {
    area.ai_run_job_id.reset();
    area.ai_stop_flag.reset();
  }
  in.request = std::move(request);
  start_worker([in = std::move(in), tx = std::move(tx), progress_tx = std::move(progress_tx)]() mutable {
    // Each step of a run sends a copy of the job; a closed channel only drops the copy.
    auto report = [&](const ProcessingJob& job) {
      progress_tx.send(AiJobProgress{in.account_id, job});
      platform::wake_gui();
    };
    tx.send(ai_processing_worker(in, report));
  });
}

void apply_ai_progress(App& app, AiJobProgress message) {
  const auto& account = app.account.account_id;
  if (!account || *account != message.account_id) return;
  AiArea& area = app.ai;
  area.ai_processing_status = "AI job: " + message.job.stage;
  if (ProcessingJob* job = ai_processing::find_record_by_id(area.ai_jobs, message.job.id))
    *job = std::move(message.job);
}

void apply_ai_processing_message(App& app, AccountResult<JobList> message) {
  AiArea& area = app.ai;
  area.ai_progress_rx.reset();  // copies still waiting are older than the list
  area.ai_stop_flag.reset();
  area.ai_run_job_id.reset();
  const auto& account = app.account.account_id;
  if (!account || *account != message.account_id) return;
  if (message.result) {
    area.ai_jobs = std::move(*message.result);
    area.ai_processing_status.clear();
    return;
  }
  area.ai_processing_status = "Could not refresh Processing: " + message.result.error();
  if (auto root = ai_processing::processing_root_folder())
    if (auto listed = ai_processing::list_processing_jobs(*root, *account)) area.ai_jobs = std::move(*listed);
}

std::optional<std::string> ai_job_ready_to_run(const std::optional<std::string>& account_id,
                                               const std::string& job_id) {
  if (!account_id) return std::nullopt;
  auto root = ai_processing::processing_root_folder();
  if (!root) return std::nullopt;
  auto job = ai_processing::load_processing_job(*root, *account_id, job_id);
  if (!job || !*job) return std::nullopt;
  const ProcessingJob& j = **job;
  if (j.status == ai_processing::kFailed || !ai_processing::all_face_counts_present(j)) return std::nullopt;
  return job_id;
}

WorkerResult<std::string> create_guest_ai_job(const std::string& account_id, const std::string& event_id,
                                              const std::string& template_id, const std::optional<std::string>& style,
                                              const std::vector<std::vector<std::uint8_t>>& captures) {
  if (!style) return failure("AI Style not selected");
  auto root = ai_processing::processing_root_folder();
  if (!root) return failure(root.error().text);
  auto job = ai_processing::create_processing_job(*root, account_id, event_id, template_id, *style, captures);
  if (!job) return failure(job.error().text);
  auto preflight = [&]() -> core::Status {
    auto folder = ai::account_ai_folder(account_id);
    if (!folder) return std::unexpected(folder.error());
    if (auto ok = ai_settings::prepare_reference_merge(*job, *root, *folder); !ok) return ok;
    return ai_processing::count_guest_faces(*job, *root);
  }();
  if (!preflight) {
    job->status = ai_processing::kFailed;
    job->stage = "preflight";
    job->error = ai_processing::cut_to_whole_characters("AI preparation: " + preflight.error().text);
    if (auto saved = ai_processing::save_processing_job(*job, *root); !saved) return failure(saved.error().text);
  }
  return job->id;
}

void stop_ai_run(ModeContextOf<AiArea> ctx) {
  if (ctx.area.ai_stop_flag) ctx.area.ai_stop_flag->store(true);
}

}  // namespace app
