/*
 * Keeps one account's print jobs in a JSON document and moves them from state to state. A change
 * runs through modify_queue, which locks the document, loads and parses it, lets a callback edit
 * the QueueState, then serialises and stores the result. The functions that add, claim, cancel,
 * retry or remove jobs touch just the QueueState they are given: they neither lock nor save, so
 * they belong inside such a callback. A job goes from Queued to Submitting when it is claimed, and
 * from there to Submitted, Unknown or Failed.
 */
#include "print/print_queue.h"

#include <fmt/format.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "base/ids.h"
#include "base/timefmt.h"
#include "print/print_json.h"
#include "store/store.h"

namespace print_queue {

namespace {

struct PaperRow {
  PrintPaper paper;
  std::string_view text;
  std::string_view label;
};
// Row order must follow the PrintPaper enumerators, because paper_text and paper_label index by
// enum value: Photo4x6DnpCut has value 6 and reads row 6. A paper inserted in one place and not in
// the other shifts the texts of those after it.
constexpr PaperRow kPapers[] = {
    {PrintPaper::DriverDefault, "driver_default", "Driver default"},
    {PrintPaper::Letter, "letter", "Letter"},
    {PrintPaper::A4, "a4", "A4"},
    {PrintPaper::A5, "a5", "A5"},
    {PrintPaper::Photo2x6, "photo2x6", "Photo strip 2 × 6 in"},
    {PrintPaper::Photo4x6, "photo4x6", "Photo 4 × 6 in"},
    {PrintPaper::Photo4x6DnpCut, "photo4x6_dnp_cut", "Photo 4 × 6 in with DNP cut"},
    {PrintPaper::Photo5x7, "photo5x7", "Photo 5 × 7 in"},
    {PrintPaper::Photo6x8, "photo6x8", "Photo 6 × 8 in"},
};

// Indexed by JobStatus value in both directions, so "unknown" at position 3 stands for
// JobStatus::Unknown. These words are written to the stored document; renaming one makes
// parse_status refuse queues saved with the old word.
constexpr std::string_view kStatusTexts[] = {"queued", "submitting", "submitted", "unknown", "failed", "cancelled"};

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

}  // namespace

std::string new_uuid_v4() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    // OpenSSL's generator failing is not recoverable here; fall back to the C++ device.
    std::random_device rd;
    // Each draw is cut to its low eight bits, so sixteen draws fill the buffer.
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  // The high half of byte 6 is the version digit: 0xAB becomes 0x4B, which prints as "4b" at the
  // start of the third group.
  b[6] = (b[6] & 0x0F) | 0x40;
  // The top two bits of byte 8 are forced to binary 10, the UUID variant: 0xFF becomes 0xBF and
  // 0x00 becomes 0x80, so the fourth group starts with 8, 9, a or b.
  b[8] = (b[8] & 0x3F) | 0x80;
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters in
    // total.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += fmt::format("{:02x}", b[i]);
  }
  return s;
}

bool has_control_char(std::string_view s) {
  // Code points below U+0020 and U+007F..U+009F (the latter as UTF-8: 0x7F, or C2 80..C2 9F).
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // Bytes 80..9F count only after C2, because they also occur as the second byte of ordinary
    // letters, such as C3 80. C2 85 is therefore refused while C2 A0, a no-break space, passes.
    // The bounds test keeps a C2 in last place from reading past the text.
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

namespace {

// The pointer leads into `obj`, so it is valid only while that object lives unchanged. A key that
// is present with a null value counts as found; the typed reader that follows has to refuse it.
core::Result<const Json*> member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return core::fail_other(fmt::format("missing field `{}`", key));
  return &*it;
}

core::Result<std::string> as_text(const Json& v, const char* key) {
  if (!v.is_string())
    return core::fail_other(
        fmt::format("invalid type: {}, expected a string for field `{}`", print_json::type_name(v), key));
  return v.get<std::string>();
}

// A missing key and an explicit null both give an empty optional, which matches the null that
// job_to_json writes. Any other value that is not a string is still an error.
core::Result<std::optional<std::string>> opt_text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  auto t = as_text(*it, key);
  if (!t) return std::unexpected(t.error());
  return std::optional<std::string>(*t);
}

