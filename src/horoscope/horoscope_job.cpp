/*
 * Converts a job record to its JSON document and back, builds the paths inside its folder and
 * creates the job from a captured photo. Saving runs job_text and loading runs parse_job and then
 * holds_invariants, while the shared job store does the file work under the settings from
 * horoscope_jobs. create_job claims guest.jpg first and writes the record second, so a record is
 * saved only once its photo is in place. A member added to the job has to be handled in both
 * job_text and read_job.
 */
#include "horoscope/horoscope_job.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include <fmt/core.h>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/timefmt.h"
#include "core/core.h"
#include "horoscope/json_fields.h"
#include "results/result_identity.h"
#include "store/job_document.h"

namespace horoscope_job {

namespace {

namespace fs = std::filesystem;
namespace jf = horoscope::json_fields;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kNotReady = "Choose a card and capture a JPEG first";
constexpr const char* kAlreadyCaptured = "This card round already has a capture; shuffle a new round before retaking";
// The length has to agree with the codes that new_result_identity makes, since a saved job whose
// code has another length is refused by has_valid_identity.
constexpr std::size_t kShareCodeChars = 21;
// The job's members besides the round: the reading, sign name, error, ids and up to 20 layers.
constexpr std::size_t kJobRoomBeyondRound = 40'000;

// The size test comes first because it guards the three index reads. Only the leading marker is
// compared; nothing is decoded here.
bool is_jpeg(std::span<const std::uint8_t> b) {
  return b.size() >= kMinImageBytes && b.size() <= kMaxImageBytes && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Both ids empty is allowed, because upload_steps makes the pair when it is missing. One without
// the other is refused: an empty printId fails the prefix test and an empty shareCode fails the
// length test. The shortest printId accepted is eight bytes, so "img_1234" passes and "img_123"
// does not.
bool has_valid_identity(const HoroscopeJob& j) {
  if (j.printId.empty() && j.shareCode.empty()) return true;
  if (!j.printId.starts_with("img_") || j.printId.size() < 8) return false;
  for (std::size_t i = 4; i < j.printId.size(); ++i)
    if (j.printId[i] < '0' || j.printId[i] > '9') return false;
  if (j.shareCode.size() != kShareCodeChars) return false;
  for (char c : j.shareCode)
    if (!is_alnum(c)) return false;
  return true;
}

// "2026-09-21T10:00:00.123+00:00": the fraction only when the milliseconds are not zero.
std::string created_at_text(std::int64_t ms) {
  // For 1500 ms the whole part is second 1 and the fraction 500, which gives
  // "1970-01-01T00:00:01.500+00:00".
  std::string whole = timefmt::rfc3339_utc_seconds(ms / 1000);
  const std::int64_t fraction = ms % 1000;
  if (fraction == 0) return whole;
  // The fraction goes in front of the zone offset. This relies on the offset being written with a
  // plus; without one rfind gives npos and the later substr throws.
  const std::size_t zone = whole.rfind('+');
  return whole.substr(0, zone) + fmt::format(".{:03}", fraction) + whole.substr(zone);
}

// A missing member and an explicit null both read as no value. Another type, such as a number, is
// an error and is not quietly dropped.
std::expected<std::optional<std::string>, std::string> read_optional_text(const json& doc, std::string_view key) {
  auto m = jf::member(doc, key, false);
  if (!m) return std::unexpected(m.error());
  if (!*m || (*m)->is_null()) return std::nullopt;
  if (!(*m)->is_string()) return std::unexpected(jf::wrong_type("a string or null", key));
  return (*m)->get<std::string>();
}

// Fills the job member by member and stops at the first error, which leaves it half filled.
// parse_job therefore hands the job on only after this succeeds.
std::expected<void, std::string> read_job(const json& doc, HoroscopeJob& j) {
  for (auto [key, out] :
       {std::pair{"id", &j.id}, {"accountId", &j.accountId}, {"eventId", &j.eventId}, {"status", &j.status}}) {
    auto t = jf::text(doc, key);
    if (!t) return std::unexpected(t.error());
    *out = std::move(*t);
  }
  auto round = jf::member(doc, "round", true);
  if (!round) return std::unexpected(round.error());
  auto r = horoscope_session::read_round(**round);
  if (!r) return std::unexpected(r.error());
  j.round = std::move(*r);
  for (auto [key, out] : {std::pair{"reading", &j.reading},
                          {"signName", &j.signName},
                          {"error", &j.error},
                          {"portraitJobId", &j.portraitJobId},
                          {"portraitReceipt", &j.portraitReceipt},
                          {"remoteResultId", &j.remoteResultId}}) {
    auto t = read_optional_text(doc, key);
    if (!t) return std::unexpected(t.error());
    *out = std::move(*t);
  }
  // Without this member the list stays empty, which the reading and card steps take as the sign to
  // fetch the layout.
  auto layers = jf::member(doc, "cardLayers", false);
  if (!layers) return std::unexpected(layers.error());
  if (*layers) {
    auto read = horoscope_card::read_layers(**layers);
    if (!read) return std::unexpected(read.error());
    j.cardLayers = std::move(*read);
  }
  // These fall back to empty text where the members at the top are required. Empty ids still pass
  // has_valid_identity when both are empty.
  for (auto [key, out] : {std::pair{"printId", &j.printId}, {"shareCode", &j.shareCode}, {"createdAt", &j.createdAt}}) {
    auto t = jf::text_or(doc, key, "");
    if (!t) return std::unexpected(t.error());
    *out = std::move(*t);
  }
  auto autoUpload = jf::member(doc, "autoUploadRequested", false);
  if (!autoUpload) return std::unexpected(autoUpload.error());
  if (*autoUpload) {
    if (!(*autoUpload)->is_boolean()) return std::unexpected(jf::wrong_type("a boolean", "autoUploadRequested"));
    j.autoUploadRequested = (*autoUpload)->get<bool>();
  }
  return {};
}

// The load rules after the document parsed.
bool holds_invariants(const HoroscopeJob& j, std::string_view account_id, std::string_view job_id,
                      const fs::path& folder) {
  // The ids inside the document must be those the caller asked for, so a record copied into
  // another job's folder does not load.
  if (j.id != job_id || j.accountId != account_id) return false;
  // create_job copies these three values from the round, so a difference means that the record and
  // its round do not belong together.
  if (j.round.id != j.id || j.round.accountId != j.accountId || j.round.eventId != j.eventId) return false;
  if (!horoscope_session::round_is_complete(j.round)) return false;
  // The portrait is made from this photo, so a job without it does not load. A link in its place
  // is refused as well.
  if (!is_plain_file(folder / "guest.jpg")) return false;
  if (!has_valid_identity(j)) return false;
  // The portrait job id becomes part of a server path later, so a saved id is held to the same
  // check that submit_portrait makes on a new one.
  for (const auto* id : {&j.portraitJobId, &j.remoteResultId})
    if (*id && !is_safe_remote_id(**id)) return false;
  return true;
}

// Built on the first call and kept for the life of the program, so the returned reference can be
// held. Both identity texts are the same on purpose of the caller's view: a bad account and a bad
// job id read alike.
const store::JobKind& horoscope_jobs() {
  static const store::JobKind kind{
      .max_account_bytes = 128,
      .is_job_id = horoscope_session::is_uuid_text,
      .invalid_identity = "Invalid Horoscope job identity",
      .invalid_account = "Invalid Horoscope job identity",
      .max_document_bytes = max_job_json_bytes(),
      .too_large = "Horoscope job too large",
      .invalid_saved = "Invalid saved Horoscope job",
      .lock_prefix = "",
  };
  return kind;
}

core::Result<fs::path> file_in_job(const HoroscopeJob& job, const fs::path& root, const char* name) {
  auto dir = job_dir(root, job.accountId, job.id);
  if (!dir) return std::unexpected(dir.error());
  return *dir / name;
}

}  // namespace

bool is_safe_remote_id(std::string_view text) { return ids::is_safe_id(text, kMaxRemoteIdChars); }

// A new job member needs its longest stored form added to the room, or a long job could pass the
// store's limit.
std::size_t max_job_json_bytes() { return horoscope_session::max_round_json_bytes() + kJobRoomBeyondRound; }

// ordered_json keeps the order of insertion, so the order of these statements is the order of the
// members in the file.
std::string job_text(const HoroscopeJob& j) {
  ordered_json doc;
  doc["id"] = j.id;
  doc["accountId"] = j.accountId;
  doc["eventId"] = j.eventId;
  doc["round"] = horoscope_session::round_json(j.round);
  doc["status"] = j.status;
  doc["reading"] = jsonutil::text_or_null(j.reading);
  doc["signName"] = jsonutil::text_or_null(j.signName);
  doc["error"] = jsonutil::text_or_null(j.error);
  doc["portraitJobId"] = jsonutil::text_or_null(j.portraitJobId);
  doc["portraitReceipt"] = jsonutil::text_or_null(j.portraitReceipt);
  doc["cardLayers"] = horoscope_card::layers_json(j.cardLayers);
  doc["printId"] = j.printId;
  doc["shareCode"] = j.shareCode;
  doc["remoteResultId"] = jsonutil::text_or_null(j.remoteResultId);
  doc["autoUploadRequested"] = j.autoUploadRequested;
  doc["createdAt"] = j.createdAt;
  // Invalid UTF-8 is replaced with U+FFFD. With the default handler dump would throw, and one bad
  // byte in a stored error text would stop the job from being saved.
  return doc.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

core::Result<HoroscopeJob> parse_job(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return core::fail_other("invalid type: expected an object for the Horoscope job");
  HoroscopeJob job;
  // The job starts with its default values, so an absent optional member keeps its default, such
  // as false for autoUploadRequested.
  if (auto read = read_job(*parsed, job); !read) return core::fail_other(read.error());
  return job;
}

core::Result<fs::path> processing_root() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "horoscope-processing";
}

core::Result<fs::path> job_dir(const fs::path& root, std::string_view account_id, std::string_view job_id) {
  return store::job_folder(horoscope_jobs(), root, account_id, job_id);
}

core::Result<fs::path> guest_jpg_path(const HoroscopeJob& job, const fs::path& root) {
  return file_in_job(job, root, "guest.jpg");
}
core::Result<fs::path> portrait_jpg_path(const HoroscopeJob& job, const fs::path& root) {
  return file_in_job(job, root, "portrait.jpg");
}
core::Result<fs::path> result_png_path(const HoroscopeJob& job, const fs::path& root) {
  return file_in_job(job, root, "result.png");
}

// symlink_status looks at the link itself and not at its target, so a link to a regular file gives
// false, as does a missing file.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_regular_file(status);
}

// Anything named guest.jpg counts, even a link, which is wider than is_plain_file. An unusable
// account or round id gives false; create_job has already returned job_dir's error for those.
bool round_has_capture(const fs::path& root, const horoscope_session::HoroscopeRound& round) {
  auto dir = job_dir(root, round.accountId, round.id);
  std::error_code ec;
  return dir && (store::has_job_document(*dir) || fs::exists(fs::symlink_status(*dir / "guest.jpg", ec)));
}

core::Result<HoroscopeJob> create_job(const fs::path& root, const horoscope_session::HoroscopeRound& round,
                                      std::span<const std::uint8_t> image) {
  // The birth date matters only while it is switched on, so a round with it switched off passes
  // whatever the text holds.
  if (!round.selectedCard || (round.birthDateEnabled && !horoscope_session::is_valid_birth_date(round.birthDate)) ||
      !is_jpeg(image))
    return core::fail_other(kNotReady);
  auto dir = job_dir(root, round.accountId, round.id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, dir->string()));
  // This answers the usual repeat early. It cannot settle a race between two captures; the write
  // below does that.
  if (round_has_capture(root, round)) return core::fail_other(kAlreadyCaptured);
  // Written whole under a temporary name and linked into place only while the name is free, so two
  // captures of one round cannot both succeed.
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  auto written = fsutil::write_file_if_absent(*dir / "guest.jpg", bytes);
  if (!written) return std::unexpected(written.error());
  // No error but a false value means that another capture took the name after the check above.
  if (!*written) return core::fail_other(kAlreadyCaptured);

