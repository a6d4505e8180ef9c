#pragma once
// The identity every guest Result gets when it is born: a print id (file names, code values, the
// back end) and a share code (the key of its public link and QR code), plus the link itself, the
// identity of a saved animated recording and the idempotency key of AI-type job submissions.
//
// All functions are plain, keep no state and may be called from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/uuid.h"

namespace result_identity {

struct ResultIdentity {
  std::string printId;    // "img_" + creation time in ms + 5 digits
  std::string shareCode;  // 21 characters of 0-9, A-Z, a-z

  bool operator==(const ResultIdentity&) const = default;
};

using uuid::Uuid;

// Whether the text is a UUID in one of the forms `Uuid::parse` accepts.
inline bool is_uuid(std::string_view text) { return Uuid::parse(text).has_value(); }

// The share-code alphabet, in this order.
inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Character i is the alphabet character of byte i modulo 62; at most n characters.
std::string random_code(std::span<const std::uint8_t> bytes, std::size_t n);

// A fresh identity at the current time. Never fails.
ResultIdentity new_result_identity();
// The same from a given time (milliseconds since 1970, negative taken as 0) and three given UUIDs;
// new_result_identity() calls this with the clock and three random UUIDs.
ResultIdentity make_result_identity(std::int64_t now_ms, const Uuid& number_source, const Uuid& code_first,
                                    const Uuid& code_second);

// The public link of a Result: origin scheme, host and port, then "/s/" and the share code.
// The origin must be https with a host, or http on "localhost" / "127.0.0.1", with the path "/" and
// no query or fragment ("Invalid Result origin"); an unparsable origin gives the URL parser's message.
core::Result<std::string> result_share_url(std::string_view origin, const ResultIdentity& identity);

// The identity of a saved animated recording, derived from its recording UUID (never stored).
ResultIdentity recording_identity(const Uuid& recording_id);

// The idempotency key of an AI-type job submission:
// "<scope>:<printId>:<kind>[:<index>]:v1", the index only for the kind "photo-ai".
// "Invalid AI job identity" for bad input.
core::Result<std::string> ai_job_identity(std::string_view installation_id, std::string_view event_id,
                                          std::string_view print_id, std::string_view kind,
                                          std::optional<std::uint64_t> index);

// The "photo-ai" identities of the indexes first .. end-1, in ascending order; the first failing
// index stops the list and its error is returned.
core::Result<std::vector<std::string>> photo_ai_identities(std::string_view installation_id, std::string_view event_id,
                                                           std::string_view print_id, std::uint64_t first,
                                                           std::uint64_t end);

}  // namespace result_identity
