/*
 * Creates processing jobs on disk and prepares the images and face counts they need. A new job is
 * validated in memory, its captures are staged in a temporary folder, its document is stored, and
 * a rename puts the folder in place. Counting guest faces and taking reference snapshots work on
 * an existing job and save it again, so either can be repeated after a failure. Indexes start at 0
 * in code, while file names and messages count from 1. The face counter is shared by the whole
 * process and guarded by a mutex.
 */
#include "ai/processing_create.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include <fmt/format.h>

#include "ai/ai_settings.h"
#include "base/fsutil.h"
#include "base/timefmt.h"
#include "base/uuid.h"
#include "cloud/installation_id.h"
#include "faces/face_detect.h"
#include "image/codec.h"
#include "results/result_identity.h"
#include "store/store.h"

namespace ai_processing {

namespace fs = std::filesystem;

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The mutex and the counter are function-local statics, so they are built on first use and do not
// depend on the initialisation order of other files.
std::mutex& counter_mutex() {
  static std::mutex m;
  return m;
}
FaceCounter& counter_slot() {
  static FaceCounter c;
  return c;
}

// The face detector with its upscale retry, wanting at least one face.
std::expected<std::size_t, std::string> detect_and_count(std::span<const std::uint8_t> bytes) {
  auto found = face_swap::detect_faces_with_upscale(bytes, 1);
  if (!found) return std::unexpected(found.error().message);
  return found->faces.size();
}

// UTC RFC 3339 with the fewest of 0, 3, 6 or 9 fraction digits that hold the time exactly.
std::string created_at_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t secs = ns / 1'000'000'000;
  std::int64_t frac = ns % 1'000'000'000;
  std::string out = timefmt::rfc3339_utc_seconds(secs);  // "...:SS+00:00"
  std::string digits;
  if (frac != 0) {
    // Padding to nine digits keeps leading zeros, and groups of three zeros are then cut from the
    // end. 250,000,000 ns becomes "250", 123,456,000 becomes "123456", and 1,500 stays
    // "000001500".
    digits = fmt::format("{:09d}", frac);
    while (digits.size() > 3 && digits.substr(digits.size() - 3) == "000") digits.resize(digits.size() - 3);
    // The fraction goes in front of the six characters of "+00:00".
    out.insert(out.size() - 6, "." + digits);
  }
  return out;
}

template <class T>
std::vector<std::optional<T>> absent(std::uint64_t n) {
  // Makes n empty entries, not an empty list, so later steps can index by shot.
  return std::vector<std::optional<T>>(n);
}

core::Result<std::string> read_whole(const fs::path& path) {
  return fsutil::read_file(path, kMaxImageBytes + 1, "Image file too large");
}

}  // namespace

// Looks only at the leading bytes; a damaged picture with a correct start still passes.
bool is_jpeg_bytes(std::span<const std::uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}
bool is_png_bytes(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}

// Installing an empty counter brings the built-in detector back, because `installed_face_counter`
// falls back to it.
void install_face_counter(FaceCounter counter) {
  std::lock_guard lock(counter_mutex());
  counter_slot() = std::move(counter);
}

// Returns a copy, so the lock is released before any counting starts and a slow detection does not
// block an install.
FaceCounter installed_face_counter() {
  std::lock_guard lock(counter_mutex());
  return counter_slot() ? counter_slot() : FaceCounter(detect_and_count);
}

