#pragma once
// The record of a job that lives in a folder of its own: the store document "<folder>/job.json".
// The folder is a real folder on disk (it holds the job's files); the document is not a file.
//
// A kind of job keeps its folders as <root>/<account>/<job id>. Its JobKind says which account and
// job ids it accepts, how large its documents may be and how it words its failures; the functions
// below name, save, load, list and change its jobs by those rules. What a document holds, the
// rules a loaded job must meet and the order of a listing stay each kind's own.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/keyed_lock.h"

namespace store {

// Creates the folder with its missing parents, then stores `text` as its job document.
core::Status put_job_document(const std::filesystem::path& folder, std::string_view text);
// The folder's job document, nothing when it has none, or `too_large_text` when it is longer than
// `max_bytes`.
core::Result<std::optional<std::string>> get_job_document(const std::filesystem::path& folder, std::size_t max_bytes,
                                                          std::string_view too_large_text);
bool has_job_document(const std::filesystem::path& folder);

struct JobKind {
  std::size_t max_account_bytes = 0;              // an account id: 1..this many of A-Z a-z 0-9 - _
  bool (*is_job_id)(std::string_view) = nullptr;  // the job id texts (UUID forms) the kind accepts
  std::string_view invalid_identity;              // a folder asked for with a bad account or job id
  std::string_view invalid_account;               // a listing asked for with a bad account id
  std::size_t max_document_bytes = 0;             // a longer stored document is not read...
  std::string_view too_large;                     // ...but fails with this
  std::string_view invalid_saved;                 // a stored job that breaks one of the kind's load rules
  std::string_view lock_prefix;                   // the job's lock key: <prefix><account>/<job id>
  std::string_view not_locked;                    // a change asked for without the job's lock
  std::string_view missing;                       // a change asked for of a job that has no document
};

// <root>/<account>/<job id>, the job id as given; `invalid_identity` for an id the kind refuses.
// Nothing is created.
core::Result<std::filesystem::path> job_folder(const JobKind& kind, const std::filesystem::path& root,
                                               std::string_view account_id, std::string_view job_id);
// Stores `text` as the job's document, its folder created first.
core::Status save_job_document(const JobKind& kind, const std::filesystem::path& root, std::string_view account_id,
                               std::string_view job_id, std::string_view text);

// The job read from its document: nothing when there is none; `too_large`; `parse`'s failure; or
// `invalid_saved` when `passes(job, account_id, job_id, folder)` refuses it.
template <class Job, class Parse, class Rules>
core::Result<std::optional<Job>> load_job(const JobKind& kind, const std::filesystem::path& root,
                                          std::string_view account_id, std::string_view job_id, Parse parse,
                                          Rules passes) {
  auto folder = job_folder(kind, root, account_id, job_id);
  if (!folder) return std::unexpected(folder.error());
  auto text = get_job_document(*folder, kind.max_document_bytes, kind.too_large);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<Job>();
  core::Result<Job> job = parse(**text);
  if (!job) return std::unexpected(job.error());
  if (!passes(*job, account_id, job_id, *folder)) return core::fail_other(std::string(kind.invalid_saved));
  return std::optional<Job>(std::move(*job));
}

struct JobListing {
  std::size_t max_entries = std::numeric_limits<std::size_t>::max();  // entries looked at, files included
  bool folders_only = false;  // pass over entries that are not folders (a link to a folder is not one)
};
// Hands `visit` the name of every entry of <root>/<account> that is a job id of the kind, in the
// order the file system gives them. `invalid_account` for a bad account id; an account folder that
// does not exist has no entries; a failure to open or read the folder is returned.
core::Status each_job_folder(const JobKind& kind, const std::filesystem::path& root, std::string_view account_id,
                             const JobListing& listing, const std::function<void(const std::string&)>& visit);

template <class Job>
struct JobList {
  std::vector<Job> jobs;       // in the folder's order
  std::size_t unreadable = 0;  // job folders that held no job `load` could read
};
// Every job of the account that `load(root, account_id, job_id)` reads.
template <class Job, class Load>
core::Result<JobList<Job>> list_jobs(const JobKind& kind, const std::filesystem::path& root,
                                     std::string_view account_id, const JobListing& listing, Load load) {
  JobList<Job> list;
  auto listed = each_job_folder(kind, root, account_id, listing, [&](const std::string& job_id) {
    auto job = load(root, account_id, job_id);
    if (job && *job) {
      list.jobs.push_back(std::move(**job));
    } else {
      ++list.unreadable;
    }
  });
  if (!listed) return std::unexpected(listed.error());
  return list;
}

// ---- one lock per job ----
std::string job_lock_key(const JobKind& kind, std::string_view account_id, std::string_view job_id);
// Waits for the job's lock (worker threads).
keyed_lock::Held lock_job(const JobKind& kind, std::string_view account_id, std::string_view job_id);
// The job's lock when no one holds it, else nothing (the GUI thread never waits).
std::optional<keyed_lock::Held> try_lock_job(const JobKind& kind, std::string_view account_id, std::string_view job_id);

// Under the job's held lock: loads the stored job (`load(root, account_id, job_id)`), hands it to
// `change` and saves it (`save(job, root)`) when `change` succeeds. The changed job; `not_locked`
// when `held` is not the job's lock; `missing` (not found) when the job has no document; `change`'s
// refusal unchanged.
template <class Job, class Load, class Save>
core::Result<Job> update_job(const JobKind& kind, const keyed_lock::Held& held, const std::filesystem::path& root,
                             std::string_view account_id, std::string_view job_id, Load load, Save save,
                             const std::function<core::Status(Job&)>& change) {
  if (!held.holds(job_lock_key(kind, account_id, job_id))) return core::fail_other(std::string(kind.not_locked));
  auto loaded = load(root, account_id, job_id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return core::fail_not_found(std::string(kind.missing));
  Job job = std::move(**loaded);
  if (auto ok = change(job); !ok) return std::unexpected(ok.error());
  if (auto saved = save(job, root); !saved) return std::unexpected(saved.error());
  return job;
}

}  // namespace store
