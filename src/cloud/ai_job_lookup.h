#pragma once
// The back end's look-up of an earlier AI-type submission by its idempotency key.
#include <string>
#include <string_view>

namespace api {

// "/api/desktop/ai-jobs/lookup?userId=…&kind=…&key=…", each value encoded by the rules of
// application/x-www-form-urlencoded (letters, digits and "*-._" stay, a space becomes "+").
std::string ai_job_lookup_path(std::string_view account_id, std::string_view kind, std::string_view idempotency_key);

}  // namespace api