  // The ids are made after the photo is claimed, so a capture that loses the race uses none.
  const auto identity = result_identity::new_result_identity();
  HoroscopeJob job;
  job.id = round.id;
  job.accountId = round.accountId;
  job.eventId = round.eventId;
  job.round = round;
  job.printId = identity.printId;
  job.shareCode = identity.shareCode;
  auto now = timefmt::now_ms();
  if (!now) return std::unexpected(now.error());
  job.createdAt = created_at_text(*now);
  if (auto saved = save_job(job, root); !saved) return std::unexpected(saved.error());
  return job;
}

core::Status save_job(const HoroscopeJob& job, const fs::path& root) {
  return store::save_job_document(horoscope_jobs(), root, job.accountId, job.id, job_text(job));
}

core::Result<std::optional<HoroscopeJob>> load_job(const fs::path& root, std::string_view account_id,
                                                   std::string_view job_id) {
  return store::load_job<HoroscopeJob>(horoscope_jobs(), root, account_id, job_id, parse_job, holds_invariants);
}

core::Result<std::vector<HoroscopeJob>> list_jobs(const fs::path& root, std::string_view account_id) {
  auto listed = store::list_jobs<HoroscopeJob>(horoscope_jobs(), root, account_id, {}, load_job);
  if (!listed) return std::unexpected(listed.error());
  // The list is a member of the result, so without the move it would be copied.
  return std::move(listed->jobs);
}

std::string job_key(std::string_view account_id, std::string_view job_id) {
  return store::job_lock_key(horoscope_jobs(), account_id, job_id);
}
keyed_lock::Held lock_job(std::string_view account_id, std::string_view job_id) {
  return store::lock_job(horoscope_jobs(), account_id, job_id);
}
// Empty when the lock is not free; upload_job then returns without a result and the caller can try
// again later.
std::optional<keyed_lock::Held> try_lock_job(std::string_view account_id, std::string_view job_id) {
  return store::try_lock_job(horoscope_jobs(), account_id, job_id);
}

}  // namespace horoscope_job