// Reads a text and maps it through the matching parse function. An unknown word is an error that
// names both word and key; it does not fall back to a default.
template <class E>
core::Result<E> as_enum(const Json& v, const char* key, std::optional<E> (*parse)(std::string_view)) {
  auto t = as_text(v, key);
  if (!t) return std::unexpected(t.error());
  auto e = parse(*t);
  if (!e) return core::fail_other(fmt::format("unknown variant `{}` for field `{}`", *t, key));
  return *e;
}

// `id`, `result_path`, `printer`, `status`, `attempts` and `created_at` must be present; the other
// fields keep the PrintJob defaults or stay empty when their key is missing. The first bad field
// ends the read, so no half-filled job comes out. Keys that are not looked up here are ignored.
core::Result<PrintJob> job_from_json(const Json& o) {
  if (!o.is_object())
    return core::fail_other(fmt::format("invalid type: {}, expected struct PrintJob", print_json::type_name(o)));
  PrintJob j;
// NOLINTBEGIN(bugprone-macro-parentheses): `var` is the name the macro declares, it cannot be parenthesised.
#define TRY(var, expr) \
  auto var = (expr);   \
  if (!var) return std::unexpected(var.error());
  // NOLINTEND(bugprone-macro-parentheses)
  TRY(id_v, member(o, "id"));
  // `id_v` is a result holding a pointer: one star opens the result, the second follows the
  // pointer. TRY declares its variable in the enclosing scope, so names must differ within a
  // scope, while `c` can recur below inside separate `if` blocks.
  TRY(id, as_text(**id_v, "id"));
  j.id = *id;
  TRY(rp_v, member(o, "result_path"));
  TRY(rp, as_text(**rp_v, "result_path"));
  j.result_path = *rp;
  TRY(pr_v, member(o, "printer"));
  TRY(pr, as_text(**pr_v, "printer"));
  j.printer = *pr;
  if (auto it = o.find("copies"); it != o.end()) {
    // The bounds match uint8_t, so the cast below cannot wrap; without them 256 would turn into 0
    // copies.
    TRY(c, print_json::read_int(*it, "copies", 0, 255));
    j.copies = static_cast<uint8_t>(*c);
  }
  if (auto it = o.find("fit"); it != o.end()) {
    TRY(f, as_enum<PrintFit>(*it, "fit", parse_fit));
    j.fit = *f;
  }
  if (auto it = o.find("paper"); it != o.end()) {
    TRY(p, as_enum<PrintPaper>(*it, "paper", parse_paper));
    j.paper = *p;
  }
  if (auto it = o.find("color_management"); it != o.end()) {
    if (!it->is_boolean())
      return core::fail_other(
          fmt::format("invalid type: {}, expected a boolean for field `color_management`", print_json::type_name(*it)));
    j.color_management = it->get<bool>();
  }
  TRY(icc, opt_text(o, "icc_profile"));
  if (*icc) j.icc_profile = std::filesystem::path(**icc);
  if (auto it = o.find("color"); it != o.end()) {
    TRY(c, print_json::color_from_json(*it));
    j.color = *c;
  }
  if (auto it = o.find("calibration"); it != o.end()) {
    TRY(c, print_json::calibration_from_json(*it));
    j.calibration = *c;
  }
  TRY(ipp, opt_text(o, "ipp_endpoint"));
  j.ipp_endpoint = *ipp;
  // Null has to be caught here, since as_enum accepts strings only and job_to_json writes null
  // when no mode is set.
  if (auto it = o.find("dnp_cut_mode"); it != o.end() && !it->is_null()) {
    TRY(m, as_enum<DnpCutMode>(*it, "dnp_cut_mode", parse_cut_mode));
    j.dnp_cut_mode = *m;
  }
  TRY(st_v, member(o, "status"));
  TRY(st, as_enum<JobStatus>(**st_v, "status", parse_status));
  j.status = *st;
  TRY(at_v, member(o, "attempts"));
  // The upper bound is the largest uint32_t; it fits the int64_t parameter, and the check comes
  // before the narrowing cast.
  TRY(at, print_json::read_int(**at_v, "attempts", 0, UINT32_MAX));
  j.attempts = static_cast<uint32_t>(*at);
  if (auto it = o.find("spool_job_id"); it != o.end() && !it->is_null()) {
    TRY(s, print_json::read_int(*it, "spool_job_id", INT32_MIN, INT32_MAX));
    j.spool_job_id = static_cast<int32_t>(*s);
  }
  TRY(err, opt_text(o, "error"));
  j.error = *err;
  TRY(ca_v, member(o, "created_at"));
  TRY(ca, as_text(**ca_v, "created_at"));
  j.created_at = *ca;
#undef TRY
  return j;
}

