#include "uploads/upload_queue.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "base/uuid.h"
#include "core/core.h"
#include "store/store.h"

namespace upload_queue {
namespace {

using nlohmann::ordered_json;
using json = nlohmann::json;

struct ReadError {
  std::string text;
};

[[noreturn]] void fail_read(std::string text) { throw ReadError{std::move(text)}; }

const json& required(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) fail_read(std::string("missing field `") + key + "`");
  return *it;
}

std::string as_text(const json& v, const char* key) {
  if (!v.is_string()) fail_read(std::string("invalid type for `") + key + "`: expected a string");
  return v.get<std::string>();
}

template <class T>
T as_unsigned(const json& v, const char* key) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
    if (v.is_number_integer() && v.get<std::int64_t>() < 0) {
      fail_read(std::string("invalid value for `") + key + "`: expected an unsigned integer");
    }
    if (v.is_number_unsigned()) fail_read(std::string("invalid value for `") + key + "`: number out of range");
    fail_read(std::string("invalid type for `") + key + "`: expected an unsigned integer");
  }
  return static_cast<T>(v.get<std::uint64_t>());
}

std::optional<std::string> optional_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return as_text(*it, key);
}

std::vector<std::string> text_list(const json& v, const char* key) {
  if (!v.is_array()) fail_read(std::string("invalid type for `") + key + "`: expected a sequence");
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(as_text(e, key));
  return out;
}

UploadJob job_from(const json& o) {
  if (!o.is_object()) fail_read("invalid type for job: expected a map");
  UploadJob j;
  j.id = as_text(required(o, "id"), "id");
  j.event_id = as_text(required(o, "event_id"), "event_id");
  j.template_id = as_text(required(o, "template_id"), "template_id");
  j.print_id = as_text(required(o, "print_id"), "print_id");
  j.share_code = as_text(required(o, "share_code"), "share_code");
  j.result_path = as_text(required(o, "result_path"), "result_path");
  for (auto& p : text_list(required(o, "original_paths"), "original_paths")) j.original_paths.emplace_back(p);
  j.remote_result_id = optional_text(o, "remote_result_id");
  j.next_original = as_unsigned<std::uint64_t>(required(o, "next_original"), "next_original");
  j.status = as_text(required(o, "status"), "status");
  j.attempts = as_unsigned<std::uint32_t>(required(o, "attempts"), "attempts");
  j.error = optional_text(o, "error");
  if (auto m = o.find("mode"); m != o.end()) j.mode = as_text(*m, "mode");
  j.processing_receipt = optional_text(o, "processing_receipt");
  if (auto a = o.find("ai_job_ids"); a != o.end()) j.ai_job_ids = text_list(*a, "ai_job_ids");
  j.authorization_id = optional_text(o, "authorization_id");
  j.source_job_id = optional_text(o, "source_job_id");
  if (auto lp = optional_text(o, "live_path")) j.live_path = std::filesystem::path(*lp);
  if (auto p = o.find("progress"); p != o.end()) j.progress = as_unsigned<std::uint8_t>(*p, "progress");
  return j;
}

ordered_json job_to(const UploadJob& j) {
  ordered_json o;
  o["id"] = j.id;
  o["event_id"] = j.event_id;
  o["template_id"] = j.template_id;
  o["print_id"] = j.print_id;
  o["share_code"] = j.share_code;
  o["result_path"] = j.result_path.string();
  ordered_json originals = ordered_json::array();
  for (const auto& p : j.original_paths) originals.push_back(p.string());
  o["original_paths"] = originals;
  o["remote_result_id"] = jsonutil::text_or_null(j.remote_result_id);
  o["next_original"] = j.next_original;
  o["status"] = j.status;
  o["attempts"] = j.attempts;
  o["error"] = jsonutil::text_or_null(j.error);
  o["mode"] = j.mode;
  o["processing_receipt"] = jsonutil::text_or_null(j.processing_receipt);
  o["ai_job_ids"] = j.ai_job_ids;
  o["authorization_id"] = jsonutil::text_or_null(j.authorization_id);
  o["source_job_id"] = jsonutil::text_or_null(j.source_job_id);
  o["live_path"] = j.live_path ? ordered_json(j.live_path->string()) : ordered_json(nullptr);
  o["progress"] = j.progress;
  return o;
}

