#include "ai/processing_job.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "ai/ai_settings.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/timefmt.h"
#include "core/core.h"
#include "results/result_identity.h"
#include "store/store.h"

namespace ai_processing {

namespace {

using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* kInvalidJob = "Invalid Processing job";
constexpr const char* kInvalidIdentity = "Invalid Processing identity";

bool valid_staged(const StagedCapture& c) {
  if (c.id.size() < 8 || c.id.size() > 150 || !c.id.starts_with("capture-")) return false;
  for (char ch : c.id) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                    ch == '_' || ch == '~';
    if (!ok) return false;
  }
  return c.staged_at_ms > 0;
}

template <class T>
bool empty_or_n(const std::vector<T>& list, std::uint64_t n) {
  return list.empty() || list.size() == n;
}

bool counts_in_range(const std::vector<std::optional<std::uint8_t>>& counts) {
  return std::all_of(counts.begin(), counts.end(), [](const auto& c) { return !c || (*c >= 1 && *c <= 20); });
}

template <class T, class F>
OrderedJson list_json(const std::vector<std::optional<T>>& list, F each) {
  OrderedJson out = OrderedJson::array();
  for (const auto& entry : list) out.push_back(entry ? each(*entry) : OrderedJson(nullptr));
  return out;
}

// ---- reading ----
using Read = std::expected<void, std::string>;

std::expected<std::string, std::string> text_of(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::unexpected(std::string("missing field `") + key + "`");
  if (!it->is_string()) return std::unexpected(std::string("invalid type: `") + key + "`");
  return it->get<std::string>();
}

std::expected<std::uint64_t, std::string> unsigned_of(const nlohmann::json& value, const char* key) {
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
    return std::unexpected(std::string("invalid type: `") + key + "`");
  return value.get<std::uint64_t>();
}

// A list member: required ones fail when missing, optional ones read as empty.
std::expected<const nlohmann::json*, std::string> list_of(const nlohmann::json& obj, const char* key, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) return std::unexpected(std::string("missing field `") + key + "`");
    return nullptr;
  }
  if (!it->is_array()) return std::unexpected(std::string("invalid type: `") + key + "`");
  return &*it;
}

template <class T, class F>
Read read_list(const nlohmann::json& obj, const char* key, bool required, std::vector<T>& out, F each) {
  auto list = list_of(obj, key, required);
  if (!list) return std::unexpected(list.error());
  out.clear();
  if (!*list) return {};
  for (const auto& v : **list) {
    auto item = each(v);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> opt_text(const nlohmann::json& v, const char* key) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return std::unexpected(std::string("invalid type: `") + key + "`");
  return std::optional<std::string>(v.get<std::string>());
}

std::expected<std::optional<std::uint8_t>, std::string> opt_count(const nlohmann::json& v, const char* key) {
  if (v.is_null()) return std::optional<std::uint8_t>();
  auto n = unsigned_of(v, key);
  if (!n || *n > 255) return std::unexpected(std::string("invalid type: `") + key + "`");
  return std::optional<std::uint8_t>(static_cast<std::uint8_t>(*n));
}

std::expected<std::optional<StagedCapture>, std::string> opt_staged(const nlohmann::json& v, const char* key) {
  if (v.is_null()) return std::optional<StagedCapture>();
  if (!v.is_object()) return std::unexpected(std::string("invalid type: `") + key + "`");
  auto id = text_of(v, "id");
  if (!id) return std::unexpected(id.error());
  auto at = v.find("stagedAtMs");
  if (at == v.end()) return std::unexpected(std::string("missing field `stagedAtMs`"));
  if (!at->is_number_integer()) return std::unexpected(std::string("invalid type: `stagedAtMs`"));
  if (at->is_number_unsigned() && at->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
    return std::unexpected(std::string("invalid type: `stagedAtMs`"));
  return std::optional<StagedCapture>(StagedCapture{std::move(*id), at->get<std::int64_t>()});
}

// The candidate of one document key: read, at most 131,072 bytes, parses.
std::optional<ProcessingJob> read_candidate(const fs::path& key) {
  auto text = store::get_setting(key);
  if (!text || text->size() > kMaxJobDocumentBytes) return std::nullopt;
  auto job = parse_job_document(*text);
  if (!job) return std::nullopt;
  return std::move(*job);
}

std::mutex& clock_mutex() {
  static std::mutex m;
  return m;
}
WallClock& wall_clock() {
  static WallClock clock;
  return clock;
}

}  // namespace

bool is_job_identifier(std::string_view text) { return ids::is_safe_id(text, 100); }

bool is_reference_merge(const ProcessingJob& job) { return job.style_id == ai_settings::kReferenceMergeId; }

bool all_face_counts_present(const ProcessingJob& job) {
  return job.guest_face_counts.size() == job.shot_count &&
         std::all_of(job.guest_face_counts.begin(), job.guest_face_counts.end(),
                     [](const auto& c) { return c.has_value(); });
}

core::Result<fs::path> processing_root_folder() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "processing";
}