// The ordered JSON type keeps insertion order, so the order of these assignments is the key order
// in the document. Empty optionals are written as null instead of being left out, which keeps the
// set of keys the same for each job.
OJson job_to_json(const PrintJob& j) {
  OJson o;
  o["id"] = j.id;
  o["result_path"] = j.result_path.string();
  o["printer"] = j.printer;
  o["copies"] = j.copies;
  o["fit"] = fit_text(j.fit);
  o["paper"] = paper_text(j.paper);
  o["color_management"] = j.color_management;
  o["icc_profile"] = j.icc_profile ? OJson(j.icc_profile->string()) : OJson(nullptr);
  o["color"] = print_json::to_json(j.color);
  o["calibration"] = print_json::to_json(j.calibration);
  o["ipp_endpoint"] = j.ipp_endpoint ? OJson(*j.ipp_endpoint) : OJson(nullptr);
  o["dnp_cut_mode"] = j.dnp_cut_mode ? OJson(cut_mode_text(*j.dnp_cut_mode)) : OJson(nullptr);
  o["status"] = status_text(j.status);
  o["attempts"] = j.attempts;
  o["spool_job_id"] = j.spool_job_id ? OJson(*j.spool_job_id) : OJson(nullptr);
  o["error"] = j.error ? OJson(*j.error) : OJson(nullptr);
  o["created_at"] = j.created_at;
  return o;
}

// Matches id and status together, so null means either an unknown job or one in another state, and
// callers treat both alike. The pointer leads into `q.jobs` and must not be used after a job is
// added or erased.
PrintJob* find_job(QueueState& q, std::string_view id, JobStatus status) {
  for (auto& j : q.jobs)
    if (j.id == id && j.status == status) return &j;
  return nullptr;
}

// One lock per queue document, so that every load-change-save of it is serialised in this process.
std::mutex& document_lock(const std::string& key) {
  // `registry_lock` guards only the map and is released on return; the caller then locks the
  // document's own mutex. Entries are never erased and each mutex sits in its own allocation, so
  // the returned reference stays valid while the map grows.
  static std::mutex registry_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard g(registry_lock);
  auto& m = locks[key];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

}  // namespace

std::string_view paper_text(PrintPaper p) { return kPapers[static_cast<int>(p)].text; }
std::string_view paper_label(PrintPaper p) { return kPapers[static_cast<int>(p)].label; }
// The match is exact and case-sensitive: "a4" is found, "A4" is not.
std::optional<PrintPaper> parse_paper(std::string_view text) {
  for (const auto& r : kPapers)
    if (r.text == text) return r.paper;
  return std::nullopt;
}
std::string_view fit_text(PrintFit f) { return f == PrintFit::Fit ? "fit" : "fill"; }
std::string_view fit_label(PrintFit f) { return f == PrintFit::Fit ? "Fit whole image" : "Fill page (crop edges)"; }
std::optional<PrintFit> parse_fit(std::string_view t) {
  if (t == "fit") return PrintFit::Fit;
  if (t == "fill") return PrintFit::Fill;
  return std::nullopt;
}
std::string_view cut_mode_text(DnpCutMode m) {
  switch (m) {
    case DnpCutMode::Auto:
      return "auto";
    case DnpCutMode::Always:
      return "always";
    case DnpCutMode::Never:
      return "never";
  }
  // Reached only for a value outside the enumerators; the text returned is still one that
  // parse_cut_mode reads.
  return "auto";
}
std::string_view cut_mode_label(DnpCutMode m) {
  switch (m) {
    case DnpCutMode::Auto:
      return "Auto by Template";
    case DnpCutMode::Always:
      return "Always cut 4 × 6 into 2 × 6";
    case DnpCutMode::Never:
      return "Never cut";
  }
  return "";
}
std::optional<DnpCutMode> parse_cut_mode(std::string_view t) {
  if (t == "auto") return DnpCutMode::Auto;
  if (t == "always") return DnpCutMode::Always;
  if (t == "never") return DnpCutMode::Never;
  return std::nullopt;
}
bool is_strip_paper(PrintPaper p) {
  return p == PrintPaper::Photo2x6 || p == PrintPaper::Photo4x6 || p == PrintPaper::Photo4x6DnpCut;
}
bool is_photo_paper(PrintPaper p) {
  return is_strip_paper(p) || p == PrintPaper::Photo5x7 || p == PrintPaper::Photo6x8;
}

