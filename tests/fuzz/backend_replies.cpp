// What the back end answers, as the booth reads it: the error reader of every call (status and
// body to an ApiError's text) and the records read from good replies: Events and their settings,
// quota, bills and packages, the AI Style, Face Swap Style and Horoscope catalogs and card backs,
// remote job ids, the sign-in flow and the user. The first byte picks the reader (and the status
// of an error reply); the rest is the body, parsed as the client parses it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/processing_job.h"
#include "ai/style_catalog.h"
#include "cloud/api.h"
#include "cloud/auth.h"
#include "cloud/billing.h"
#include "cloud/event_settings.h"
#include "face_swap/face_swap_styles.h"
#include "fuzz_support.h"
#include "horoscope/catalog.h"

namespace {

using nlohmann::json;

void error_reply(std::uint8_t code, std::string_view body) {
  static const int kStatuses[] = {400, 401, 403, 404, 409, 413, 426, 429, 500, 502, 503};
  http::Response reply;
  reply.status = kStatuses[code % std::size(kStatuses)];
  reply.headers.push_back({"Content-Type", "application/json"});
  reply.body = std::string(body);
  (void)api::api_error_display(api::http_error_from_reply(reply, "Request failed"));
}

void (*const kRecordReaders[])(const json&) = {
    [](const json& v) { (void)event_settings::parse_event_settings(v); },
    [](const json& v) {
      (void)event_settings::booth_entry_plan(v, 3);
      (void)event_settings::referenced_template_ids(v);
      (void)event_settings::photo_template_ids(v);
    },
    [](const json& v) { (void)cloud::read_quota(v); },
    [](const json& v) { (void)cloud::read_billing_page(v); },
    [](const json& v) { (void)cloud::read_packages(v); },
    [](const json& v) { (void)ai::parse_style_catalog(v); },
    [](const json& v) { (void)face_swap::parse_face_swap_catalog(v); },
    [](const json& v) { (void)face_swap::parse_face_swap_settings(v); },
    [](const json& v) { (void)horoscope::validate_catalog(v); },
    [](const json& v) { (void)horoscope::validate_card_backs(v); },
    [](const json& v) { (void)ai_processing::read_remote_job_id(v); },
    [](const json& v) {
      (void)api::google_flow_text(v, "deviceCode");
      (void)auth::account_name_of(v);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view body = fuzz::text_of(data + 1, size - 1);
  const std::size_t pick = data[0] % (std::size(kRecordReaders) + 1);
  if (pick == std::size(kRecordReaders)) {
    error_reply(data[0] / (std::size(kRecordReaders) + 1), body);
    return 0;
  }
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return 0;
  kRecordReaders[pick](value);
  return 0;
}