core::Result<ProcessingJob> create_processing_job(const fs::path& root, std::string_view account_id,
                                                  std::string_view event_id, std::string_view template_id,
                                                  std::string_view style_id,
                                                  const std::vector<std::vector<std::uint8_t>>& captures) {
  // Fetched first because every idempotency key is derived from it; a failure here ends the call
  // before any job file exists.
  auto installation = cloud::read_or_create_installation_id();
  if (!installation) return std::unexpected(installation.error());
  const auto bad = [] { return core::fail_other("Invalid AI capture"); };
  if (!is_job_identifier(account_id) || !is_job_identifier(event_id) || !is_job_identifier(template_id)) return bad();
  if (!ai_settings::is_built_in_style(style_id)) return bad();
  // One unfit capture refuses the whole job, so shot numbers always match the positions in
  // `captures`.
  if (captures.empty() || captures.size() > kMaxShots) return bad();
  for (const auto& c : captures)
    if (c.size() < 3 || c.size() > kMaxImageBytes || (!is_jpeg_bytes(c) && !is_png_bytes(c))) return bad();

  ProcessingJob job;
  job.id = uuid::new_v4();
  auto identity = result_identity::new_result_identity();
  job.account_id = account_id;
  job.event_id = event_id;
  job.template_id = template_id;
  job.style_id = style_id;
  job.print_id = identity.printId;
  job.share_code = identity.shareCode;
  job.shot_count = captures.size();
  job.created_at = created_at_now();
  for (std::size_t i = 0; i < captures.size(); ++i) {
    // The print id must already be set, since it goes into each key. The index is what differs
    // between the shots of one job.
    auto key = result_identity::ai_job_identity(*installation, event_id, job.print_id, "photo-ai", i);
    if (!key) return std::unexpected(key.error());
    job.idempotency_keys.push_back(std::move(*key));
  }
  const std::uint64_t n = job.shot_count;
  job.remote_job_ids = absent<std::string>(n);
  job.guest_face_counts = absent<std::uint8_t>(n);
  job.reference_face_counts = absent<std::uint8_t>(n);
  job.capture_ids = absent<StagedCapture>(n);
  job.reference_capture_ids = absent<StagedCapture>(n);
  job.processing_receipts = absent<std::string>(n);
  // Runs before the first folder is made, so a refused job leaves nothing on disk.
  if (!validate_processing_job(job)) return core::fail_other("Invalid Processing job");

  const fs::path account = root / fs::path(std::string(account_id));
  std::error_code ec;
  fs::create_directories(account, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, account.string()));
  auto folder = processing_job_folder(root, account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  const fs::path tmp = account / ("." + job.id + ".tmp");
  // `create_directory` returns false without an error when the directory already exists. That case
  // is turned into `file_exists`, so files from an earlier attempt are not mixed into this job.
  if (!fs::create_directory(tmp, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return std::unexpected(core::Error::from_error_code(ec, tmp.string()));
  }
  // The steps that can fail after the temporary folder exists are gathered in one lambda, so a
  // single cleanup below covers every early return.
  auto written = [&]() -> core::Status {
    for (std::size_t i = 0; i < captures.size(); ++i) {
      const auto& c = captures[i];
      // Captures were already narrowed to JPEG or PNG, so four signature bytes are enough to tell
      // them apart. The length test is needed because a JPEG of only three bytes gets this far.
      const bool png = c.size() >= 4 && std::memcmp(c.data(), kPngSignature, 4) == 0;
      const fs::path shot = tmp / fmt::format("shot-{}.{}", i + 1, png ? "png" : "jpg");
      if (auto ok =
              fsutil::write_file_atomic(shot, std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
          !ok)
        return ok;
    }
    const fs::path key = *folder / "job.json";
    // The document is stored under the final folder's key while the captures are still in the
    // temporary one. If this fails, only the temporary folder has to go; if the rename fails, the
    // document is deleted again, so that no record is left without its captures.
    if (auto ok = store::put_setting(key, job_document_text(job)); !ok) return ok;
    fs::rename(tmp, *folder, ec);
    if (ec) {
      (void)store::delete_setting(key);
      return std::unexpected(core::Error::from_error_code(ec, folder->string()));
    }
    return {};
  }();
  if (!written) {
    // This call overwrites `ec`, but the error to report is already held in `written`.
    fs::remove_all(tmp, ec);
    return std::unexpected(written.error());
  }
  return job;
}

core::Result<fs::path> action_capture_path(const ProcessingJob& job, const fs::path& root, std::size_t index) {
  if (index >= job.shot_count) return core::fail_other("Invalid Action");
  auto folder = processing_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  for (const char* ext : {"jpg", "png"}) {
    fs::path p = *folder / fmt::format("shot-{}.{}", index + 1, ext);
    // With the error code overload, a path that cannot be examined gives false and is treated as
    // missing.
    if (fs::is_regular_file(p, ec)) return p;
  }
  return core::fail_other("Action capture missing");
}

core::Status count_guest_faces(ProcessingJob& job, const fs::path& root, const FaceCounter& counter) {
  if (!validate_processing_job(job)) return core::fail_other("Invalid Processing job");
  const FaceCounter count = counter ? counter : installed_face_counter();
  // Counts are collected in a copy and put into the job only after a shot has been accepted.
  auto counts = job.guest_face_counts;
  if (counts.empty()) counts.resize(job.shot_count);
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    // Shots counted in an earlier run are skipped. Because the job is saved after each shot, a
    // failure on the third keeps the first two.
    if (counts[i]) continue;
    auto path = action_capture_path(job, root, i);
    if (!path) return std::unexpected(path.error());
    auto bytes = read_whole(*path);
    if (!bytes) return std::unexpected(bytes.error());
    auto found = count(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!found) return core::fail_other(found.error());
    // The accepted range also guarantees that the cast to 8 bits below loses nothing.
    if (*found < 1 || *found > 20)
      return core::fail_other(fmt::format("Action {} needs 1\u201320 detectable faces", i + 1));
    counts[i] = static_cast<std::uint8_t>(*found);
    job.guest_face_counts = counts;
    if (auto saved = save_processing_job(job, root); !saved) return saved;
  }
  return {};
}

}  // namespace ai_processing

