/*
 * Builds the relative look-up path, escaping its three values byte by byte so that an "&" or "="
 * inside a value cannot split the query.
 */
#include "cloud/ai_job_lookup.h"

#include <fmt/core.h>

namespace api {

namespace {

std::string form_encode(std::string_view value) {
  std::string out;
  for (char ch : value) {
    // The unsigned copy keeps bytes above 7F positive, so é (C3 A9) becomes %C3%A9.
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                      c == '-' || c == '.' || c == '_';
    if (keep) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

std::string ai_job_lookup_path(std::string_view account_id, std::string_view kind, std::string_view idempotency_key) {
  return "/api/desktop/ai-jobs/lookup?userId=" + form_encode(account_id) + "&kind=" + form_encode(kind) +
         "&key=" + form_encode(idempotency_key);
}

}  // namespace api
