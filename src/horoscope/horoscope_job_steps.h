#pragma once
// The steps of a Horoscope job: the reading (asked of the back end within the card's budget and
// fitted to the card), the portrait (the guest's face on the card's character through the back
// end's face-swap service), the printable card (result.png) and its upload to the account's
// gallery. Each step saves the job as it goes and returns at once when its product exists, so
// running the steps again resumes a job at its first missing product. The caller holds the job's
// lock (horoscope_job::lock_job) around a step; run_job and upload_job do so themselves. The
// steps block on the back end: worker threads only.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/api.h"
#include "horoscope/catalog.h"
#include "horoscope/horoscope_job.h"

namespace horoscope_job {

struct PortraitPolling {
  int max_polls = 120;
  std::chrono::milliseconds pause{3000};
};

struct CheckedReading {
  std::string reading;  // trimmed
  api::Json reply;
};
// The reply's card and language must be the requested ones (checked first), its reading a text of
// 1..limit characters once trimmed.
horoscope::Result<CheckedReading> check_reading_reply(const api::Json& reply, std::string_view card_id,
                                                      std::string_view language, std::size_t limit);
// The reading as fitted to the card, or the failure's text.
horoscope::Result<std::string> fetch_reading(HoroscopeJob& job, const std::filesystem::path& root,
                                             api::ApiClient& client);

// "horoscope-<deck>-<card>"; empty without a chosen card.
std::string style_id(const HoroscopeJob& job);
// The chosen card's character ("male", "female") in the account's catalog.
horoscope::Result<std::string> card_character(const HoroscopeJob& job, api::ApiClient& client);
// The path of portrait.jpg, or the failure's text.
horoscope::Result<std::filesystem::path> make_portrait(HoroscopeJob& job, const std::filesystem::path& root,
                                                       api::ApiClient& client, const PortraitPolling& polling = {});

// The path of result.png, or the failure's text.
horoscope::Result<std::filesystem::path> render_result_card(HoroscopeJob& job, const std::filesystem::path& root,
                                                            api::ApiClient& client);
// Marks a finished job for the automatic upload.
horoscope::Result<void> request_auto_upload(HoroscopeJob& job, const std::filesystem::path& root);
// The gallery Result id, or the failure's text.
horoscope::Result<std::string> upload_result(HoroscopeJob& job, const std::filesystem::path& root,
                                             api::ApiClient& client);

// Under the job's lock: loads the job and runs the reading, portrait and card steps, stopping at
// the first failure. "Card saved: <result.png>", or "Horoscope job missing", a load error's text
// or the failing step's text.
horoscope::Result<std::string> run_job(const std::filesystem::path& root, std::string_view account_id,
                                       std::string_view job_id, api::ApiClient& client,
                                       const PortraitPolling& polling = {});
// Under the job's lock: loads the job and uploads it. The gallery Result id, or the failure's text.
// With `wait` false the lock is only tried, and nothing is returned while a step holds it.
horoscope::Result<std::optional<std::string>> upload_job(const std::filesystem::path& root, std::string_view account_id,
                                                         std::string_view job_id, api::ApiClient& client,
                                                         bool wait = true);

}  // namespace horoscope_job