bool is_print_id(std::string_view s) {
  if (s.size() < 8 || s.substr(0, 4) != "img_") return false;
  for (char c : s.substr(4))
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_share_code(std::string_view s) {
  if (s.size() != 21) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool names_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

core::Result<std::filesystem::path> resolve(const std::filesystem::path& p) {
  std::error_code ec;
  auto r = std::filesystem::canonical(p, ec);
  if (ec) return core::fail_other(ec.message());
  return r;
}

// Component by component, each exactly.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::string extension_text(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  return ext.empty() ? std::string() : ext.substr(1);
}

core::Status check_result_folder(std::string_view account_id, const UploadJob& job) {
  auto results = core::results_dir();
  if (!results) return core::fail_other(results.error().text);
  auto folder = resolve(*results / std::string(account_id) / job.event_id / job.id);
  if (!folder) return core::fail(folder.error());
  auto result = resolve(job.result_path);
  if (!result) return core::fail(result.error());
  if (!same_components(*result, *folder / "result.png")) return core::fail_other("Result path does not match account");
  for (std::size_t i = 0; i < job.original_paths.size(); ++i) {
    const auto& original = job.original_paths[i];
    std::string ext = extension_text(original);
    if (ext != "jpg" && ext != "png") return core::fail_other("Unsupported original file");
    auto resolved = resolve(original);
    if (!resolved) return core::fail(resolved.error());
    auto expected = *folder / ("original-" + std::to_string(i + 1) + "." + ext);
    if (!same_components(*resolved, expected)) return core::fail_other("Original path does not match account");
  }
  return {};
}

core::Status check_studio_export(std::string_view account_id, const UploadJob& job) {
  auto data = core::app_data_dir();
  if (!data) return core::fail_other(data.error().text);
  auto result = resolve(job.result_path);
  if (!result) return core::fail(result.error());
  auto studio = resolve(*data / "studio-exports" / std::string(account_id) / job.event_id);
  if (!studio) return core::fail(studio.error());
  if (result->filename() != "result.jpg" || !same_components(result->parent_path().parent_path(), *studio)) {
    return core::fail_other("Studio export path does not match account and Event");
  }
  return {};
}

std::mutex& queue_lock(const std::string& key) {
  static std::mutex map_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(map_mutex);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

core::Result<std::string> read_whole(const std::filesystem::path& p) { return fsutil::read_file(p, 1u << 30); }

}  // namespace

bool is_valid_id(std::string_view text) {
  if (text.empty() || text.size() > 100) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool all_valid_ids(const std::vector<std::string>& ids) {
  return std::all_of(ids.begin(), ids.end(), [](const std::string& s) { return is_valid_id(s); });
}

bool is_external_mode(std::string_view mode) {
  return mode == "animated" || mode == "faceswap" || mode == "reviewai" || mode == "horoscope";
}

core::Result<std::string> queue_key(const std::filesystem::path& data_dir, std::string_view account_id) {
  if (!is_valid_id(account_id)) return core::fail_other("Invalid account ID");
  return store::key_of(data_dir / "upload-queue" / (std::string(account_id) + ".json"));
}

std::string to_json(const UploadQueue& queue) {
  ordered_json jobs = ordered_json::array();
  for (const auto& j : queue.jobs) jobs.push_back(job_to(j));
  ordered_json doc;
  doc["jobs"] = jobs;
  return doc.dump();
}

core::Result<UploadQueue> from_json(std::string_view text) {
  try {
    json doc = json::parse(text);
    if (!doc.is_object()) return core::fail_other("invalid type: expected a map");
    UploadQueue q;
    const json& jobs = required(doc, "jobs");
    if (!jobs.is_array()) return core::fail_other("invalid type for `jobs`: expected a sequence");
    for (const auto& j : jobs) q.jobs.push_back(job_from(j));
    return q;
  } catch (const ReadError& e) {
    return core::fail_other(e.text);
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
}

core::Result<UploadQueue> load_queue(const std::filesystem::path& data_dir, std::string_view account_id) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  auto text = store::get_setting(std::filesystem::path(*key));
  if (!text) {
    if (text.error().is_not_found() && text.error().text == "setting not found") return UploadQueue{};
    return core::fail(text.error());
  }
  if (text->size() > kMaxQueueBytes) return core::fail_other("Upload queue too large");
  return from_json(*text);
}

core::Status save_queue(const UploadQueue& queue, const std::filesystem::path& data_dir, std::string_view account_id) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  std::string text;
  try {
    text = to_json(queue);
    // A document the loader would refuse is never written: completed jobs go first, oldest first.
    if (text.size() > kMaxQueueBytes) {
      UploadQueue pruned = queue;
      while (text.size() > kMaxQueueBytes) {
        auto it = std::find_if(pruned.jobs.begin(), pruned.jobs.end(),
                               [](const UploadJob& j) { return j.status == kCompleted; });
        if (it == pruned.jobs.end()) return core::fail_other("Upload queue too large");
        pruned.jobs.erase(it);
        text = to_json(pruned);
      }
    }
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
  return store::put_setting(std::filesystem::path(*key), text);
}

core::Result<bool> update_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                                const std::function<bool(UploadQueue&)>& change) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  std::lock_guard<std::mutex> g(queue_lock(*key));
  auto queue = load_queue(data_dir, account_id);
  if (!queue) return core::fail(queue.error());
  bool changed = change(*queue);
  if (changed) {
    if (auto s = save_queue(*queue, data_dir, account_id); !s) return core::fail(s.error());
  }
  return changed;
}

