/*
 * Clears one Event's data in four steps that share one EventCleanupReport: upload queue, print
 * queue, content folders with their stored documents, then job working folders. Both queues are
 * handled before a folder is deleted. A step that fails adds a line to the report and the next one
 * still runs; only malformed ids end the run at once. The print step goes through a callback
 * registered beforehand, which a mutex guards because registration and clean-up may run on
 * different threads.
 */
#include "uploads/event_cleanup.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include "core/core.h"
#include "store/store.h"

namespace event_cleanup {
namespace {

std::mutex g_hooks_mutex;
PrintQueueCleaner g_print_cleaner;

// Accepts 1 to 128 ASCII letters, digits, '-' or '_'. The ids become path components, so
// separators and dots must not pass: ".." would climb out of the account's folder, and an empty
// Event id would name the whole account folder.
bool is_cleanup_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// One row per folder of jobs below the data folder; the prefix goes before the error text when
// listing that folder fails. Step 4 walks this table, so a further kind with the same layout needs
// only a row.
struct JobKind {
  const char* root;
  const char* failure_prefix;
};
constexpr JobKind kJobKinds[] = {
    {"processing", "Processing jobs could not be read: "},
    {"video-ai-processing", "Video AI jobs could not be read: "},
    {"horoscope-processing", "Horoscope jobs could not be read: "},
    {"face-swap-processing", "Face Swap jobs could not be read: "},
};

}  // namespace

void set_print_queue_cleaner(PrintQueueCleaner cleaner) {
  std::lock_guard<std::mutex> g(g_hooks_mutex);
  g_print_cleaner = std::move(cleaner);
}

void remove_path_tree(const std::filesystem::path& path, EventCleanupReport& report) {
  std::error_code ec;
  // The link itself is examined, not its target, so a link standing in for the folder is reported
  // below as not a folder and stays.
  auto st = std::filesystem::symlink_status(path, ec);
  if (ec || st.type() == std::filesystem::file_type::not_found) {
    // A missing path may come with or without an error code; both mean there is nothing to remove,
    // which is no failure and is not counted.
    if (!ec || ec == std::errc::no_such_file_or_directory) return;
    report.failures.push_back(fmt::format("{}: {}", path.string(), ec.message()));
    return;
  }
  if (st.type() != std::filesystem::file_type::directory) {
    report.failures.push_back(fmt::format("{} is not a folder", path.string()));
    return;
  }
  // remove_all removes links inside as links; it never follows them.
  std::filesystem::remove_all(path, ec);
  if (ec) {
    report.failures.push_back(fmt::format("{}: {}", path.string(), ec.message()));
    return;
  }
  // Counts the tree once, however much it held.
  ++report.folders;
}

std::size_t drop_event_upload_jobs(upload_queue::UploadQueue& queue, std::string_view event_id) {
  return std::erase_if(queue.jobs, [&](const upload_queue::UploadJob& j) { return j.event_id == event_id; });
}

// Compares text only, without resolving links or "..". "a/bc" is not under "a/b" because the
// components "bc" and "b" differ, though the strings share a prefix.
bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// With 2 folders, 3 uploads, no prints and one failure: "2 folder(s), 3 upload(s), 0 print job(s)
// removed; 1 item(s) could not be removed".
std::string event_cleanup_summary(const EventCleanupReport& r) {
  std::string s = fmt::format("{} folder(s), {} upload(s), {} print job(s) removed", r.folders, r.uploads, r.printJobs);
  if (!r.failures.empty()) s += fmt::format("; {} item(s) could not be removed", r.failures.size());
  return s;
}

core::Result<std::vector<ListedJob>> list_jobs_from_documents(const std::filesystem::path& kind_root,
                                                              std::string_view account_id) {
  std::vector<ListedJob> out;
  auto account_dir = kind_root / std::string(account_id);
  std::error_code ec;
  if (!std::filesystem::exists(account_dir, ec)) return out;
  for (auto it = std::filesystem::directory_iterator(account_dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string id = it->path().filename().string();
    auto doc = store::get_setting_opt(it->path() / "job.json");
    if (!doc) continue;
    // Parsing without exceptions: a malformed document yields a non-object and is skipped, so one
    // bad job does not hide the others.
    auto j = nlohmann::json::parse(*doc, nullptr, false);
    if (!j.is_object()) continue;
    // Either spelling counts; the first that holds a string wins, so a job is listed once.
    for (const char* key : {"eventId", "event_id"}) {
      if (j.contains(key) && j[key].is_string()) {
        out.push_back({id, j[key].get<std::string>()});
        break;
      }
    }
  }
  if (ec) return core::fail_other(ec.message());
  return out;
}

EventCleanupReport remove_event_local_data(std::string_view account_id, std::string_view event_id) {
  EventCleanupReport report;
  if (!is_cleanup_id(account_id) || !is_cleanup_id(event_id)) {
    report.failures.push_back("Invalid Event cleanup identity");
    return report;
  }
  const std::string account(account_id), event(event_id);
  PrintQueueCleaner print_cleaner;
  {
    std::lock_guard<std::mutex> g(g_hooks_mutex);
    // Copied so that the callback runs without the lock held.
    print_cleaner = g_print_cleaner;
  }

  // 1. Upload queue, changed under its lock so that the upload worker's own saves are not lost.
  // Jobs count as removed only once the queue without them is saved.
  if (auto data = core::app_data_dir()) {
    std::size_t removed = 0;
    bool read = false;
    auto done = upload_queue::update_queue(*data, account, [&](upload_queue::UploadQueue& queue) {
      read = true;
      removed = drop_event_upload_jobs(queue, event);
      return removed > 0;
    });
    if (!done) {
      // `read` is set only inside the callback, so it tells a failure to load the queue from a
      // later one.
      report.failures.push_back((read ? "upload queue: " : "upload queue could not be read: ") + done.error().text);
    } else {
      report.uploads += removed;
    }
  }

  // 2. Print queue.
  auto data = core::app_data_dir();
  auto results = core::results_dir();
  if (data && results && print_cleaner.drop_under) {
    std::string save_error;
    auto removed = print_cleaner.drop_under(*data, account, *results / account / event, save_error);
    if (!removed) {
      report.failures.push_back("print queue could not be read: " + removed.error().text);
    } else {
      report.printJobs += *removed;
      if (!save_error.empty()) report.failures.push_back("print queue: " + save_error);
    }
  }

  // 3. Event folders and their stored documents.
  auto data_root = [&](const char* name) -> core::Result<std::filesystem::path> {
    auto d = core::app_data_dir();
    if (!d) return core::fail(d.error());
    return *d / name;
  };
  core::Result<std::filesystem::path> roots[] = {core::results_dir(), data_root("studio-originals"),
                                                 data_root("video-ai"), data_root("horoscope-rounds")};
  for (auto& root : roots) {
    if (!root) {
      report.failures.push_back(root.error().text);
      continue;
    }
    auto folder = *root / account / event;
    std::size_t before = report.failures.size();
    remove_path_tree(folder, report);
    // The stored documents go only if the folder's removal added no failure; a missing folder adds
    // none, so leftover documents are still deleted.
    if (report.failures.size() == before) {
      if (auto s = store::delete_settings_with_prefix(folder); !s) report.failures.push_back(s.error().text);
    }
  }

  // 4. Job working folders.
  for (const auto& kind : kJobKinds) {
    auto d = core::app_data_dir();
    // Nothing is reported here: step 3 asks for the same folder and records its failure.
    if (!d) continue;
    auto kind_root = *d / kind.root;
    auto jobs = list_jobs_from_documents(kind_root, account);
    if (!jobs) {
      report.failures.push_back(kind.failure_prefix + jobs.error().text);
      continue;
    }
    for (const auto& job : *jobs) {
      // The job id is a folder name found on disk, so it is checked like the caller's ids before
      // it is used for a removal.
      if (job.event_id == event && is_cleanup_id(job.id)) remove_path_tree(kind_root / account / job.id, report);
    }
  }
  return report;
}

}  // namespace event_cleanup