core::Result<fs::path> processing_job_folder(const fs::path& root, std::string_view account_id,
                                             std::string_view job_id) {
  if (!is_job_identifier(account_id) || !result_identity::is_uuid(job_id)) return core::fail_other(kInvalidIdentity);
  return root / fs::path(std::string(account_id)) / fs::path(std::string(job_id));
}

core::Status validate_processing_job(const ProcessingJob& j) {
  const auto bad = [] { return core::fail_other(kInvalidJob); };
  if (!result_identity::is_uuid(j.id)) return bad();
  if (!is_job_identifier(j.account_id) || !is_job_identifier(j.event_id) || !is_job_identifier(j.template_id))
    return bad();
  if (!ai_settings::is_built_in_style(j.style_id)) return bad();
  if (j.print_id.size() < 4 || !j.print_id.starts_with("img_") || j.share_code.size() != 21) return bad();
  const std::uint64_t n = j.shot_count;
  if (n < 1 || n > kMaxShots || j.idempotency_keys.size() != n || j.remote_job_ids.size() != n) return bad();
  if (!empty_or_n(j.guest_face_counts, n) || !empty_or_n(j.reference_face_counts, n) || !empty_or_n(j.capture_ids, n) ||
      !empty_or_n(j.reference_capture_ids, n) || !empty_or_n(j.processing_receipts, n))
    return bad();
  for (const auto& r : j.processing_receipts)
    if (r && (r->empty() || r->size() > kMaxReceiptBytes)) return bad();
  for (const auto* list : {&j.capture_ids, &j.reference_capture_ids})
    for (const auto& c : *list)
      if (c && !valid_staged(*c)) return bad();
  if (!counts_in_range(j.guest_face_counts) || !counts_in_range(j.reference_face_counts)) return bad();
  for (const auto& k : j.idempotency_keys)
    if (k.size() < 8 || k.size() > 200) return bad();
  static constexpr std::array<std::string_view, 7> kStatuses = {kQueued,    kProcessing, kReconciling, kResultReady,
                                                                kCompleted, kFailed,     kCanceled};
  if (std::find(kStatuses.begin(), kStatuses.end(), j.status) == kStatuses.end()) return bad();
  if (j.stage.size() > kMaxStageBytes || (j.error && j.error->size() > kMaxErrorBytes)) return bad();
  return {};
}