core::Status check_job(std::string_view account_id, const UploadJob& job) {
  if (is_external_mode(job.mode)) {
    bool ok = is_valid_id(account_id) && is_valid_id(job.id) && is_valid_id(job.event_id) &&
              names_file(job.result_path) && (!job.source_job_id || is_valid_id(*job.source_job_id));
    if (!ok) return core::fail_other("Invalid external upload");
    return {};
  }
  auto identity = [] { return core::fail_other("Invalid upload identity"); };
  if (!is_valid_id(account_id) || !is_valid_id(job.id) || !is_valid_id(job.event_id) || !is_valid_id(job.template_id))
    return identity();
  if (!is_print_id(job.print_id) || !is_share_code(job.share_code)) return identity();
  if (job.original_paths.size() > kMaxOriginals) return identity();
  if (job.original_paths.empty() && job.mode != "tethered") return identity();
  if (job.mode == "ai") {
    bool receipt_ok =
        job.processing_receipt && !job.processing_receipt->empty() && job.processing_receipt->size() <= 4096;
    if (!receipt_ok || job.ai_job_ids.size() != job.original_paths.size() || !all_valid_ids(job.ai_job_ids))
      return identity();
    return check_result_folder(account_id, job);
  }
  if (job.mode == "tethered") {
    if (!job.original_paths.empty() || !uuid::looks_like_uuid(job.template_id))
      return core::fail_other("Invalid Studio upload");
    return check_studio_export(account_id, job);
  }
  if (job.mode == "photo") {
    if (job.processing_receipt || !job.ai_job_ids.empty()) return identity();
    return check_result_folder(account_id, job);
  }
  return identity();
}

std::vector<std::string> original_upload_names(const std::vector<std::filesystem::path>& originals) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < originals.size(); ++i) {
    std::string ext = extension_text(originals[i]);
    bool valid = !ext.empty();
    for (char& c : ext) {
      if (static_cast<unsigned char>(c) >= 0x80) valid = false;  // not plain text: fall back
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back("original-" + std::to_string(i + 1) + "." + (valid ? ext : "jpg"));
  }
  return out;
}

core::Result<bool> enqueue_photo_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                        std::string_view template_id) {
  for (const auto& j : queue.jobs)
    if (j.id == result.id) return false;
  bool complete = names_file(result.result_path) && !result.original_paths.empty() &&
                  result.original_paths.size() <= kMaxOriginals &&
                  std::all_of(result.original_paths.begin(), result.original_paths.end(),
                              [](const auto& p) { return names_file(p); });
  if (!complete) return core::fail_other("Incomplete local Result");
  UploadJob j;
  j.id = result.id;
  j.event_id = std::string(event_id);
  j.template_id = std::string(template_id);
  j.print_id = result.print_id;
  j.share_code = result.share_code;
  j.result_path = result.result_path;
  j.original_paths = result.original_paths;
  queue.jobs.push_back(std::move(j));
  return true;
}

core::Result<bool> enqueue_ai_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                     std::string_view template_id, std::string_view receipt,
                                     const std::vector<std::string>& ai_job_ids) {
  if (receipt.empty() || receipt.size() > 4096 || ai_job_ids.empty() ||
      ai_job_ids.size() != result.original_paths.size() || !all_valid_ids(ai_job_ids)) {
    return core::fail_other("AI Result needs accepted jobs and a processing receipt");
  }
  for (const auto& j : queue.jobs) {
    if (j.id != result.id) continue;
    if (j.mode == "ai" && j.ai_job_ids == ai_job_ids && j.processing_receipt && *j.processing_receipt == receipt)
      return false;
    return core::fail_other("Result upload identity conflicts with AI job");
  }
  auto added = enqueue_photo_result(queue, result, event_id, template_id);
  if (!added) return added;
  auto& j = queue.jobs.back();
  j.mode = "ai";
  j.processing_receipt = std::string(receipt);
  j.ai_job_ids = ai_job_ids;
  return true;
}