std::string_view status_text(JobStatus s) { return kStatusTexts[static_cast<int>(s)]; }
std::optional<JobStatus> parse_status(std::string_view t) {
  // The position found is the enum value itself: "submitted" stands at index 2 and becomes
  // JobStatus::Submitted.
  for (size_t i = 0; i < std::size(kStatusTexts); ++i)
    if (kStatusTexts[i] == t) return static_cast<JobStatus>(i);
  return std::nullopt;
}

std::string print_document_name(std::string_view job_id) { return fmt::format("Brivantis Booth Result {}", job_id); }

std::string created_at_text(int64_t ms) {
  const auto t = timefmt::utc(ms);
  std::string s =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
  // The fraction is padded to three digits, so 50 milliseconds add ".050" and not ".50".
  if (t.millisecond != 0) s += fmt::format(".{:03}", t.millisecond);
  return s + "+00:00";
}

std::string serialize_queue(const QueueState& q) {
  OJson doc;
  doc["paused"] = q.paused;
  // Set before the loop so that an empty queue still has `jobs` as []; without it the key would be
  // absent and parse_queue would refuse the document.
  doc["jobs"] = OJson::array();
  for (const auto& j : q.jobs) doc["jobs"].push_back(job_to_json(j));
  return doc.dump();
}

core::Result<QueueState> parse_queue(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parsing work. A text of exactly
  // kMaxDocumentBytes is accepted.
  if (text.size() > kMaxDocumentBytes) return core::fail_other("Print queue too large");
  auto doc = print_json::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object())
    return core::fail_other(fmt::format("invalid type: {}, expected struct QueueState", print_json::type_name(*doc)));
  QueueState q;
  auto p = member(*doc, "paused");
  if (!p) return std::unexpected(p.error());
  if (!(*p)->is_boolean())
    return core::fail_other(
        fmt::format("invalid type: {}, expected a boolean for field `paused`", print_json::type_name(**p)));
  q.paused = (*p)->get<bool>();
  auto js = member(*doc, "jobs");
  if (!js) return std::unexpected(js.error());
  if (!(*js)->is_array())
    return core::fail_other(
        fmt::format("invalid type: {}, expected a sequence for field `jobs`", print_json::type_name(**js)));
  // One unreadable job fails the whole document. modify_queue then stops before saving, so the
  // stored text is not replaced by a shortened list.
  for (const auto& o : **js) {
    auto j = job_from_json(o);
    if (!j) return std::unexpected(j.error());
    q.jobs.push_back(std::move(*j));
  }
  return q;
}

core::Result<std::filesystem::path> queue_document_path(const std::filesystem::path& data_dir,
                                                        std::string_view account_id) {
  // The id becomes a file name below, so it is checked before it is joined to the path.
  if (!ids::is_safe_id(account_id, 100)) return core::fail_other("Invalid account ID");
  return data_dir / "print-queue" / (std::string(account_id) + ".json");
}

core::Result<std::string> queue_document_key(const std::filesystem::path& data_dir, std::string_view account_id) {
  auto p = queue_document_path(data_dir, account_id);
  if (!p) return std::unexpected(p.error());
  return store::key_of(*p);
}