std::string job_document_text(const ProcessingJob& j) {
  auto text = [](const std::string& s) { return OrderedJson(s); };
  auto count = [](std::uint8_t c) { return OrderedJson(static_cast<unsigned>(c)); };
  auto staged = [](const StagedCapture& c) {
    OrderedJson o = OrderedJson::object();
    o["id"] = c.id;
    o["stagedAtMs"] = c.staged_at_ms;
    return o;
  };
  OrderedJson doc = OrderedJson::object();
  doc["id"] = j.id;
  doc["accountId"] = j.account_id;
  doc["eventId"] = j.event_id;
  doc["templateId"] = j.template_id;
  doc["styleId"] = j.style_id;
  doc["printId"] = j.print_id;
  doc["shareCode"] = j.share_code;
  doc["shotCount"] = j.shot_count;
  doc["status"] = j.status;
  doc["stage"] = j.stage;
  doc["error"] = j.error ? OrderedJson(*j.error) : OrderedJson(nullptr);
  doc["createdAt"] = j.created_at;
  doc["idempotencyKeys"] = OrderedJson(j.idempotency_keys);
  doc["remoteJobIds"] = list_json(j.remote_job_ids, text);
  doc["guestFaceCounts"] = list_json(j.guest_face_counts, count);
  doc["referenceFaceCounts"] = list_json(j.reference_face_counts, count);
  doc["captureIds"] = list_json(j.capture_ids, staged);
  doc["referenceCaptureIds"] = list_json(j.reference_capture_ids, staged);
  doc["processingReceipts"] = list_json(j.processing_receipts, text);
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<ProcessingJob> parse_job_document(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  const nlohmann::json& doc = *parsed;
  if (!doc.is_object()) return core::fail_other("invalid type: Processing job");
  ProcessingJob j;
  const auto fail = [](std::string why) { return core::fail_other(std::move(why)); };
  struct TextField {
    const char* key;
    std::string* out;
  };
  for (auto [key, out] :
       {TextField{"id", &j.id}, TextField{"accountId", &j.account_id}, TextField{"eventId", &j.event_id},
        TextField{"templateId", &j.template_id}, TextField{"styleId", &j.style_id}, TextField{"printId", &j.print_id},
        TextField{"shareCode", &j.share_code}, TextField{"status", &j.status}, TextField{"stage", &j.stage},
        TextField{"createdAt", &j.created_at}}) {
    auto v = text_of(doc, key);
    if (!v) return fail(v.error());
    *out = std::move(*v);
  }
  auto shots = doc.find("shotCount");
  if (shots == doc.end()) return fail("missing field `shotCount`");
  auto n = unsigned_of(*shots, "shotCount");
  if (!n) return fail(n.error());
  j.shot_count = *n;
  if (auto e = doc.find("error"); e != doc.end()) {
    auto v = opt_text(*e, "error");
    if (!v) return fail(v.error());
    j.error = std::move(*v);
  }
  auto key_text = [](const nlohmann::json& v) -> std::expected<std::string, std::string> {
    if (!v.is_string()) return std::unexpected(std::string("invalid type: `idempotencyKeys`"));
    return v.get<std::string>();
  };
  Read r = read_list(doc, "idempotencyKeys", true, j.idempotency_keys, key_text);
  if (r)
    r = read_list(doc, "remoteJobIds", true, j.remote_job_ids,
                  [](const auto& v) { return opt_text(v, "remoteJobIds"); });
  if (r)
    r = read_list(doc, "guestFaceCounts", false, j.guest_face_counts,
                  [](const auto& v) { return opt_count(v, "guestFaceCounts"); });
  if (r)
    r = read_list(doc, "referenceFaceCounts", false, j.reference_face_counts,
                  [](const auto& v) { return opt_count(v, "referenceFaceCounts"); });
  if (r)
    r = read_list(doc, "captureIds", false, j.capture_ids, [](const auto& v) { return opt_staged(v, "captureIds"); });
  if (r)
    r = read_list(doc, "referenceCaptureIds", false, j.reference_capture_ids,
                  [](const auto& v) { return opt_staged(v, "referenceCaptureIds"); });
  if (r)
    r = read_list(doc, "processingReceipts", false, j.processing_receipts,
                  [](const auto& v) { return opt_text(v, "processingReceipts"); });
  if (!r) return fail(r.error());
  return j;
}

core::Status save_processing_job(const ProcessingJob& job, const fs::path& root) {
  if (auto ok = validate_processing_job(job); !ok) return ok;
  auto folder = processing_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return core::fail_other("Processing job missing");
  const std::string text = job_document_text(job);
  const fs::path json_key = *folder / "job.json";
  const fs::path bak_key = *folder / "job.bak";
  if (auto current = store::get_setting(json_key)) {
    if (auto kept = store::put_setting(bak_key, *current); !kept) return kept;
  }
  if (auto written = store::put_setting(json_key, text); !written) return written;
  fs::remove(bak_key, ec);  // a stale disk file of that name; the document stays
  return {};
}

core::Result<std::optional<ProcessingJob>> load_processing_job(const fs::path& root, std::string_view account_id,
                                                               std::string_view job_id) {
  auto folder = processing_job_folder(root, account_id, job_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return std::optional<ProcessingJob>();
  for (const char* name : {"job.json", "job.bak"}) {
    auto job = read_candidate(*folder / name);
    if (job && job->id == job_id && job->account_id == account_id && validate_processing_job(*job)) return job;
  }
  return std::optional<ProcessingJob>();
}

core::Result<bool> processing_job_exists(const fs::path& root, std::string_view account_id, std::string_view job_id) {
  auto job = load_processing_job(root, account_id, job_id);
  if (!job) return std::unexpected(job.error());
  return job->has_value();
}

core::Result<std::vector<ProcessingJob>> list_processing_jobs(const fs::path& root, std::string_view account_id) {
  if (!is_job_identifier(account_id)) return core::fail_other("Invalid account");
  const fs::path account = root / fs::path(std::string(account_id));
  std::error_code ec;
  fs::directory_iterator it(account, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return std::vector<ProcessingJob>();
    return std::unexpected(core::Error::from_error_code(ec, account.string()));
  }
  std::vector<ProcessingJob> jobs;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code sec;
    if (entry.is_symlink(sec) || !entry.is_directory(sec)) continue;
    std::optional<ProcessingJob> job = read_candidate(entry.path() / "job.json");
    if (!job) job = read_candidate(entry.path() / "job.bak");
    if (!job || job->account_id != account_id || !validate_processing_job(*job)) continue;
    auto expected = processing_job_folder(root, job->account_id, job->id);
    if (!expected || !std::equal(expected->begin(), expected->end(), entry.path().begin(), entry.path().end()))
      continue;
    jobs.push_back(std::move(*job));
  }
  if (ec) return std::unexpected(core::Error::from_error_code(ec, account.string()));
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const ProcessingJob& a, const ProcessingJob& b) { return a.created_at > b.created_at; });
  return jobs;
}