core::Result<bool> enqueue_studio_export(UploadQueue& queue, std::string_view studio_image_id,
                                         std::string_view event_id, const std::filesystem::path& result_jpg,
                                         const std::function<std::pair<std::string, std::string>()>& new_identity) {
  std::string id = "studio-" + uuid::new_v4();
  for (const auto& j : queue.jobs)
    if (j.mode == "tethered" && j.template_id == studio_image_id && j.event_id == event_id) return false;
  if (!uuid::looks_like_uuid(studio_image_id) || !is_valid_id(event_id) || !names_file(result_jpg))
    return core::fail_other("Invalid Studio export");
  auto [print_id, share_code] = new_identity();
  UploadJob j;
  j.id = id;
  j.event_id = std::string(event_id);
  j.template_id = std::string(studio_image_id);
  j.print_id = print_id;
  j.share_code = share_code;
  j.result_path = result_jpg;
  j.mode = "tethered";
  queue.jobs.push_back(std::move(j));
  return true;
}

core::Result<bool> enqueue_external_upload(UploadQueue& queue, std::string_view mode, std::string_view upload_id,
                                           std::string_view event_id, const std::filesystem::path& result_file,
                                           const std::optional<std::string>& source_job_id) {
  if (!is_external_mode(mode) || !is_valid_id(upload_id) || !is_valid_id(event_id) || !names_file(result_file))
    return core::fail_other("Invalid external upload");
  if (source_job_id && !is_valid_id(*source_job_id)) return core::fail_other("Invalid source job");
  for (const auto& j : queue.jobs) {
    if (j.id == upload_id) return false;
    if (source_job_id && j.source_job_id == source_job_id && j.mode == mode) return false;
  }
  UploadJob j;
  j.id = std::string(upload_id);
  j.event_id = std::string(event_id);
  j.template_id = "external";
  j.result_path = result_file;
  j.mode = std::string(mode);
  j.source_job_id = source_job_id;
  queue.jobs.push_back(std::move(j));
  return true;
}

core::Result<std::filesystem::path> edit_queued_result(UploadQueue& queue, std::string_view account_id,
                                                       std::string_view job_id, const ResultEdit& apply_edit) {
  auto it = std::find_if(queue.jobs.begin(), queue.jobs.end(), [&](const UploadJob& j) { return j.id == job_id; });
  if (it == queue.jobs.end()) return core::fail_other("Result not found");
  UploadJob& job = *it;
  if (job.status != kPending || job.remote_result_id || job.next_original != 0)
    return core::fail_other("Result can no longer be edited after upload starts");
  if (auto c = check_job(account_id, job); !c) return core::fail(c.error());
  if (!job.result_path.has_parent_path()) return core::fail_other("Result directory missing");
  auto folder = job.result_path.parent_path();
  auto pristine = folder / "result-original.png";
  std::error_code ec;
  auto st = std::filesystem::symlink_status(pristine, ec);
  if (!ec && std::filesystem::is_symlink(st)) return core::fail_other("Invalid Result original path");
  bool have_pristine = !ec && std::filesystem::exists(st);
  auto source = read_whole(have_pristine ? pristine : job.result_path);
  if (!source) return core::fail_other(source.error().text);
  auto edited = apply_edit(*source);
  if (!edited) return core::fail(edited.error());
  if (!have_pristine) {
    if (auto w = fsutil::write_file_atomic(pristine, *source); !w) return core::fail(w.error());
  }
  if (auto w = fsutil::write_file_atomic(job.result_path, *edited); !w) return core::fail(w.error());
  job.authorization_id.reset();
  return job.result_path;
}

bool retry_job(UploadQueue& queue, std::string_view job_id) {
  for (auto& j : queue.jobs) {
    if (j.id == job_id && j.status == kFailed) {
      j.status = std::string(kPending);
      j.error.reset();
      return true;
    }
  }
  return false;
}

std::size_t retry_all_failed(UploadQueue& queue) {
  std::size_t n = 0;
  for (auto& j : queue.jobs) {
    if (j.status == kFailed) {
      j.status = std::string(kPending);
      j.error.reset();
      ++n;
    }
  }
  return n;
}

bool remove_job(UploadQueue& queue, std::string_view job_id) {
  auto before = queue.jobs.size();
  std::erase_if(queue.jobs,
                [&](const UploadJob& j) { return j.id == job_id && (j.status == kPending || j.status == kFailed); });
  return queue.jobs.size() != before;
}

bool recover_interrupted(UploadQueue& queue) {
  bool changed = false;
  for (auto& j : queue.jobs) {
    if (j.status == kUploading) {
      j.status = std::string(kFailed);
      j.error = "Upload interrupted; retry will look up the Result by share code";
      changed = true;
    }
  }
  return changed;
}

bool set_live_path(UploadQueue& queue, const std::filesystem::path& result_path,
                   const std::filesystem::path& live_path) {
  if (!names_file(live_path)) return false;
  for (auto& j : queue.jobs) {
    if (j.mode == "photo" && same_components(j.result_path, result_path)) {
      j.live_path = live_path;
      return true;
    }
  }
  return false;
}

}  // namespace upload_queue