core::Result<QueueState> load_queue(const std::filesystem::path& data_dir, std::string_view account_id) {
  auto path = queue_document_path(data_dir, account_id);
  if (!path) return std::unexpected(path.error());
  auto text = store::get_setting(*path);
  if (!text) {
    // An account without a document starts with an empty, unpaused queue. Other store errors are
    // passed on; treating them as empty would let the next save replace the existing jobs.
    if (text.error().is_not_found()) return QueueState{};
    return std::unexpected(text.error());
  }
  return parse_queue(*text);
}

core::Status save_queue(const std::filesystem::path& data_dir, std::string_view account_id, const QueueState& q) {
  auto path = queue_document_path(data_dir, account_id);
  if (!path) return std::unexpected(path.error());
  // 1000 jobs are accepted and 1001 refused, the same bound enqueue_job keeps when it adds one.
  if (q.jobs.size() > kMaxJobs) return core::fail_other("Print queue full");
  return store::put_setting(*path, serialize_queue(q));
}

core::Status modify_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                          const std::function<core::Result<bool>(QueueState&)>& change) {
  auto key = queue_document_key(data_dir, account_id);
  if (!key) return std::unexpected(key.error());
  // Held until the function returns, across load, change and save. std::mutex is not recursive, so
  // `change` must not call modify_queue for the same account, and a slow `change` holds up the
  // other writers of that document.
  std::lock_guard guard(document_lock(*key));
  auto q = load_queue(data_dir, account_id);
  if (!q) return std::unexpected(q.error());
  auto changed = change(*q);
  if (!changed) return std::unexpected(changed.error());
  // Edits made by a `change` that returns false vanish with this local copy.
  if (!*changed) return {};
  return save_queue(data_dir, account_id, *q);
}

// Adds a Queued job to `q` in memory and returns its new id. Colour and calibration are clamped on
// the way in, so the job carries adjusted values and not the raw ones passed.
core::Result<std::string> enqueue_job(QueueState& q, const std::filesystem::path& result_path, std::string_view printer,
                                      int copies, PrintFit fit, PrintPaper paper, bool color_management,
                                      const std::optional<std::filesystem::path>& icc_profile,
                                      const print::ColorAdjustments& color,
                                      const print::PrintCalibration& calibration) {
  std::error_code ec;
  // The tests run left to right, so the disk is asked only about an absolute path. The error_code
  // overload turns a missing or unreadable file into false instead of an exception.
  const bool valid = copies >= 1 && copies <= 10 && result_path.is_absolute() &&
                     std::filesystem::is_regular_file(result_path, ec) && !printer.empty() && printer.size() <= 250 &&
                     !has_control_char(printer);
  if (!valid) return core::fail_other("Invalid print job");
  // Only jobs already handed to a printer make room, oldest first.
  while (q.jobs.size() >= kMaxJobs) {
    auto it =
        std::find_if(q.jobs.begin(), q.jobs.end(), [](const PrintJob& j) { return j.status == JobStatus::Submitted; });
    // Queued, unknown, failed and cancelled jobs are not dropped to make room: with 1000 of those
    // and no submitted one, the new job is refused.
    if (it == q.jobs.end()) return core::fail_other("Print queue full");
    q.jobs.erase(it);
  }
  auto now = timefmt::now_ms();
  if (!now) return std::unexpected(now.error());
  PrintJob j;
  j.id = new_uuid_v4();
  j.result_path = result_path;
  j.printer = std::string(printer);
  j.copies = static_cast<uint8_t>(copies);
  j.fit = fit;
  j.paper = paper;
  j.color_management = color_management;
  j.icc_profile = icc_profile;
  j.color = print::clamp_color_adjustments(color);
  j.calibration = print_calibration::clamp_calibration(calibration);
  j.status = JobStatus::Queued;
  j.attempts = 0;
  j.created_at = created_at_text(*now);
  // Copied and not moved, because the id is still read from `j` on the next line.
  q.jobs.push_back(j);
  return j.id;
}

// Takes the job named by `job_id`; it does not pick one itself. Nothing is returned when the queue
// is paused, the job is unknown or it is no longer Queued, so a second claim of the same job
// fails. Storing the Submitting state before the hand-over is what lets recover_interrupted_jobs
// find a job that was cut short.
std::optional<PrintSubmission> claim_next_job(QueueState& q, std::string_view job_id) {
  if (q.paused) return std::nullopt;
  PrintJob* j = find_job(q, job_id, JobStatus::Queued);
  if (!j) return std::nullopt;
  j->status = JobStatus::Submitting;
  j->attempts += 1;
  j->error.reset();
  // The values follow the member order of PrintSubmission, so reordering that struct means
  // reordering this list.
  return PrintSubmission{j->result_path, j->printer,          j->icc_profile, j->color, j->calibration,
                         j->fit,         j->color_management, j->paper,       j->copies};
}