namespace ai_settings {

namespace fs = std::filesystem;
using ai_processing::ProcessingJob;

// Only builds the path; the file may not exist yet. `reference_image_path`, by contrast, also
// requires a count and a file on disk.
core::Result<fs::path> processed_image_path(const ProcessingJob& job, const fs::path& root, std::size_t index) {
  if (index >= job.shot_count) return core::fail_other("Invalid Action");
  auto folder = ai_processing::processing_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  return *folder / fmt::format("processed-{}.png", index + 1);
}

core::Result<fs::path> reference_image_path(const ProcessingJob& job, const fs::path& root, std::size_t index) {
  if (!ai_processing::is_reference_merge(job) || index >= job.shot_count || index >= job.reference_face_counts.size() ||
      !job.reference_face_counts[index])
    return core::fail_other("Reference Action is not ready");
  auto folder = ai_processing::processing_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  fs::path p = *folder / fmt::format("reference-{}.png", index + 1);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return core::fail_other("Reference snapshot missing");
  return p;
}

core::Status prepare_reference_merge(ProcessingJob& job, const fs::path& root, const fs::path& ai_folder) {
  if (!ai_processing::validate_processing_job(job)) return core::fail_other("Invalid Processing job");
  if (!ai_processing::is_reference_merge(job)) return {};
  // When every shot has its count and its snapshot, the job is left alone, so later changes to the
  // account's Reference Photos do not alter it. If even one is missing, all of them are rebuilt
  // from the current settings.
  if (job.reference_face_counts.size() == job.shot_count) {
    bool ready = true;
    for (std::size_t i = 0; i < job.shot_count && ready; ++i) ready = reference_image_path(job, root, i).has_value();
    if (ready) return {};
  }
  if (job.shot_count > 6) return core::fail_other("Reference Merge supports up to six Actions");
  auto settings = load_ai_settings(ai_folder);
  if (!settings) return std::unexpected(settings.error());
  // All pictures are converted in memory before the first is written, so a photo missing for
  // Action 3 leaves the job folder untouched.
  std::vector<std::vector<std::uint8_t>> pngs;
  std::vector<std::optional<std::uint8_t>> counts;
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    const std::size_t n = i + 1;
    // Action i uses slot i, with no skipping of empty slots. Three Actions need the first three
    // slots filled, whatever the others hold.
    if (i >= settings->references.size() || !settings->references[i])
      return core::fail_other(fmt::format("Reference Photo missing for Action {}", n));
    const ReferencePhoto& slot = *settings->references[i];
    if (!slot.face_count || *slot.face_count < 1 || *slot.face_count > 20)
      return core::fail_other(fmt::format("Reference People count missing for Action {}", n));
    auto file = find_reference_photo_file(ai_folder, slot.asset_id);
    if (!file) return core::fail_other(fmt::format("Reference image missing for Action {}", n));
    auto bytes = fsutil::read_file(*file, 64u << 20);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!decoded) return core::fail_other(decoded.error());
    // JPEG and WebP sources are converted too, so that every snapshot can carry the fixed name
    // `reference-N.png`. The PNG can be larger than its source, so its size is checked again.
    auto png = image::encode_png(*decoded);
    if (!png) return core::fail_other(png.error());
    if (png->size() > ai_processing::kMaxImageBytes) return core::fail_other("Reference PNG exceeds upload limit");
    pngs.push_back(std::move(*png));
    counts.push_back(slot.face_count);
  }
  auto folder = ai_processing::processing_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const auto& png = pngs[i];
    auto ok = fsutil::write_file_atomic(*folder / fmt::format("reference-{}.png", i + 1),
                                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (!ok) return ok;
  }
  // Set only after every file is written, because `reference_image_path` requires a count before
  // it looks for the snapshot.
  job.reference_face_counts = std::move(counts);
  return ai_processing::save_processing_job(job, root);
}

}  // namespace ai_settings
