#pragma once
// The Horoscope job: one guest's card from the capture to the uploaded gallery Result. The record
// is the store document <job folder>/job.json; the job folder
// <data folder>/horoscope-processing/<account>/<job id>/ holds guest.jpg, portrait.jpg and
// result.png. The steps (horoscope_job_steps.h) save the record as they go, so a restarted program
// resumes each job at its first missing product.
//
// One lock per job (lock_job): a step of the job run and an upload of the same job never overlap.
// Whoever runs a step or an upload holds the job's lock and works on the record read under it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/keyed_lock.h"
#include "horoscope/card_layers.h"
#include "horoscope/horoscope_session.h"

namespace horoscope_job {

inline constexpr std::size_t kMinImageBytes = 3;
inline constexpr std::size_t kMaxImageBytes = 26'214'400;
inline constexpr std::size_t kMaxRemoteIdChars = 100;

inline constexpr std::string_view kCaptured = "captured";
inline constexpr std::string_view kReadingLayout = "reading-layout";
inline constexpr std::string_view kReading = "reading";
inline constexpr std::string_view kReadingReady = "reading-ready";
inline constexpr std::string_view kReadingError = "reading-retryable-error";
inline constexpr std::string_view kPortraitLookup = "portrait-lookup";
inline constexpr std::string_view kPortraitProcessing = "portrait-processing";
inline constexpr std::string_view kPortraitReady = "portrait-ready";
inline constexpr std::string_view kPortraitFailed = "portrait-failed";
inline constexpr std::string_view kPortraitError = "portrait-retryable-error";
inline constexpr std::string_view kCardReady = "card-ready";
inline constexpr std::string_view kCardError = "card-retryable-error";
inline constexpr std::string_view kUploaded = "uploaded";
inline constexpr std::string_view kUploadError = "upload-retryable-error";

struct HoroscopeJob {
  std::string id;
  std::string accountId;
  std::string eventId;
  horoscope_session::HoroscopeRound round;
  std::string status = std::string(kCaptured);
  std::optional<std::string> reading;
  std::optional<std::string> signName;
  std::optional<std::string> error;
  std::optional<std::string> portraitJobId;
  std::optional<std::string> portraitReceipt;
  std::vector<horoscope_card::CardLayer> cardLayers;
  std::string printId;
  std::string shareCode;
  std::optional<std::string> remoteResultId;
  bool autoUploadRequested = false;
  std::string createdAt;
  bool operator==(const HoroscopeJob&) const = default;
};

// 1..100 characters of A-Z a-z 0-9 _ -.
bool is_safe_remote_id(std::string_view text);

// The longest job document the store reads: the round's own limit (which counts JSON escaping at
// its worst) plus room for the job's other members.
std::size_t max_job_json_bytes();

// The stored form: compact JSON, the 16 members in order, absent values as null.
std::string job_text(const HoroscopeJob& job);
// Required members, strict types, a repeated member refused, unknown members ignored.
core::Result<HoroscopeJob> parse_job(std::string_view text);

// The data folder joined with "horoscope-processing"; nothing is created.
core::Result<std::filesystem::path> processing_root();
// root / account / job id; "Invalid Horoscope job identity" for an unusable account or job id.
core::Result<std::filesystem::path> job_dir(const std::filesystem::path& root, std::string_view account_id,
                                            std::string_view job_id);
core::Result<std::filesystem::path> guest_jpg_path(const HoroscopeJob& job, const std::filesystem::path& root);
core::Result<std::filesystem::path> portrait_jpg_path(const HoroscopeJob& job, const std::filesystem::path& root);
core::Result<std::filesystem::path> result_png_path(const HoroscopeJob& job, const std::filesystem::path& root);
// A regular file that is not a link.
bool is_plain_file(const std::filesystem::path& path);

// A new job ("captured"), saved, with guest.jpg stored. "Choose a card and capture a JPEG first"
// for a round without a card or with a bad birth date, or an image that is not a JPEG of 3 to
// 26,214,400 bytes; "This card round already has a capture; shuffle a new round before retaking"
// when the round already has a job or a guest.jpg.
core::Result<HoroscopeJob> create_job(const std::filesystem::path& root, const horoscope_session::HoroscopeRound& round,
                                      std::span<const std::uint8_t> image);
// True when the round has been captured already (its job or its guest.jpg exists): a round yields
// at most one job, so the next guest needs a new round.
bool round_has_capture(const std::filesystem::path& root, const horoscope_session::HoroscopeRound& round);
core::Status save_job(const HoroscopeJob& job, const std::filesystem::path& root);
// The job, nothing when there is none, or "Horoscope job too large" / the parser's text /
// "Invalid saved Horoscope job".
core::Result<std::optional<HoroscopeJob>> load_job(const std::filesystem::path& root, std::string_view account_id,
                                                   std::string_view job_id);
// The account's loadable jobs in the folder's order; unreadable jobs are left out.
core::Result<std::vector<HoroscopeJob>> list_jobs(const std::filesystem::path& root, std::string_view account_id);

// The job's lock ("<account>/<job id>"): waited for by worker threads, tried by the upload queue.
keyed_lock::Held lock_job(std::string_view account_id, std::string_view job_id);
std::optional<keyed_lock::Held> try_lock_job(std::string_view account_id, std::string_view job_id);
std::string job_key(std::string_view account_id, std::string_view job_id);

}  // namespace horoscope_job