// Applies only while the job is Submitting; a report that arrives after the job was recovered or
// removed changes nothing.
void record_submission(QueueState& q, std::string_view job_id, const SubmissionOutcome& outcome) {
  PrintJob* j = find_job(q, job_id, JobStatus::Submitting);
  if (!j) return;
  if (auto* a = std::get_if<Accepted>(&outcome)) {
    j->status = JobStatus::Submitted;
    j->spool_job_id = a->spool_job_id;
    j->error.reset();
  } else {
    // Unknown and not Failed, because the printer may have received the job; retry_job is needed
    // before it can be claimed again.
    j->status = JobStatus::Unknown;
    j->error = std::get<Uncertain>(outcome).message;
  }
}

void mark_job_failed(QueueState& q, std::string_view job_id, std::string_view message) {
  PrintJob* j = find_job(q, job_id, JobStatus::Submitting);
  if (!j) return;
  j->status = JobStatus::Failed;
  j->error = std::string(message);
}

// Cannot tell a running submission from one that was cut short, so it has to run while no
// submission is under way. The result says whether anything changed and suits the return value of
// a modify_queue callback.
bool recover_interrupted_jobs(QueueState& q) {
  bool changed = false;
  for (auto& j : q.jobs) {
    if (j.status != JobStatus::Submitting) continue;
    j.status = JobStatus::Unknown;
    j.error = std::string(kInterruptedText);
    changed = true;
  }
  return changed;
}

bool retry_job(QueueState& q, std::string_view job_id) {
  for (auto& j : q.jobs) {
    if (j.id != job_id) continue;
    if (j.status != JobStatus::Cancelled && j.status != JobStatus::Unknown && j.status != JobStatus::Failed) continue;
    j.status = JobStatus::Queued;
    j.error.reset();
    // The old spooler number belongs to the earlier submission. `attempts` is kept: a job that
    // failed once and is retried counts 2 at its next claim.
    j.spool_job_id.reset();
    return true;
  }
  return false;
}

// Works only before the job is claimed; from Submitting on it returns false and leaves the job
// alone.
bool cancel_job(QueueState& q, std::string_view job_id) {
  PrintJob* j = find_job(q, job_id, JobStatus::Queued);
  if (!j) return false;
  j->status = JobStatus::Cancelled;
  return true;
}

// A queued job has to be cancelled first, and submitting or submitted jobs stay; for those the
// size is unchanged and the result is false.
bool remove_job(QueueState& q, std::string_view job_id) {
  const auto before = q.jobs.size();
  std::erase_if(q.jobs, [&](const PrintJob& j) {
    return j.id == job_id &&
           (j.status == JobStatus::Cancelled || j.status == JobStatus::Unknown || j.status == JobStatus::Failed);
  });
  return q.jobs.size() != before;
}

size_t remove_jobs_under(QueueState& q, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> parts;
  // A trailing slash gives an empty last component, which would match no file name, so empty
  // components are dropped.
  for (const auto& c : folder)
    if (!c.empty()) parts.push_back(c);
  // Compares component by component: /data/s1 covers /data/s1/a.png but not /data/s10/a.png, which
  // a plain text prefix would match. Links and ".." are not resolved.
  auto under = [&](const std::filesystem::path& p) {
    auto it = p.begin();
    for (const auto& c : parts) {
      if (it == p.end() || *it != c) return false;
      ++it;
    }
    // With no components the loop checks nothing, and returning true would remove every job.
    return !parts.empty();
  };
  const auto before = q.jobs.size();
  // The status is not considered, so a job being submitted goes too; its later report then finds
  // no job and is ignored.
  std::erase_if(q.jobs, [&](const PrintJob& j) { return under(j.result_path); });
  return before - q.jobs.size();
}

}  // namespace print_queue