const ProcessingJob* find_record_by_id(const std::vector<ProcessingJob>& jobs, std::string_view id) {
  auto it = std::find_if(jobs.begin(), jobs.end(), [&](const ProcessingJob& j) { return j.id == id; });
  return it == jobs.end() ? nullptr : &*it;
}

ProcessingJob* find_record_by_id(std::vector<ProcessingJob>& jobs, std::string_view id) {
  auto it = std::find_if(jobs.begin(), jobs.end(), [&](const ProcessingJob& j) { return j.id == id; });
  return it == jobs.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> read_remote_job_id(const nlohmann::json& reply) {
  if (reply.is_object())
    if (auto it = reply.find("jobId");
        it != reply.end() && it->is_string() && is_job_identifier(it->get<std::string>()))
      return it->get<std::string>();
  return std::unexpected(std::string("AI lookup job ID missing"));
}

std::string api_error_text(const api::ApiError& error) { return api::api_error_display(error); }
std::string io_error_text(const core::Error& error) { return error.text; }
std::string image_error_text(const std::string& error) { return error; }
std::string result_error_text(const results::ResultError& error) { return error.text(); }

std::string cut_to_whole_characters(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Step back over continuation bytes so that the cut falls before a character's first byte.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

void set_wall_clock_for_tests(WallClock clock) {
  std::lock_guard lock(clock_mutex());
  wall_clock() = std::move(clock);
}

std::int64_t wall_now_ms() {
  {
    std::lock_guard lock(clock_mutex());
    if (wall_clock()) return wall_clock()();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace ai_processing
